#pragma once

#include "config/asset_table.h"
// What one bridge call looks like once the platform has read it off the page's POST request,
// and the reserved paths of our own origin that carry such calls.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/result.h"

namespace velmora::bridge {

// The page's origin. Local storage is keyed by it: scheme and host must never change.
inline constexpr std::string_view kScheme = "app";
inline constexpr std::string_view kOrigin = "app://localhost";
inline constexpr std::string_view kStartUrl = "app://localhost/index.html";

// Checked before asset serving, since the asset fallback would answer any path with the page.
inline constexpr std::string_view kShellPrefix = "/__shell/";
inline constexpr std::string_view kIpcPrefix = "/__shell/ipc/";
inline constexpr std::string_view kDropPrefix = "/__shell/drop/";
inline constexpr std::string_view kTokenHeader = "x-shell-token";

struct IpcRequest {
  std::string command;                         // "plugin:dialog|save"
  std::map<std::string, std::string> headers;  // names in lower case
  std::vector<std::uint8_t> body;

  const std::string* header(std::string_view name) const;
  bool body_is_json() const;
};

// A command's answer: a JSON result, or the error text the page's promise is rejected with.
using CommandResult = Result<nlohmann::json>;
using ReplyFn = std::function<void(CommandResult)>;

// The HTTP answer the platform sends back for a call.
struct HttpReply {
  int status = 200;
  std::string content_type;
  std::string body;
};
HttpReply to_http(const CommandResult& result);

enum class ShellPath { none, ipc, drop, unknown };
struct ShellTarget {
  ShellPath kind = ShellPath::none;
  std::string argument;  // the decoded command id, or the drop item's number
};
// Classifies a request URI of our origin ("app://localhost/__shell/ipc/plugin%3Afs%7Cwrite_file").
ShellTarget classify(std::string_view uri);

using config::percent_decode;
bool is_valid_utf8(std::string_view bytes);

}  // namespace velmora::bridge
