/*
 * Converts transcription options to and from two outside forms. parse_job_form reads submitted
 * form fields: it starts from the defaults, overrides only fields that are present and usable, and
 * stops with bad_request at the first invalid one. options_to_json and options_from_json store and
 * reload options, with null standing for an unset optional field.
 */
#include "jobs/options.h"

#include "core/json_depth.h"

#include <algorithm>
#include <charconv>

namespace quorvel {
namespace {

// Returns null when the field is absent, so callers can tell absence apart from an empty value;
// the pointer lives as long as the form.
const std::string* field(const std::map<std::string, std::string>& form, const std::string& name) {
  auto it = form.find(name);
  return it == form.end() ? nullptr : &it->second;
}

}  // namespace

Result<TranscriptionOptions> parse_job_form(const std::map<std::string, std::string>& form) {
  TranscriptionOptions o;
  // An empty value keeps the default model, just as an absent one does.
  if (auto v = field(form, "model"); v && !v->empty()) {
    if (v->size() > 64) return bad_request("Model name is too long");
    o.model = *v;
  }
  // Empty or "auto" leaves the language unset.
  if (auto v = field(form, "language"); v && !v->empty() && *v != "auto") {
    if (v->size() > 16) return bad_request("Language code is too long");
    o.language = *v;
  }
  if (auto v = field(form, "num_speakers"); v && !v->empty()) {
    int n = 0;
    // The whole text must be digits of an int. "3x" fails the end check, "+3" and " 3" do not
    // parse, and a value too large sets ec.
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    if (ec != std::errc{} || p != v->data() + v->size() || n < 1 || n > 20)
      return bad_request("num_speakers must be a whole number from 1 to 20");
    o.num_speakers = n;
  }
  if (auto v = field(form, "diarize"); v && !v->empty()) {
    // Only the exact lowercase texts are accepted; "True" or "1" is rejected.
    if (*v == "true")
      o.diarize = true;
    else if (*v == "false")
      o.diarize = false;
    else
      return bad_request("diarize must be \"true\" or \"false\"");
  }
  // Unlike the other fields, a present value replaces the default list outright, so "[]" yields no
  // formats. Duplicates are dropped in order: ["srt","txt","srt"] gives ["srt","txt"].
  if (auto v = field(form, "output_formats")) {
    auto parsed = parse_json_bounded(*v);
    if (!parsed.is_array()) return bad_request("output_formats must be a JSON list of formats");
    o.output_formats.clear();
    for (const auto& f : parsed) {
      if (!f.is_string() || !is_output_format(f.get<std::string>()))
        return bad_request("Unknown output format: " + (f.is_string() ? f.get<std::string>() : f.dump()));
      auto name = f.get<std::string>();
      if (std::find(o.output_formats.begin(), o.output_formats.end(), name) == o.output_formats.end())
        o.output_formats.push_back(name);
    }
  }
  if (auto v = field(form, "output_name_template"); v && !v->empty()) {
    if (v->size() > 255) return bad_request("Output name template is too long");
    o.output_name_template = *v;
  }
  return o;
}

nlohmann::json options_to_json(const TranscriptionOptions& o) {
  nlohmann::json j = {{"model", o.model}, {"diarize", o.diarize}, {"output_formats", o.output_formats}};
  j["language"] = o.language ? nlohmann::json(*o.language) : nlohmann::json(nullptr);
  j["num_speakers"] = o.num_speakers ? nlohmann::json(*o.num_speakers) : nlohmann::json(nullptr);
  j["output_name_template"] =
      o.output_name_template ? nlohmann::json(*o.output_name_template) : nlohmann::json(nullptr);
  return j;
}

TranscriptionOptions options_from_json(const nlohmann::json& j) {
  TranscriptionOptions o;
  // A missing model keeps the struct default, but a missing diarize always reads as false.
  o.model = j.value("model", o.model);
  o.diarize = j.value("diarize", false);
  if (j.contains("output_formats")) o.output_formats = j["output_formats"].get<std::vector<std::string>>();
  // The nulls that options_to_json writes read back as unset, because only a value of the right
  // type is taken.
  if (j.contains("language") && j["language"].is_string()) o.language = j["language"].get<std::string>();
  if (j.contains("num_speakers") && j["num_speakers"].is_number_integer())
    o.num_speakers = j["num_speakers"].get<int>();
  if (j.contains("output_name_template") && j["output_name_template"].is_string())
    o.output_name_template = j["output_name_template"].get<std::string>();
  return o;
}

}  // namespace quorvel
