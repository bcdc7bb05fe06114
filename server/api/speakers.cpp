#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "api/speakers.h"
#include "documents/result_json.h"
#include "media/decode.h"
#include "speakers/diarize.h"
#include "speakers/profiles.h"
#include "store/clock.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

constexpr std::size_t kMaxNameLength = 100;

std::string trimmed(const std::string& s) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), space);
  auto e = std::find_if_not(s.rbegin(), std::string::const_reverse_iterator(b), space).base();
  return std::string(b, e);
}

// Counts UTF-16 code units, as the client counts the name's length.
std::size_t utf16_length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

// A checked profile name, or the reason it is refused.
std::variant<std::string, Response> checked_name(const std::string& raw) {
  std::string name = trimmed(raw);
  if (name.empty()) return Response::error(400, "The name is empty");
  if (utf16_length(name) > kMaxNameLength) return Response::error(400, "Name must be 100 characters or less");
  return name;
}

std::optional<nlohmann::json> json_body(const Request& req) {
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::optional<std::string> text_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The voice of one speaker of a finished job, or the failure to answer with.
struct JobAudio {
  std::vector<std::int16_t> pcm;
  std::vector<TranscriptLine> lines;
};

class Api {
 public:
  Api(JobStore& jobs, BlobStore& blobs, SpeakerStore& speakers) : jobs_(jobs), blobs_(blobs), speakers_(speakers) {}

  std::variant<JobAudio, Response> job_audio(const std::string& job_id) {
    const auto job = jobs_.get(job_id);
    if (!job) return Response::error(404, "Job not found");
    if (job->status != "complete") return Response::error(409, "The job is not complete yet (" + job->status + ")");
    const auto result = jobs_.result(job_id);
    if (!result) return Response::error(500, "The job's result is missing");
    JobAudio audio;
    try {
      audio.lines = result_from_json(*result).segments;
    } catch (const nlohmann::json::exception&) {
      return Response::error(500, "The job's result cannot be read");
    }
    const auto pcm_path = blobs_.job_work(job_id) / "audio-16k.pcm";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(pcm_path, ec)) {
      return Response::error(404, "Audio file not found: the job's decoded audio is no longer on the server");
    }
    try {
      audio.pcm = read_pcm16k(pcm_path);
    } catch (const std::exception&) {
      return Response::error(404, "Audio file not found: the job's decoded audio cannot be read");
    }
    return audio;
  }

  std::variant<Embedding, Response> speaker_voice(const std::string& job_id, const std::string& label) {
    auto audio = job_audio(job_id);
    if (auto* r = std::get_if<Response>(&audio)) return std::move(*r);
    const auto& a = std::get<JobAudio>(audio);
    if (std::none_of(a.lines.begin(), a.lines.end(), [&](const TranscriptLine& l) { return l.speaker == label; })) {
      return Response::error(404, "Speaker \"" + label + "\" does not occur in the job's transcript");
    }
    auto e = label_embedding(a.pcm, a.lines, label);
    if (!e) return Response::error(422, "Failed to extract speaker embedding: too little clear speech of \"" + label + "\"");
    return std::move(*e);
  }

  Response list() {
    auto out = nlohmann::json::array();
    for (const auto& p : speakers_.all()) out.push_back(profile_summary_json(p));
    return Response::json(200, out);
  }

  Response enroll_speaker(const Request& req) {
    const auto body = json_body(req);
    if (!body) return Response::error(400, "The body must be a JSON object");
    const auto job_id = text_field(*body, "job_id");
    const auto label = text_field(*body, "speaker_label");
    const auto raw_name = text_field(*body, "name");
    if (!job_id || !label || !raw_name) return Response::error(400, "job_id, speaker_label and name are required texts");
    auto name = checked_name(*raw_name);
    if (auto* r = std::get_if<Response>(&name)) return std::move(*r);

    auto voice = speaker_voice(*job_id, *label);
    if (auto* r = std::get_if<Response>(&voice)) return std::move(*r);

    // Enrolling under a known name teaches that profile another sample.
    auto lock = speakers_.database().lock();
    SpeakerProfile profile;
    if (auto existing = speakers_.find_by_name(std::get<std::string>(name))) {
      profile = std::move(*existing);
    } else {
      profile.id = new_id();
      profile.name = std::get<std::string>(name);
    }
    enroll(profile, std::get<Embedding>(voice));
    profile.updated_at = now_iso();
    speakers_.put(profile);
    return Response::json(200, profile_summary_json(profile));
  }

  Response identify_speakers(const Request& req) {
    const auto it = req.query.find("job_id");
    if (it == req.query.end() || it->second.empty()) return Response::error(400, "job_id is required");
    auto audio = job_audio(it->second);
    if (auto* r = std::get_if<Response>(&audio)) return std::move(*r);
    const auto& a = std::get<JobAudio>(audio);
    const auto profiles = speakers_.all();
    const auto voices = speaker_embeddings(a.pcm, a.lines);
    const auto names = match_speakers(profiles, voices);
    auto speakers = nlohmann::json::array();
    std::vector<std::string> seen;
    for (const auto& line : a.lines) {
      if (std::find(seen.begin(), seen.end(), line.speaker) != seen.end()) continue;
      seen.push_back(line.speaker);
      nlohmann::json entry{{"speaker_label", line.speaker}, {"profile_id", nullptr}, {"name", nullptr},
                           {"similarity", nullptr}};
      if (auto m = names.find(line.speaker); m != names.end()) {
        for (const auto& p : profiles) {
          if (p.name != m->second) continue;
          entry["profile_id"] = p.id;
          entry["name"] = p.name;
          entry["similarity"] = profile_similarity(p, voices.at(line.speaker));
        }
      }
      speakers.push_back(std::move(entry));
    }
    return Response::json(200, {{"job_id", it->second}, {"speakers", speakers}, {"speaker_matches", names}});
  }

  Response feedback(const Request& req) {
    const std::string& id = *req.param("profile_id");
    const auto body = json_body(req);
    if (!body) return Response::error(400, "The body must be a JSON object");
    const auto job_id = text_field(*body, "job_id");
    const auto label = text_field(*body, "speaker_label");
    const auto correct = body->find("correct");
    if (!job_id || !label || correct == body->end() || !correct->is_boolean()) {
      return Response::error(400, "job_id and speaker_label (texts) and correct (true or false) are required");
    }
    if (auto pid = body->find("profile_id"); pid != body->end() && !(pid->is_string() && *pid == id)) {
      return Response::error(400, "profile_id in the body differs from the one in the path");
    }
    if (!speakers_.get(id)) return Response::error(404, "Speaker profile not found");
    auto voice = speaker_voice(*job_id, *label);
    if (auto* r = std::get_if<Response>(&voice)) return std::move(*r);

    auto lock = speakers_.database().lock();
    auto profile = speakers_.get(id);
    if (!profile) return Response::error(404, "Speaker profile not found");
    apply_feedback(*profile, std::get<Embedding>(voice), correct->get<bool>());
    profile->updated_at = now_iso();
    speakers_.put(*profile);
    return Response::no_content();
  }

  Response rename(const Request& req) {
    const std::string& id = *req.param("profile_id");
    const auto it = req.query.find("name");
    if (it == req.query.end()) return Response::error(400, "name is required");
    auto name = checked_name(it->second);
    if (auto* r = std::get_if<Response>(&name)) return std::move(*r);
    auto lock = speakers_.database().lock();
    auto profile = speakers_.get(id);
    if (!profile) return Response::error(404, "Speaker profile not found");
    const std::string& new_name = std::get<std::string>(name);
    if (auto other = speakers_.find_by_name(new_name); other && other->id != id) {
      return Response::error(409, "A speaker profile named \"" + new_name + "\" already exists");
    }
    profile->name = new_name;
    profile->updated_at = now_iso();
    speakers_.put(*profile);
    return Response::no_content();
  }

  Response remove(const Request& req) {
    return speakers_.remove(*req.param("profile_id")) ? Response::no_content()
                                                       : Response::error(404, "Speaker profile not found");
  }

  Response get_config() {
    const auto labels = speakers_.label_config();
    return Response::json(200, {{"labels", labels.is_null() ? nlohmann::json::object() : labels}});
  }

  Response put_config(const Request& req) {
    const auto body = json_body(req);
    if (!body || !body->contains("labels")) return Response::error(400, "The body must be a JSON object with labels");
    const auto& labels = body->at("labels");
    if (!labels.is_object() || std::any_of(labels.begin(), labels.end(), [](const auto& v) { return !v.is_string(); }))
      return Response::error(400, "labels must be an object that maps each speaker label to a name (text)");
    speakers_.set_label_config(body->at("labels"));
    return Response::json(200, {{"labels", body->at("labels")}});
  }

 private:
  JobStore& jobs_;
  BlobStore& blobs_;
  SpeakerStore& speakers_;
};

}  // namespace

void add_speaker_routes(http::Router& router, JobStore& jobs, BlobStore& blobs, SpeakerStore& speakers) {
  auto api = std::make_shared<Api>(jobs, blobs, speakers);
  router.add("GET", "/api/speakers/profiles", [api](Request&) { return api->list(); });
  router.add("POST", "/api/speakers/profiles/enroll", [api](Request& r) { return api->enroll_speaker(r); });
  router.add("POST", "/api/speakers/profiles/identify", [api](Request& r) { return api->identify_speakers(r); });
  router.add("POST", "/api/speakers/profiles/{profile_id}/feedback", [api](Request& r) { return api->feedback(r); });
  router.add("PUT", "/api/speakers/profiles/{profile_id}", [api](Request& r) { return api->rename(r); });
  router.add("DELETE", "/api/speakers/profiles/{profile_id}", [api](Request& r) { return api->remove(r); });
  router.add("GET", "/api/speakers/config", [api](Request&) { return api->get_config(); });
  router.add("PUT", "/api/speakers/config", [api](Request& r) { return api->put_config(r); });
}

}  // namespace quorvel
