#pragma once
// Who sent a bridge call, as the platform saw it, and whether it may run.

#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "lib/result.h"

namespace velmora::bridge {

struct Sender {
  std::string window_label;           // the label of the window whose web view made the request
  std::optional<std::string> origin;  // the request's Origin header; absent for same-origin POSTs
  std::string view_uri;               // the URI the window's main frame shows
  bool top_frame = false;             // carried the per-run token only the top frame's bridge holds
};

bool sender_is_own_page(const Sender& sender, const config::Permissions& permissions);

// Nothing when the command may run; else the refusal the page receives.
std::optional<Error> authorize(std::string_view command, const Sender& sender, const config::Permissions& permissions);

std::string not_allowed(std::string_view command);
std::string not_found(std::string_view command);

}  // namespace velmora::bridge
