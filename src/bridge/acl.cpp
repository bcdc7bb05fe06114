/*
 * Decides whether a bridge command may run. The command must be in the granted list, and the call
 * must come from the shell's own top-level page in the permitted window.
 */
#include "bridge/acl.h"

#include <algorithm>

#include "bridge/ipc.h"

namespace velmora::bridge {

std::string not_allowed(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

bool sender_is_own_page(const Sender& sender, const config::Permissions& permissions) {
  if (sender.window_label != permissions.window_label) return false;
  // A missing Origin is accepted; only an Origin that is present and differs causes a refusal.
  if (sender.origin && *sender.origin != kOrigin) return false;
  // The view's own URI, so a frame that merely claims our origin cannot pass.
  std::string own_prefix = std::string(kOrigin) + "/";
  if (sender.view_uri.rfind(own_prefix, 0) != 0) return false;
  return sender.top_frame;
}

std::optional<Error> authorize(std::string_view command, const Sender& sender, const config::Permissions& permissions) {
  bool granted =
      std::find(permissions.granted.begin(), permissions.granted.end(), command) != permissions.granted.end();
  // Both causes give the same text, so the page cannot tell an ungranted command from a wrong
  // sender.
  if (!granted || !sender_is_own_page(sender, permissions)) return Error{not_allowed(command)};
  return std::nullopt;
}

}  // namespace velmora::bridge
