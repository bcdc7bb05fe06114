#pragma once
// The server's services over a temporary data folder and a database file, with its
// routes registered; ApiFixture (api_fixture.h) calls them. Workers are not started:
// queued jobs stay queued unless a test moves them on.

#include <atomic>
#include <filesystem>
#include <fstream>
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
  Fetcher fetcher = [](const std::string&, const std::filesystem::path&, std::uint64_t, const std::function<bool()>&) {};
  // Models installed by set-up, each made a fake model folder; the Whisper runtime is
  // taken to be usable unless `runtime_problem` says why not.
  std::vector<std::string> installed_models;
  std::string runtime_problem;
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
        models(db, blobs, catalog_settings(options), options.fetcher),
        speakers(db),
        services{db, jobs, blobs, hub, workers, models, {}, speakers} {
    services.settings.watch_roots = std::move(options.watch_roots);
    services.meeting_transcripts = std::move(options.meeting_transcripts);
    register_all_routes(router, services);
  }
  ~TestServices() { models.join(); }

  CatalogSettings catalog_settings(const ServicesOptions& o) {
    for (const auto& name : o.installed_models) {
      std::filesystem::create_directories(setup_models.path() / name);
      for (const char* file : {"model.bin", "config.json", "tokenizer.json", "vocabulary.txt"})
        std::ofstream(setup_models.path() / name / file) << name;
    }
    return {"builtin-engine", setup_models.path(), o.model_mirror, o.runtime_problem};
  }

  // A job as an upload would leave it, and its store record.
  JobRecord add_job(const std::string& id) { return jobs.create(uploaded_job(id, "builtin-engine")); }

  TempDir data{"quorvel-api"};
  TempDir setup_models{"quorvel-setup-models"};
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
