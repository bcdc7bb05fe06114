/*
 * Converts transcript lines and job results between their C++ structs and nlohmann::json, in both
 * directions. Writing rounds every time to milliseconds through ms. Reading uses at() for required
 * keys, so a missing or mistyped one throws; optional maps and strings are read only when present
 * with the right type. result_to_json builds each segment with transcript_line_to_json, and
 * result_from_json reads segments back with transcript_line_from_json.
 */
#include "documents/result_json.h"

#include <cmath>

namespace quorvel {
namespace {

// Millisecond precision is all a transcript time carries; it keeps the JSON short.
double ms(double seconds) { return std::isfinite(seconds) ? std::round(seconds * 1000.0) / 1000.0 : 0.0; }

}  // namespace

nlohmann::json transcript_line_to_json(const TranscriptLine& line) {
  return {{"start", ms(line.start)}, {"end", ms(line.end)}, {"speaker", line.speaker}, {"text", line.text}};
}

TranscriptLine transcript_line_from_json(const nlohmann::json& j) {
  TranscriptLine line;
  line.start = j.at("start").get<double>();
  line.end = j.at("end").get<double>();
  line.speaker = j.at("speaker").get<std::string>();
  line.text = j.at("text").get<std::string>();
  return line;
}

nlohmann::json result_to_json(const JobResult& result) {
  nlohmann::json segments = nlohmann::json::array();
  for (const auto& line : result.segments) segments.push_back(transcript_line_to_json(line));
  // speaker_matches and output_files start as empty objects, so both keys exist even when the maps
  // are empty. engine and language are added only when non-empty, so a reader must treat them as
  // optional.
  nlohmann::json j{
      {"duration", ms(result.duration)},
      {"segments", std::move(segments)},
      {"speakers", result.speakers},
      {"speaker_matches", nlohmann::json::object()},
      {"output_files", nlohmann::json::object()},
  };
  for (const auto& [label, name] : result.speaker_matches) j["speaker_matches"][label] = name;
  for (const auto& [format, file] : result.output_files) j["output_files"][format] = file;
  if (!result.engine.empty()) j["engine"] = result.engine;
  if (!result.language.empty()) j["language"] = result.language;
  return j;
}

JobResult result_from_json(const nlohmann::json& j) {
  JobResult result;
  // Times come back with whatever precision the JSON holds; rounding to milliseconds happens only
  // on the way out.
  result.duration = j.at("duration").get<double>();
  for (const auto& line : j.at("segments")) result.segments.push_back(transcript_line_from_json(line));
  result.speakers = j.at("speakers").get<std::vector<std::string>>();
  // A value of another type under these keys is ignored rather than thrown on, which leaves the
  // map empty.
  if (j.contains("speaker_matches") && j["speaker_matches"].is_object()) {
    result.speaker_matches = j["speaker_matches"].get<std::map<std::string, std::string>>();
  }
  if (j.contains("output_files") && j["output_files"].is_object()) {
    result.output_files = j["output_files"].get<std::map<std::string, std::string>>();
  }
  if (j.contains("engine") && j["engine"].is_string()) result.engine = j["engine"].get<std::string>();
  if (j.contains("language") && j["language"].is_string()) result.language = j["language"].get<std::string>();
  return result;
}

}  // namespace quorvel
