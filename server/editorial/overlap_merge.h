#pragma once

#include <cstddef>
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

// Whether a line of segment k lies wholly inside its overlap with the segment before, where
// it was already heard (a merge drops it).
bool heard_before(std::size_t k, const nlohmann::json& line, double overlap);

// A time of a segment's media moved by the segment's offset, kept to milliseconds as stored.
double recording_time(double seconds, double offset);

// The segment that holds a line of the whole recording (`start`, `end`), of segments that
// start at `offsets`: the last one that starts at or before the line, or the one before it
// when the line would lie wholly inside their overlap in it (where a merge drops the later
// segment's lines as heard before). Lines moved to the time of the segment that holds them
// (recording_time(t, -offset)) merge back into the same lines.
std::size_t segment_holding(double start, double end, const std::vector<double>& offsets, double overlap);

// One transcript of the whole recording. Segment k's lines move to its offset; a line of
// a later segment that lies wholly inside the overlap with the earlier one was already
// heard there and is dropped. Lines keep their other keys; timed words move with them.
nlohmann::json merge_segments(const std::vector<SegmentTranscript>& segments, double overlap);

}  // namespace quorvel::editorial
