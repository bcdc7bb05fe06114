/*
 * Tests the job HTTP routes and job submission through the router of a TestServices fixture.
 * settle drives the job store as a worker would: it claims the wanted job, fails or completes it,
 * then releases the jobs it claimed on the way. The routes can therefore be checked against
 * queued, failed and complete jobs. upload builds a request as the multipart parser leaves it and
 * invokes the matched route directly. The checks cover status codes and detail texts, the keys of
 * each job record, deletion of a job's record and folder, and the model and language a submission
 * is refused or kept with.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "api_harness.h"
#include "core/clock.h"
#include "services_fixture.h"

namespace quorvel {
namespace {

using testing::body_json;
using testing::call;

// Moves a job through the store the way a worker would.
void settle(testing::TestServices& s, const std::string& id, JobStatus to) {
  // Jobs claimed before the wanted one are collected so they can be released back to the queue
  // afterwards.
  std::optional<JobRecord> claimed;
  std::vector<std::string> put_back;
  while ((claimed = s.jobs.claim("w", 60)) && claimed->id != id) put_back.push_back(claimed->id);
  // If the queue runs dry before id is claimed, the loop ends with no claim and the test fails
  // here.
  ASSERT_TRUE(claimed) << id;
  if (to == JobStatus::Failed) {
    ASSERT_TRUE(s.jobs.fail(id, "w", "Not a media file"));
  } else {
    // The folder and the done.txt named in complete's outputs must exist for the download route to
    // serve them.
    std::filesystem::create_directories(s.blobs.job_outputs(id));
    std::ofstream(s.blobs.job_outputs(id) / "done.txt") << "hello";
    ASSERT_TRUE(s.jobs.complete(id, "w", {{"segments", nlohmann::json::array()}, {"duration", 1.5}},
                                {{"txt", "done.txt"}}, "builtin-engine"));
  }
  // Releasing the other jobs leaves them queued, which is the state "waiting" must be in.
  for (const auto& other : put_back) ASSERT_TRUE(s.jobs.release(other, "w"));
}

// "waiting" stays queued, "broken" failed, "done" completed with one output file.
void add_one_of_each(testing::TestServices& s) {
  // Any job that settle claims on the way to the one it wants is put back, so the order of claims
  // does not matter.
  for (const char* id : {"waiting", "broken", "done"}) s.add_job(id);
  settle(s, "broken", JobStatus::Failed);
  settle(s, "done", JobStatus::Complete);
}

TEST(JobRoutesTable, AnswersEachStateWithItsStatusAndDetail) {
  testing::TestServices s;
  add_one_of_each(s);

  struct Case {
    const char* method;
    std::string target;
    int status;
    const char* detail_has;  // "" for a success
  };
  // A missing job gives 404 on every route. The result of a queued job gives 409 naming its state,
  // and a failed job gives 409 with its reason. An output name not recorded gives 404, while an
  // encoded .. in the name gives 400 with an unpinned detail. A POST without a file gives 400.
  const Case cases[] = {
      {"GET", "/api/jobs/missing", 404, "Job not found"},
      {"GET", "/api/jobs/waiting/result", 409, "not complete yet (queued)"},
      {"GET", "/api/jobs/broken/result", 409, "The job failed: Not a media file"},
      {"GET", "/api/jobs/missing/result", 404, "Job not found"},
      {"GET", "/api/jobs/done/result", 200, ""},
      {"GET", "/api/jobs/done/download/done.txt", 200, ""},
      {"GET", "/api/jobs/done/download/other.txt", 404, "File not found"},
      {"GET", "/api/jobs/missing/download/done.txt", 404, "Job not found"},
      {"GET", "/api/jobs/done/download/..%2Fquorvel.db", 400, ""},
      {"GET", "/api/jobs/done/download/%2E%2E", 400, ""},
      {"DELETE", "/api/jobs/missing", 404, "Job not found"},
      {"POST", "/api/jobs", 400, "No file was uploaded"},
  };
  for (const auto& c : cases) {
    const auto r = call(s.router, c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << ": " << r.body;
    // An empty detail_has skips the detail check, both for successes and for a 400 whose text is
    // not pinned.
    if (c.status >= 400 && *c.detail_has) {
      EXPECT_NE(body_json(r).value("detail", "").find(c.detail_has), std::string::npos) << c.target << ": " << r.body;
    }
  }
  // The duration is the 1.5 passed to complete in settle.
  EXPECT_EQ(body_json(call(s.router, "GET", "/api/jobs/done/result"))["duration"], 1.5);
}

TEST(JobRoutesTable, EveryJobRecordCarriesItsKeysAndStatusText) {
  testing::TestServices s;
  add_one_of_each(s);
  const std::pair<const char*, const char*> expected[] = {
      {"waiting", "queued"}, {"broken", "failed"}, {"done", "complete"}};
  const auto list = body_json(call(s.router, "GET", "/api/jobs"));
  ASSERT_EQ(list.size(), 3u);
  for (const auto& [id, status] : expected) {
    const auto one = body_json(call(s.router, "GET", std::string("/api/jobs/") + id));
    EXPECT_EQ(one["status"], status) << id;
    for (const char* key : {"id", "status", "original_filename", "file_size", "model", "created_at", "updated_at",
                            "completed_at", "progress", "progress_message", "error"})
      EXPECT_TRUE(one.contains(key)) << id << " lacks " << key;
    // Both keys are always present, but error is null unless the job failed and completed_at is
    // null unless it completed.
    EXPECT_EQ(one["error"].is_null(), std::string(status) != "failed") << id;
    EXPECT_EQ(one["completed_at"].is_null(), std::string(status) != "complete") << id;
  }
}

TEST(JobRoutesTable, DeletingRemovesTheRecordAndItsFolder) {
  testing::TestServices s;
  s.add_job("done");
  settle(s, "done", JobStatus::Complete);
  // Confirms the output exists, so the checks below show that delete removed it.
  ASSERT_TRUE(std::filesystem::exists(s.blobs.job_outputs("done") / "done.txt"));
  EXPECT_EQ(call(s.router, "DELETE", "/api/jobs/done").status, 204);
  EXPECT_EQ(call(s.router, "GET", "/api/jobs/done").status, 404);
  // The whole job directory must go, not only its outputs folder.
  EXPECT_FALSE(std::filesystem::exists(s.blobs.job_dir("done")));
  // The record is gone, so a repeated delete gets 404 rather than 204.
  EXPECT_EQ(call(s.router, "DELETE", "/api/jobs/done").status, 404);
}

// An upload as the multipart parser leaves it: the file on disk, the fields as text.
http::Response upload(testing::TestServices& s, std::map<std::string, std::string> form) {
  http::Request req;
  req.method = "POST";
  req.target = req.path = "/api/jobs";
  req.form = std::move(form);
  // A fresh name from new_id for each upload file.
  const auto file = s.blobs.uploads() / ("upload-" + new_id());
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "RIFF....WAVE";
  // 12 is the length of the text written above.
  req.files.push_back({"file", "meeting.wav", "audio/wav", file, 12});
  auto m = s.router.match(req.method, req.path);
  // m.route is dereferenced directly, so the POST route must be registered in the router.
  return http::Router::invoke(*m.route, req);
}

TEST(JobSubmission, AModelThatCannotRunOrALanguageItDoesNotKnowIsRefusedAtUpload) {
  struct Case {
    const char* name;
    std::string runtime_problem;
    std::map<std::string, std::string> form;
    int status;
    const char* detail_has;  // for a refusal; for a job, the model it runs with
  };
  // No model means base. A model that is not installed, or is unknown, gets a reply listing the
  // installed models. The language must be a known code or auto. builtin-engine takes only US
  // English. A model name that is not UTF-8 is refused, its literal split so that \xc3 does not
  // absorb the following hex letter. With a runtime problem, base is refused and only
  // builtin-engine is listed.
  const Case cases[] = {
      {"an installed model", "", {{"model", "base"}}, 200, "base"},
      {"installed, a language Whisper knows", "", {{"model", "base"}, {"language", "ja"}}, 200, "base"},
      {"installed, auto", "", {{"model", "base"}, {"language", "auto"}}, 200, "base"},
      {"the built-in engine", "", {{"model", "builtin-engine"}}, 200, "builtin-engine"},
      {"no model: the default, base", "", {}, 200, "base"},
      {"not installed", "", {{"model", "small"}}, 400,
       "Model \"small\" is not installed. Installed models: builtin-engine, base."},
      {"unknown", "", {{"model", "whisper-huge"}}, 400, "Installed models: builtin-engine, base."},
      {"an unknown language", "", {{"model", "base"}, {"language", "qq"}}, 400, "Unknown language code \"qq\""},
      {"a model name that is not UTF-8", "", {{"model", "b\xc3" "ase"}}, 400, "Unknown model (not plain text)."},
      {"the built-in engine, German", "", {{"model", "builtin-engine"}, {"language", "de"}}, 400, "only US English"},
      {"no runtime", "the Whisper runtime is missing", {{"model", "base"}}, 400,
       "cannot run: the Whisper runtime is missing. Installed models: builtin-engine."},
  };
  for (const auto& c : cases) {
    testing::ServicesOptions options;
    options.installed_models = {"base"};
    options.runtime_problem = c.runtime_problem;
    // Fresh services per case, so a job queued by one case cannot be counted by another.
    testing::TestServices s(options);
    const auto r = upload(s, c.form);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    const auto body = body_json(r);
    if (c.status == 200) {
      EXPECT_EQ(body["model"], c.detail_has) << c.name;
      EXPECT_EQ(s.jobs.list().size(), 1u) << c.name;
    } else {
      EXPECT_NE(body.value("detail", "").find(c.detail_has), std::string::npos) << c.name << ": " << r.body;
      EXPECT_TRUE(s.jobs.list().empty()) << c.name << ": a refused upload queues nothing";
    }
  }
}

TEST(JobSubmission, AJobKeepsTheLanguageItRunsWith) {
  testing::ServicesOptions options;
  options.installed_models = {"base"};
  testing::TestServices s(options);
  const auto id = body_json(upload(s, {{"model", "base"}, {"language", "pt-BR"}}))["id"].get<std::string>();
  const auto job = s.jobs.get(id);
  ASSERT_TRUE(job);
  // The stored language is "pt" for "pt-BR", so the region part is dropped.
  EXPECT_EQ(nlohmann::json::parse(job->options_json)["language"], "pt");
}

}  // namespace
}  // namespace quorvel
