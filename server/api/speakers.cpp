/*
 * Serves the speaker profile routes (list, enroll, identify, feedback, rename, delete) and the
 * label configuration. The handlers hold references to the job, blob and speaker stores taken from
 * Services. Every route that needs a voice goes through speaker_voice and job_audio. These require
 * that the job exists and is complete, that its stored result parses, and that its decoded PCM
 * file is still in the job's work folder. Each failure maps to a 404, 409, 422 or 500 reply. The
 * embeddings that come back feed enrolment, feedback or matching against the stored profiles.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/member_routes.h"
#include "api/request_body.h"
#include "api/respond.h"
#include "api/routes.h"
#include "api/speaker_json.h"
#include "documents/result_json.h"
#include "media/pcm_reader.h"
#include "speakers/diarize.h"
#include "speakers/profiles.h"

namespace quorvel {
namespace {

using http::Request;
using http::Response;

// The voice of one speaker of a finished job, or the failure to answer with.
struct JobAudio {
  PcmReader pcm;  // the job's decoded audio, read a line at a time
  // The transcript segments of the job's result; each carries the speaker label that speaker_voice
  // and identify_speakers look up.
  std::vector<TranscriptLine> lines;
};

class SpeakerHandlers {
 public:
  explicit SpeakerHandlers(Services& s) : jobs_(s.jobs), blobs_(s.blobs), speakers_(s.speakers) {}

  Response list(const Request&) { return Response::json(200, list_json(speakers_.all())); }

  // All three texts are required, and the name must pass checked_name before any audio is read.
  Response enroll_speaker(const Request& req) {
    const auto body = json_body(req);
    if (!body) return respond(body.error());
    const auto job_id = text_field(*body, "job_id");
    const auto label = text_field(*body, "speaker_label");
    const auto raw_name = text_field(*body, "name");
    if (!job_id || !label || !raw_name)
      return respond(bad_request("job_id, speaker_label and name are required texts"));
    const auto name = checked_name(*raw_name);
    if (!name) return respond(name.error());

    // The voice is extracted before the store is touched, so a failed extraction leaves every
    // profile unchanged.
    const auto voice = speaker_voice(*job_id, *label);
    if (!voice) return respond(voice.error());

    // Enrolling under a known name teaches that profile another sample.
    const auto profile = speakers_.change_by_name(*name, [&](SpeakerProfile& p) { enroll(p, *voice); });
    return Response::json(200, to_json(profile));
  }

  Response identify_speakers(const Request& req) {
    const auto it = req.query.find("job_id");
    // job_id comes from the query string even though the route is a POST; an empty value is
    // refused like a missing one.
    if (it == req.query.end() || it->second.empty()) return respond(bad_request("job_id is required"));
    auto audio = job_audio(it->second);
    if (!audio) return respond(audio.error());
    const auto& a = *audio;
    const auto profiles = speakers_.all();
    // Embeddings are computed per speaker label and then matched against all profiles, yielding a
    // map from label to profile name.
    const auto voices = speaker_embeddings(a.pcm, a.lines);
    const auto names = match_speakers(profiles, voices);
    auto speakers = nlohmann::json::array();
    // Keeps one entry per label in the order the labels first appear in the transcript.
    std::vector<std::string> seen;
    for (const auto& line : a.lines) {
      if (std::find(seen.begin(), seen.end(), line.speaker) != seen.end()) continue;
      seen.push_back(line.speaker);
      nlohmann::json entry{
          {"speaker_label", line.speaker}, {"profile_id", nullptr}, {"name", nullptr}, {"similarity", nullptr}};
      // A label with no match keeps profile_id, name and similarity as null.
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
    // speaker_matches repeats the raw label-to-name map beside the per-label entries.
    return Response::json(200, {{"job_id", it->second}, {"speakers", speakers}, {"speaker_matches", names}});
  }

  Response feedback(const Request& req) {
    // The route pattern always carries {profile_id}, so the parameter is read without a check.
    const std::string& id = *req.param("profile_id");
    const auto body = json_body(req);
    if (!body) return respond(body.error());
    const auto job_id = text_field(*body, "job_id");
    const auto label = text_field(*body, "speaker_label");
    const auto correct = body->find("correct");
    if (!job_id || !label || correct == body->end() || !correct->is_boolean()) {
      return respond(bad_request("job_id and speaker_label (texts) and correct (true or false) are required"));
    }
    // profile_id in the body is optional, but when present it must be a string equal to the one in
    // the path.
    if (auto pid = body->find("profile_id"); pid != body->end() && !(pid->is_string() && *pid == id)) {
      return respond(bad_request("profile_id in the body differs from the one in the path"));
    }
    // The profile's existence is checked before any audio is read, so an unknown id costs no
    // embedding work.
    if (!speakers_.get(id)) return respond(not_found("Speaker profile not found"));
    const auto voice = speaker_voice(*job_id, *label);
    if (!voice) return respond(voice.error());
    const bool right = correct->get<bool>();
    const auto changed = speakers_.change(id, [&](SpeakerProfile& p) { apply_feedback(p, *voice, right); });
    // change can still fail after the lookup; its error is answered with its own status.
    return changed ? Response::no_content() : respond(changed.error());
  }

  // The new name comes from the query string; an empty value is passed on to checked_name, which
  // decides whether to refuse it.
  Response rename(const Request& req) {
    const auto it = req.query.find("name");
    if (it == req.query.end()) return respond(bad_request("name is required"));
    const auto name = checked_name(it->second);
    if (!name) return respond(name.error());
    return respond(speakers_.rename(*req.param("profile_id"), *name));
  }

  // remove returning false is reported as 404.
  Response remove(const Request& req) {
    return speakers_.remove(*req.param("profile_id")) ? Response::no_content()
                                                      : respond(not_found("Speaker profile not found"));
  }

  Response get_config(const Request&) {
    const auto labels = speakers_.label_config();
    // A configuration that was never set reads as null and is answered as an empty object, so
    // clients always get an object.
    return Response::json(200, {{"labels", labels.is_null() ? nlohmann::json::object() : labels}});
  }

  Response put_config(const Request& req) {
    const auto body = json_body(req, "The body must be a JSON object with labels");
    if (!body) return respond(body.error());
    if (!body->contains("labels")) return respond(bad_request("The body must be a JSON object with labels"));
    const auto& labels = body->at("labels");
    // Every value must be text; one number or null refuses the whole body, and the stored object
    // is replaced whole.
    if (!labels.is_object() || std::any_of(labels.begin(), labels.end(), [](const auto& v) { return !v.is_string(); }))
      return respond(bad_request("labels must be an object that maps each speaker label to a name (text)"));
    speakers_.set_label_config(body->at("labels"));
    return Response::json(200, {{"labels", body->at("labels")}});
  }

 private:
  // Checks in order: unknown job 404, unfinished job 409 naming its status, missing or unparsable
  // result 500, and decoded audio gone or unopenable 404.
  Result<JobAudio> job_audio(const std::string& job_id) {
    const auto job = jobs_.get(job_id);
    if (!job) return not_found("Job not found");
    if (job->status != JobStatus::Complete)
      return conflict("The job is not complete yet (" + std::string(to_text(job->status)) + ")");
    const auto result = jobs_.result(job_id);
    if (!result) return Error{500, "The job's result is missing"};
    JobAudio audio;
    try {
      audio.lines = result_from_json(*result).segments;
    } catch (const nlohmann::json::exception&) {
      return Error{500, "The job's result cannot be read"};
    }
    const auto pcm_path = blobs_.job_work(job_id) / "audio-16k.pcm";
    std::error_code ec;
    // The error_code overload keeps a filesystem error from throwing; it counts as the file not
    // being there.
    if (!std::filesystem::is_regular_file(pcm_path, ec)) {
      return not_found("Audio file not found: the job's decoded audio is no longer on the server");
    }
    try {
      audio.pcm = PcmReader::open(pcm_path);
    } catch (const std::exception&) {
      return not_found("Audio file not found: the job's decoded audio cannot be read");
    }
    return audio;
  }

  // A label absent from the transcript is 404; a label present but with too little clear speech,
  // where label_embedding returns nothing, is 422.
  Result<Embedding> speaker_voice(const std::string& job_id, const std::string& label) {
    auto audio = job_audio(job_id);
    if (!audio) return audio.error();
    if (std::none_of(audio->lines.begin(), audio->lines.end(),
                     [&](const TranscriptLine& l) { return l.speaker == label; })) {
      return not_found("Speaker \"" + label + "\" does not occur in the job's transcript");
    }
    auto e = label_embedding(audio->pcm, audio->lines, label);
    if (!e) return Error{422, "Failed to extract speaker embedding: too little clear speech of \"" + label + "\""};
    return std::move(*e);
  }

  // References into Services; the Services object must outlive the shared handler object.
  JobStore& jobs_;
  BlobStore& blobs_;
  SpeakerStore& speakers_;
};

}  // namespace

void register_speaker_routes(http::Router& router, Services& s) {
  auto on = member_routes(router, std::make_shared<SpeakerHandlers>(s));
  on("GET", "/api/speakers/profiles", &SpeakerHandlers::list);
  on("POST", "/api/speakers/profiles/enroll", &SpeakerHandlers::enroll_speaker);
  on("POST", "/api/speakers/profiles/identify", &SpeakerHandlers::identify_speakers);
  on("POST", "/api/speakers/profiles/{profile_id}/feedback", &SpeakerHandlers::feedback);
  on("PUT", "/api/speakers/profiles/{profile_id}", &SpeakerHandlers::rename);
  on("DELETE", "/api/speakers/profiles/{profile_id}", &SpeakerHandlers::remove);
  on("GET", "/api/speakers/config", &SpeakerHandlers::get_config);
  on("PUT", "/api/speakers/config", &SpeakerHandlers::put_config);
}

}  // namespace quorvel
