/*
 * Keeps each job's latest progress under one mutex and sends it as JSON to the job's live sockets.
 * publish throttles and raises progress, finish marks the entry final and closes its sockets,
 * subscribe adds a socket and sends it the current state, and forget drops the entry. Each method
 * copies its targets and text under the lock and sends only after releasing it.
 */
#include "jobs/progress_hub.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quorvel {

std::string ProgressHub::message_json(double progress, const std::string& message) {
  // The replace handler puts a replacement character in place of invalid UTF-8 in the message
  // instead of throwing.
  return nlohmann::json{{"progress", progress}, {"message", message}}.dump(-1, ' ', false,
                                                                           nlohmann::json::error_handler_t::replace);
}

// Drops expired sockets as it goes; the strong references it returns keep sockets alive for
// sending after the lock is released.
std::vector<std::shared_ptr<MessageChannel>> ProgressHub::live(Entry& e) {
  std::vector<std::shared_ptr<MessageChannel>> out;
  auto it = e.sockets.begin();
  while (it != e.sockets.end()) {
    if (auto s = it->lock()) {
      out.push_back(std::move(s));
      ++it;
    } else {
      it = e.sockets.erase(it);
    }
  }
  return out;
}

void ProgressHub::publish(const std::string& job_id, double progress, const std::string& message,
                          const Recorder& record) {
  std::vector<std::shared_ptr<MessageChannel>> targets;
  std::string text;
  double shown = 0;
  {
    std::lock_guard lock(mutex_);
    // An unknown job gets an entry here.
    auto& e = jobs_[job_id];
    if (e.final) return;
    const auto now = std::chrono::steady_clock::now();
    // A message within min_interval of the last one sent is dropped without changing the entry.
    if (now - e.last_sent < min_interval_) return;
    e.last_sent = now;
    // Only the last message may reach 1: that one means "stored and complete".
    e.progress = std::max(e.progress, std::clamp(progress, 0.0, 0.99));
    e.message = message;
    shown = e.progress;
    targets = live(e);
    text = message_json(e.progress, e.message);
  }
  if (record) record(shown, message);
  for (auto& s : targets) s->send(text);
}

void ProgressHub::finish(const std::string& job_id, double progress, const std::string& message) {
  std::vector<std::shared_ptr<MessageChannel>> targets;
  std::string text;
  {
    std::lock_guard lock(mutex_);
    auto& e = jobs_[job_id];
    e.final = true;
    // Not clamped or throttled, so 1 or a negative value gets through.
    e.progress = progress;
    e.message = message;
    targets = live(e);
    e.sockets.clear();
    text = message_json(progress, message);
  }
  for (auto& s : targets) {
    s->send(text);
    s->close();
  }
}

void ProgressHub::subscribe(const std::string& job_id, const std::shared_ptr<MessageChannel>& socket,
                            double current_progress, const std::string& current_message, bool current_is_final) {
  std::string text;
  bool close = false;
  {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job_id);
    // A final state for an unknown job is sent and the socket closed without creating an entry.
    if (it == jobs_.end()) {
      if (current_is_final) {
        text = message_json(current_progress, current_message);
        close = true;
      } else {
        auto& e = jobs_[job_id];
        e.progress = current_progress;
        e.message = current_message;
        e.sockets.push_back(socket);
        text = message_json(e.progress, e.message);
      }
    } else {
      auto& e = it->second;
      text = message_json(e.progress, e.message);
      close = e.final;
      if (!close) e.sockets.push_back(socket);
    }
  }
  socket->send(text);
  if (close) socket->close();
}

void ProgressHub::forget(const std::string& job_id) {
  std::vector<std::shared_ptr<MessageChannel>> targets;
  {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job_id);
    if (it == jobs_.end()) return;
    targets = live(it->second);
    // A later publish for this id would create a fresh entry.
    jobs_.erase(it);
  }
  for (auto& s : targets) s->close();
}

}  // namespace quorvel
