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

}  // namespace

bool heard_before(std::size_t k, const json& line, double overlap) {
  // Half a millisecond of slack: stored times are rounded to milliseconds.
  return k > 0 && number(line, "end") <= std::max(0.0, overlap) + 0.0005;
}

double recording_time(double seconds, double offset) { return ms(seconds + offset); }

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
