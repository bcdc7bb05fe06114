/*
 * End-to-end tests of the speaker-profile routes over synthesised meetings. A fixture makes
 * finished jobs whose transcript lines span utterances of one synthetic voice and writes their raw
 * PCM into the job's work folder. Enrolment, identification, feedback, rename, delete and the
 * label config are then driven through JSON calls. Identification is checked across jobs of the
 * same voice and of a different one, and each refusal must name its reason and leave the profile
 * list unchanged. Later tests reopen the database file directly and check the profile wire form.
 */
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/speaker_json.h"
#include "api_fixture.h"
#include "documents/result_json.h"
#include "meeting_synth.h"

namespace quorvel {
namespace {

using testing::build_meeting;
using testing::kSentences;
using testing::Utterance;
using testing::voice_cache;

using testing::Reply;

// Extends ApiFixture with helpers that build finished jobs and call routes with query maps. jobs_
// and blobs_ alias the services' stores, so tests can complete jobs and place audio directly.
class SpeakerApi : public testing::ApiFixture, public ::testing::Test {
 protected:
  SpeakerApi() : jobs_(s.jobs), blobs_(s.blobs) {}

  // A finished job whose transcript has one line per utterance, all of one voice.
  void add_job(const std::string& id, int voice, std::size_t first_sentence, bool with_audio = true) {
    std::vector<Utterance> script;
    // Five consecutive sentences starting at first_sentence and wrapping round kSentences, so
    // different start indices give different wording for the same voice.
    for (std::size_t i = 0; i < 5; ++i) script.push_back({voice, kSentences[(first_sentence + i) % kSentences.size()]});
    // The seed differs per job, e.g. 12 for voice 0 starting at sentence 12 and 7 for voice 1
    // starting at 6.
    const auto m = build_meeting(voice_cache(), script, 0.4, static_cast<unsigned>(first_sentence + voice));
    ASSERT_FALSE(m.pcm.empty()) << "flite and sox are needed";
    std::vector<TranscriptLine> lines;
    // Every span gets the single label SPEAKER_00 and placeholder words; this loop's s shadows the
    // fixture member s.
    for (const auto& s : m.spans) lines.push_back({s.start, s.end, "SPEAKER_00", "words"});
    finish_job(id, m.pcm, lines, with_audio);
  }

  void finish_job(const std::string& id, const std::vector<std::int16_t>& pcm, const std::vector<TranscriptLine>& lines,
                  bool with_audio) {
    s.add_job(id);
    // claim takes no job id, so this relies on the newly added job being the only queued one;
    // complete() is then called with the same worker name w.
    ASSERT_TRUE(jobs_.claim("w", 60));
    JobResult result;
    result.segments = lines;
    result.speakers = {"SPEAKER_00"};
    ASSERT_TRUE(jobs_.complete(id, "w", result_to_json(result), {}, "test"));
    if (with_audio) {
      std::filesystem::create_directories(blobs_.job_work(id));
      std::ofstream out(blobs_.job_work(id) / "audio-16k.pcm", std::ios::binary);
      // Samples are written as raw native-order 16-bit values, two bytes each, e.g. 64000 samples
      // make a 128000-byte file.
      out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
  }

  Reply call(const std::string& method, const std::string& path, const std::map<std::string, std::string>& query = {},
             const nlohmann::json& body = nullptr) {
    std::string target = path;
    // The first pair is joined with ? and later ones with &. std::map iterates in key order, so
    // the query string is deterministic.
    for (const auto& [key, value] : query) target += (target == path ? "?" : "&") + encoded(key) + "=" + encoded(value);
    // A string body is sent as raw text, which lets a case send malformed JSON such as {oops; any
    // other non-null value is serialised.
    const std::string text = body.is_null() ? "" : body.is_string() ? body.get<std::string>() : body.dump();
    return call_text(method, target, text);
  }

  // Percent-encodes every byte except ASCII letters, digits, - and _, e.g. a space becomes %20.
  // The loop reads unsigned chars, so isalnum stays defined for bytes above 127.
  static std::string encoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_')
        out += static_cast<char>(c);
      else
        out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
  }

  Reply enroll_as(const std::string& job, const std::string& label, const std::string& name) {
    return call("POST", "/api/speakers/profiles/enroll", {},
                {{"job_id", job}, {"speaker_label", label}, {"name", name}});
  }

  nlohmann::json identified(const std::string& job) {
    const Reply r = call("POST", "/api/speakers/profiles/identify", {{"job_id", job}});
    EXPECT_EQ(r.status, 200);
    // A reply without speaker_matches counts as no matches rather than failing.
    return r.body.value("speaker_matches", nlohmann::json::object());
  }

  JobStore& jobs_;
  BlobStore& blobs_;
};

// Two jobs of voice 0 with different sentences and one job of voice 1; the profile enrolled from
// the first job must match the second job but not the third.
TEST_F(SpeakerApi, EnrolledVoiceIsRecognisedInAnotherJobOnly) {
  add_job("alice-1", 0, 0);
  add_job("alice-2", 0, 12);
  add_job("bob-1", 1, 6);
  // The padded name comes back trimmed, as checked_name does.
  const Reply enrolled = enroll_as("alice-1", "SPEAKER_00", "  Alice ");
  ASSERT_EQ(enrolled.status, 200) << enrolled.body;
  EXPECT_EQ(enrolled.body.at("name"), "Alice");

  const Reply list = call("GET", "/api/speakers/profiles");
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body.size(), 1u);
  EXPECT_EQ(list.body[0].at("sample_count"), 1);
  EXPECT_EQ(list.body[0].at("sub_centroid_count"), 1);
  EXPECT_TRUE(list.body[0].at("threshold_override").is_null());
  EXPECT_FALSE(list.body[0].at("updated_at").get<std::string>().empty());

  EXPECT_EQ(identified("alice-2"), nlohmann::json({{"SPEAKER_00", "Alice"}}));
  EXPECT_EQ(identified("bob-1"), nlohmann::json::object());

  // Enrolling under the same name adds a sample to that profile.
  ASSERT_EQ(enroll_as("alice-2", "SPEAKER_00", "Alice").status, 200);
  const Reply after = call("GET", "/api/speakers/profiles");
  ASSERT_EQ(after.body.size(), 1u);
  EXPECT_EQ(after.body[0].at("sample_count"), 2);
}

TEST_F(SpeakerApi, ConfirmingFeedbackTeachesTheProfileTheVoice) {
  add_job("alice-1", 0, 0);
  add_job("bob-1", 1, 6);
  add_job("bob-2", 1, 18);
  const std::string id = enroll_as("alice-1", "SPEAKER_00", "Alice").body.at("id");
  ASSERT_EQ(identified("bob-1"), nlohmann::json::object());
  // The path id and the body's profile_id agree here; FeedbackRefusals shows that a mismatch gives
  // 400.
  const Reply fb = call("POST", "/api/speakers/profiles/" + id + "/feedback", {},
                        {{"job_id", "bob-1"}, {"speaker_label", "SPEAKER_00"}, {"profile_id", id}, {"correct", true}});
  ASSERT_EQ(fb.status, 204) << fb.body;
  EXPECT_EQ(identified("bob-1"), nlohmann::json({{"SPEAKER_00", "Alice"}}));
  EXPECT_EQ(identified("bob-2"), nlohmann::json({{"SPEAKER_00", "Alice"}}));  // a voice variant now
  // The confirmed feedback must add a second sub-centroid to the profile, and the other job of
  // voice 1 is expected to match after it.
  EXPECT_EQ(call("GET", "/api/speakers/profiles").body[0].at("sub_centroid_count"), 2);
}

struct RefusalCase {
  std::string name;
  nlohmann::json body;
  int status;
  std::string detail_part;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class EnrollRefusal : public SpeakerApi, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(EnrollRefusal, AnswersWithAReason) {
  add_job("alice-1", 0, 0);
  add_job("gone", 0, 0, /*with_audio=*/false);
  // 64000 zero samples with one transcript line from 0.5 to 3.5 s, so the label exists but the
  // audio holds no voice.
  finish_job("silent", std::vector<std::int16_t>(16000 * 4, 0), {{0.5, 3.5, "SPEAKER_00", "hm"}}, true);
  // Added but never claimed or completed, so it stays unfinished for the 409 case.
  s.add_job("queued");

  const Reply r = call("POST", "/api/speakers/profiles/enroll", {}, GetParam().body);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_NE(r.body.value("detail", std::string()).find(GetParam().detail_part), std::string::npos) << r.body;
  // Whatever the refusal, no profile may have been created.
  EXPECT_EQ(call("GET", "/api/speakers/profiles").body.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnrollRefusal,
    ::testing::Values(
        RefusalCase{
            "unknown_job", {{"job_id", "nope"}, {"speaker_label", "SPEAKER_00"}, {"name", "A"}}, 404, "Job not found"},
        RefusalCase{"job_not_finished",
                    {{"job_id", "queued"}, {"speaker_label", "SPEAKER_00"}, {"name", "A"}},
                    409,
                    "not complete"},
        RefusalCase{"audio_removed",
                    {{"job_id", "gone"}, {"speaker_label", "SPEAKER_00"}, {"name", "A"}},
                    404,
                    "Audio file not found"},
        RefusalCase{"no_voice_in_the_audio",
                    {{"job_id", "silent"}, {"speaker_label", "SPEAKER_00"}, {"name", "A"}},
                    422,
                    "Failed to extract speaker embedding"},
        RefusalCase{"label_not_in_transcript",
                    {{"job_id", "alice-1"}, {"speaker_label", "SPEAKER_07"}, {"name", "A"}},
                    404,
                    "SPEAKER_07"},
        RefusalCase{
            "blank_name", {{"job_id", "alice-1"}, {"speaker_label", "SPEAKER_00"}, {"name", "   "}}, 400, "empty"},
        RefusalCase{"long_name",
                    {{"job_id", "alice-1"}, {"speaker_label", "SPEAKER_00"}, {"name", std::string(101, 'x')}},
                    400,
                    "100 characters"},
        RefusalCase{"missing_field", {{"job_id", "alice-1"}, {"name", "A"}}, 400, "required"},
        RefusalCase{"not_json", "{oops", 400, "JSON"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SpeakerApi, RenameAndDelete) {
  add_job("alice-1", 0, 0);
  add_job("bob-1", 1, 6);
  const std::string alice = enroll_as("alice-1", "SPEAKER_00", "Alice").body.at("id");
  const std::string bob = enroll_as("bob-1", "SPEAKER_00", "Bob").body.at("id");

  EXPECT_EQ(call("PUT", "/api/speakers/profiles/" + alice, {{"name", " Alicia "}}).status, 204);
  // Renaming to another profile's name is a conflict, so names stay unique.
  EXPECT_EQ(call("PUT", "/api/speakers/profiles/" + alice, {{"name", "Bob"}}).status, 409);
  EXPECT_EQ(call("PUT", "/api/speakers/profiles/" + alice, {{"name", ""}}).status, 400);
  // A request with no name query at all is refused like an empty name.
  EXPECT_EQ(call("PUT", "/api/speakers/profiles/" + alice).status, 400);
  EXPECT_EQ(call("PUT", "/api/speakers/profiles/missing", {{"name", "X"}}).status, 404);
  auto list = call("GET", "/api/speakers/profiles").body;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].at("name"), "Alicia");
  EXPECT_EQ(list[1].at("name"), "Bob");

  EXPECT_EQ(call("DELETE", "/api/speakers/profiles/" + bob).status, 204);
  // A second delete of the same id finds nothing and returns 404.
  EXPECT_EQ(call("DELETE", "/api/speakers/profiles/" + bob).status, 404);
  list = call("GET", "/api/speakers/profiles").body;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].at("id"), alice);
  // The renamed profile still recognises its voice, under its new name.
  add_job("alice-2", 0, 12);
  EXPECT_EQ(identified("alice-2"), nlohmann::json({{"SPEAKER_00", "Alicia"}}));
}

TEST_F(SpeakerApi, FeedbackRefusals) {
  add_job("alice-1", 0, 0);
  const std::string id = enroll_as("alice-1", "SPEAKER_00", "Alice").body.at("id");
  const auto fb = [&](const std::string& path_id, nlohmann::json body) {
    return call("POST", "/api/speakers/profiles/" + path_id + "/feedback", {}, body).status;
  };
  // Cases in turn: an unknown profile in the path, a body profile_id that differs from the path,
  // correct given as text, and an unknown job.
  EXPECT_EQ(fb("missing", {{"job_id", "alice-1"}, {"speaker_label", "SPEAKER_00"}, {"correct", false}}), 404);
  EXPECT_EQ(
      fb(id, {{"job_id", "alice-1"}, {"speaker_label", "SPEAKER_00"}, {"profile_id", "other"}, {"correct", false}}),
      400);
  EXPECT_EQ(fb(id, {{"job_id", "alice-1"}, {"speaker_label", "SPEAKER_00"}, {"correct", "yes"}}), 400);
  EXPECT_EQ(fb(id, {{"job_id", "nope"}, {"speaker_label", "SPEAKER_00"}, {"correct", true}}), 404);
  EXPECT_EQ(call("GET", "/api/speakers/profiles").body[0].at("sample_count"), 1);  // nothing learned
}

TEST_F(SpeakerApi, LabelConfigIsKeptWhole) {
  // With nothing saved, the config is an empty labels object.
  EXPECT_EQ(call("GET", "/api/speakers/config").body, nlohmann::json({{"labels", nlohmann::json::object()}}));
  // An empty name for a label is allowed and kept as given.
  const nlohmann::json labels = {{"SPEAKER_00", "Chair"}, {"SPEAKER_01", ""}};
  EXPECT_EQ(call("PUT", "/api/speakers/config", {}, {{"labels", labels}}).status, 200);
  EXPECT_EQ(call("GET", "/api/speakers/config").body.at("labels"), labels);
  // A body that lacks labels is refused, and the previous map survives untouched.
  EXPECT_EQ(call("PUT", "/api/speakers/config", {}, {{"other", 1}}).status, 400);
  EXPECT_EQ(call("GET", "/api/speakers/config").body.at("labels"), labels);
}

// Builds depth nested objects, each holding the next under labels, e.g. depth 2 gives
// {"labels":{"labels":"x"}}.
std::string nested_labels(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"labels\":";
  s += "\"x\"";
  for (int i = 0; i < depth; ++i) s += "}";
  return s;
}

// Labels map speaker labels to names; anything else is refused and the saved map stays.
TEST_F(SpeakerApi, LabelConfigOfAnotherShapeIsRefused) {
  const nlohmann::json saved = {{"SPEAKER_00", "Chair"}};
  ASSERT_EQ(call("PUT", "/api/speakers/config", {}, {{"labels", saved}}).status, 200);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a text", R"({"labels":"Chair"})"},
      {"a number value", R"({"labels":{"SPEAKER_00":1}})"},
      {"a list value", R"({"labels":{"SPEAKER_00":["Chair"]}})"},
      {"a null value", R"({"labels":{"SPEAKER_00":null}})"},
      {"a list", R"({"labels":["Chair"]})"},
      {"nested 60,000 deep", nested_labels(60000)},
  };
  // Even the 60,000-deep body must come back as a 400 with a string detail, and in every case the
  // saved map must still be there.
  for (const auto& [name, body] : cases) {
    const Reply r = call("PUT", "/api/speakers/config", {}, body);
    EXPECT_EQ(r.status, 400) << name;
    EXPECT_TRUE(r.body.contains("detail") && r.body["detail"].is_string()) << name;
    EXPECT_EQ(call("GET", "/api/speakers/config").body.at("labels"), saved) << name;
  }
}

TEST_F(SpeakerApi, ProfilesOutliveTheConnection) {
  add_job("alice-1", 0, 0);
  ASSERT_EQ(enroll_as("alice-1", "SPEAKER_00", "Alice").status, 200);
  // Opens the same database file with a fresh connection, so the enrolled profile must already
  // have been written to the file.
  Database reopened((s.data.path() / "quorvel.db").string());
  SpeakerStore store(reopened);
  const auto all = store.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Alice");
  EXPECT_EQ(all[0].sub_centroid_count(), 1);
}

// The wire form leaves the voice variants on the server.
TEST(ProfileJson, SummaryIsTheClientRecord) {
  SpeakerProfile p;
  p.id = "3";
  p.name = "Bob";
  // A unit vector along the first axis; one enroll gives one sample and one sub-centroid.
  Embedding voice(kEmbeddingSize, 0.0f);
  voice[0] = 1;
  enroll(p, voice);
  p.updated_at = "2026-12-16T10:00:00Z";
  const auto j = to_json(p);
  EXPECT_EQ(j, nlohmann::json({{"id", "3"},
                               {"name", "Bob"},
                               {"sample_count", 1},
                               {"sub_centroid_count", 1},
                               {"threshold_override", nullptr},
                               {"updated_at", "2026-12-16T10:00:00Z"}}));
  // A set override appears as its number instead of null.
  p.threshold_override = 0.72;
  EXPECT_EQ(to_json(p).at("threshold_override"), 0.72);
}

}  // namespace
}  // namespace quorvel
