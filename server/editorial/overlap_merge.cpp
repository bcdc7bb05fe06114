#include "editorial/overlap_merge.h"

#include <algorithm>
#include <cmath>

namespace quorvel::editorial {
namespace {

using json = nlohmann::json;

double number(const json& line, const char* key) {
  return line.contains(key) && line[key].is_number() ? line[key].get<double>() : 0.0;
}

double ms(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

void shift(json& obj, double by) {
  for (const char* key : {"start", "end"})
    if (obj.contains(key) && obj[key].is_number()) obj[key] = recording_time(obj[key].get<double>(), by);
}

// Half a millisecond of slack: stored times are rounded to milliseconds.
bool ends_within_overlap(std::size_t k, double end, double overlap) {
  return k > 0 && end <= std::max(0.0, overlap) + 0.0005;
}

}  // namespace

bool heard_before(std::size_t k, const json& line, double overlap) {
  return ends_within_overlap(k, number(line, "end"), overlap);
}

double recording_time(double seconds, double offset) { return ms(seconds + offset); }

std::size_t segment_holding(double start, double end, const std::vector<double>& offsets, double overlap) {
  overlap = std::max(0.0, overlap);
  std::size_t k = 0;
  // Half a millisecond of slack, as stored times are rounded: a line said at the very start
  // of a segment belongs to it.
  for (std::size_t i = 1; i < offsets.size(); ++i)
    if (offsets[i] <= start + 0.0005) k = i;
  while (k > 0 && ends_within_overlap(k, recording_time(end, -offsets[k]), overlap)) --k;
  return k;
}

std::vector<double> segment_offsets(const std::vector<SegmentTranscript>& segments, double overlap) {
  std::vector<double> out;
  double sum = 0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    out.push_back(std::max(0.0, sum - static_cast<double>(k) * overlap));
    sum += segments[k].duration;
  }
  return out;
}

json merge_segments(const std::vector<SegmentTranscript>& segments, double overlap) {
  overlap = std::max(0.0, overlap);
  const auto offsets = segment_offsets(segments, overlap);
  json out = json::array();
  for (std::size_t k = 0; k < segments.size(); ++k) {
    if (!segments[k].lines.is_array()) continue;
    for (const auto& line : segments[k].lines) {
      if (!line.is_object()) continue;
      if (heard_before(k, line, overlap)) continue;
      json moved = line;
      shift(moved, offsets[k]);
      if (moved.contains("words") && moved["words"].is_array())
        for (auto& w : moved["words"])
          if (w.is_object()) shift(w, offsets[k]);
      out.push_back(std::move(moved));
    }
  }
  // Lines of one segment are in time order; keep it across segments too.
  std::stable_sort(out.begin(), out.end(),
                   [](const json& a, const json& b) { return number(a, "start") < number(b, "start"); });
  return out;
}

}  // namespace quorvel::editorial
