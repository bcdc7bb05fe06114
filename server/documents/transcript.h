#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/transcript_line.h"

namespace quorvel {

// The transcript of a finished job as the client reads it.
struct JobResult {
  double duration = 0;
  std::vector<TranscriptLine> segments;
  std::vector<std::string> speakers;                   // labels in colour order
  std::map<std::string, std::string> speaker_matches;  // label -> profile name
  std::map<std::string, std::string> output_files;     // format -> file name
  std::string engine;                                  // recognizer that produced it
  std::string language;                                // detected or as given; empty when unknown
};

}  // namespace quorvel
