/*
 * Stands in for the dialog host by recording each request and keeping its completion callback, so
 * a test decides when and how the user answers. Posted tasks run inline. Helpers build IPC
 * requests, a sender for the app's own page, the four granted commands, and a case-naming function
 * for parameterised tests. A call's reply goes into an Answer, whose result stays empty until the
 * service replies.
 */
#pragma once
// Test doubles for the dialog host and the worker pool.

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "services/dialog_host.h"
#include "services/task_runner.h"

namespace velmora::testing {

// Each request method overwrites its pending callback, so only the latest request of a kind can be
// answered; calling a callback that was never set throws std::bad_function_call.
class FakeDialogs : public services::DialogHost {
 public:
  std::vector<services::SavePlan> saves;
  std::vector<std::string> messages, confirms;
  std::function<void(std::optional<std::string>)> pending_save;
  std::function<void()> pending_message;
  std::function<void(bool)> pending_confirm;
  services::UserFolders folders;

  void save(const services::SavePlan& plan, std::function<void(std::optional<std::string>)> done) override {
    saves.push_back(plan);
    pending_save = std::move(done);
  }
  void message(const std::string& text, std::function<void()> done) override {
    messages.push_back(text);
    pending_message = std::move(done);
  }
  void confirm(const std::string& text, std::function<void(bool)> done) override {
    confirms.push_back(text);
    pending_confirm = std::move(done);
  }
  services::UserFolders user_folders() const override { return folders; }
};

class InlineRunner : public services::TaskRunner {
 public:
  // Runs the task on the caller's thread before post returns, so posted work completes within the
  // dispatch that posted it.
  void post(std::function<void()> task) override { task(); }
};

// Collects the one answer of a call.
struct Answer {
  std::optional<bridge::CommandResult> result;
  int calls = 0;
  // The closure captures this, so the Answer must outlive any call to it; calls counts the replies
  // and each reply overwrites result.
  bridge::ReplyFn fn() {
    return [this](bridge::CommandResult r) {
      ++calls;
      result.emplace(std::move(r));
    };
  }
  bool ok() const { return result && result->ok(); }
  // Empty when there is no result yet or the result succeeded.
  std::string error() const { return result && !result->ok() ? result->error().message : ""; }
};

inline config::Permissions granted_four() {
  return {"main", {"plugin:dialog|save", "plugin:dialog|message", "plugin:dialog|confirm", "plugin:fs|write_file"}};
}

inline bridge::Sender own_page() { return {"main", std::nullopt, "app://localhost/index.html", true}; }

inline bridge::IpcRequest json_call(std::string command, std::string body,
                                    std::map<std::string, std::string> headers = {}) {
  // The content-type header is set last, overriding any value passed in headers.
  headers["content-type"] = "application/json";
  return {std::move(command), std::move(headers), {body.begin(), body.end()}};
}

inline bridge::IpcRequest bytes_call(std::string command, std::vector<std::uint8_t> body,
                                     std::map<std::string, std::string> headers = {}) {
  headers["content-type"] = "application/octet-stream";
  return {std::move(command), std::move(headers), std::move(body)};
}

// Names a parameterised case after its `what` field.
inline constexpr auto case_name = [](const auto& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
};

}  // namespace velmora::testing
