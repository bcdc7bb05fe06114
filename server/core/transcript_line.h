#pragma once

#include <string>

namespace quorvel {

// One timed speaker line: the unit of every transcript the server keeps.
struct TranscriptLine {
  double start = 0, end = 0;  // seconds
  std::string speaker, text;
};

}  // namespace quorvel
