#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quorvel {

// What queued work and the handlers ask of the recognition models: which exist, which
// can run a job, and their fetches. The model catalog answers; this floor only asks, so
// it needs nothing of how models are found or fetched.
class ModelDirectory {
 public:
  virtual ~ModelDirectory() = default;

  virtual nlohmann::json list() = 0;
  // A name the list shows (installed or downloadable).
  virtual bool knows(const std::string& name) const = 0;
  // The model that runs a job asking for `model` in `language` ("" detects it), with
  // the language as the engine takes it; a model that is not installed or cannot run,
  // and a language it does not know, are a 400 whose detail says what can be asked for.
  struct JobModel {
    std::string model;
    std::string language;
  };
  virtual Result<JobModel> job_model(const std::string& model, const std::string& language) const = 0;
  // Starts a background fetch unless one is running or the model is installed, and
  // returns at once with the model's state; an unknown name is a 404.
  virtual Result<nlohmann::json> start_download(const std::string& name) = 0;
};

}  // namespace quorvel
