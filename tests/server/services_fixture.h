#pragma once
// The server's services over a temporary data folder and a database file, with its
// routes registered; ApiFixture (api_fixture.h) calls them. Workers are not started:
// queued jobs stay queued unless a test moves them on.

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

#include "api/routes.h"
#include "jobs/worker_pool.h"
#include "models/model_catalog.h"
#include "new_job.h"
#include "temp_dir.h"

namespace quorvel::testing {

struct ServicesOptions {
  std::vector<std::filesystem::path> watch_roots;
  std::string model_mirror;
  Fetcher fetcher = [](const std::string&, const std::filesystem::path&) {};
  // Where minutes read a linked document's transcript; none: they say it is missing.
  meetings::TranscriptSource meeting_transcripts;
};

class TestServices {
 public:
  explicit TestServices(ServicesOptions options = {})
      : db((data.path() / "quorvel.db").string()),
        jobs(db),
        blobs(data.path() / "data"),
        hub(std::chrono::milliseconds(0)),
        workers(jobs, blobs, hub, {}, {}),
        models(db, blobs, "builtin-engine", options.model_mirror, options.fetcher),
        speakers(db),
        services{db, jobs, blobs, hub, workers, models, {}, speakers} {
    services.settings.watch_roots = std::move(options.watch_roots);
    services.meeting_transcripts = std::move(options.meeting_transcripts);
    register_all_routes(router, services);
  }
  ~TestServices() { models.join(); }

  // A job as an upload would leave it, and its store record.
  JobRecord add_job(const std::string& id) { return jobs.create(uploaded_job(id, "builtin-engine")); }

  TempDir data{"quorvel-api"};
  Database db;
  JobStore jobs;
  BlobStore blobs;
  ProgressHub hub;
  WorkerPool workers;
  ModelCatalog models;
  SpeakerStore speakers;
  Services services;
  http::Router router;
};

}  // namespace quorvel::testing
