#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorvel {

// One timed speaker line: the unit of every transcript the server keeps.
struct TranscriptLine {
  double start = 0, end = 0;  // seconds
  std::string speaker, text;
};

// The transcript of a finished job as the client reads it.
struct JobResult {
  double duration = 0;
  std::vector<TranscriptLine> segments;
  std::vector<std::string> speakers;                 // labels in colour order
  std::map<std::string, std::string> speaker_matches;  // label -> profile name
  std::map<std::string, std::string> output_files;     // format -> file name
  std::string engine;                                // recognizer that produced it
};

}  // namespace quorvel
