#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/message_channel.h"

namespace quorvel {

// job id -> its last progress message and the sockets that follow it. Messages to
// sockets are sent outside the lock; a socket that went away is simply skipped.
class ProgressHub {
 public:
  explicit ProgressHub(std::chrono::milliseconds min_interval = std::chrono::milliseconds(500))
      : min_interval_(min_interval) {}

  // Called with each value just before the sockets get it, so that what the job list
  // says is what the sockets were last told.
  using Recorder = std::function<void(double progress, const std::string& message)>;

  // A running job's progress (kept below 1, never falling). Throttled per job: a
  // message that is not sent is not kept either.
  void publish(const std::string& job_id, double progress, const std::string& message, const Recorder& record = {});
  // The last message: 1 when done, negative when failed. Every socket of the job
  // gets it and is closed; later subscribers get it at once.
  void finish(const std::string& job_id, double progress, const std::string& message);
  // `current` is the message to start with when the hub has nothing for the job
  // (for example after a restart).
  void subscribe(const std::string& job_id, const std::shared_ptr<MessageChannel>& socket, double current_progress,
                 const std::string& current_message, bool current_is_final);
  // The job is gone: close its sockets and drop what the hub kept.
  void forget(const std::string& job_id);

  static std::string message_json(double progress, const std::string& message);

 private:
  struct Entry {
    double progress = 0;
    std::string message;
    bool final = false;
    std::chrono::steady_clock::time_point last_sent{};
    std::vector<std::weak_ptr<MessageChannel>> sockets;
  };

  std::vector<std::shared_ptr<MessageChannel>> live(Entry& e);

  std::chrono::milliseconds min_interval_;
  std::mutex mutex_;
  std::map<std::string, Entry> jobs_;
};

}  // namespace quorvel
