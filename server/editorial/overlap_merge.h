#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::editorial {

// One segment's transcript: lines timed from the start of its own media.
struct SegmentTranscript {
  double duration = 0;
  nlohmann::json lines = nlohmann::json::array();
};

// Where segment k starts in the whole recording: the earlier segments' durations
// minus k overlaps (consecutive recordings share `overlap` seconds).
std::vector<double> segment_offsets(const std::vector<SegmentTranscript>& segments, double overlap);

// One transcript of the whole recording. Segment k's lines move to its offset; a line of
// a later segment that lies wholly inside the overlap with the earlier one was already
// heard there and is dropped. Lines keep their other keys; timed words move with them.
nlohmann::json merge_segments(const std::vector<SegmentTranscript>& segments, double overlap);

}  // namespace quorvel::editorial
