#pragma once

#include "http/router.h"
#include "store/blob_store.h"
#include "store/job_store.h"
#include "store/speaker_store.h"

namespace quorvel {

// The speaker profile and label configuration routes, over the stores they need.
void add_speaker_routes(http::Router& router, JobStore& jobs, BlobStore& blobs, SpeakerStore& speakers);

}  // namespace quorvel
