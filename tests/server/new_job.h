#pragma once

#include <string>

#include "store/job_store.h"

namespace quorvel::testing {

// A job as an upload would leave it: "<id>.wav" stored as "input.wav", default options.
inline NewJob uploaded_job(const std::string& id, const std::string& model = "base") {
  NewJob n;
  n.id = id;
  n.original_filename = id + ".wav";
  n.requested_model = n.model = model;
  n.options_json = "{}";
  n.input_blob = "input.wav";
  return n;
}

}  // namespace quorvel::testing
