#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/progress_hub.h"
#include "meetings/transcript_source.h"
#include "services/model_directory.h"
#include "store/blob_store.h"
#include "store/database.h"
#include "store/job_store.h"
#include "store/speaker_store.h"

namespace quorvel {

class WorkerPool;

struct ServerSettings {
  std::uint64_t max_upload_bytes = 5ull * 1024 * 1024 * 1024 + 1024 * 1024;  // 5 GB and the form around it
  // Canonical folders the watch folder's paths must lie in (--watch-root); none: no watch folder.
  std::vector<std::filesystem::path> watch_roots;
};

// What the route handlers work with. Owned by main; outlives the server.
struct Services {
  Database& db;
  JobStore& jobs;
  BlobStore& blobs;
  ProgressHub& hub;
  WorkerPool& workers;
  ModelDirectory& models;
  ServerSettings settings;
  SpeakerStore& speakers;
  // The merged transcript of a linked editorial document, for minutes; set before the
  // routes are registered. Empty: no document store, so minutes say the transcript is missing.
  meetings::TranscriptSource meeting_transcripts;
};

}  // namespace quorvel
