#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quorvel {

// What queued work and the handlers ask of the recognition models: which exist, which
// engine runs a job that asks for one, and their fetches. The model catalog answers;
// this floor only asks, so it needs nothing of how models are fetched.
class ModelDirectory {
 public:
  virtual ~ModelDirectory() = default;

  virtual nlohmann::json list() = 0;
  virtual bool knows(const std::string& name) const = 0;
  // The engine that runs a job asking for `requested`.
  virtual std::string engine_for(const std::string& requested) const = 0;
  // Starts a background fetch unless one is running or done, and returns at once with
  // the model's state; an unknown name is a 404.
  virtual Result<nlohmann::json> start_download(const std::string& name) = 0;
};

}  // namespace quorvel
