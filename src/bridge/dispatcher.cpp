/*
 * Routes page calls of the form "plugin:<service>|<command>" to registered services. dispatch
 * looks the command up and answers "not found" for unknown ids. It then runs the permission check
 * and refuses commands that exist without a handler. Otherwise it calls the handler through a
 * wrapper that lets only one reply through. builtin_services fills the table with handler-less
 * commands, so calls to them are refused rather than reported as unknown.
 */
#include "bridge/dispatcher.h"

#include <exception>
#include <memory>

namespace velmora::bridge {

Dispatcher::Dispatcher(config::Permissions permissions) : permissions_(std::move(permissions)) {}

void Dispatcher::register_service(Service service) { services_.push_back(std::move(service)); }

const Handler* Dispatcher::find(std::string_view command, bool* exists) const {
  *exists = false;
  constexpr std::string_view prefix = "plugin:";
  // Ids without the "plugin:" prefix or without the "|" separator are never found.
  if (command.substr(0, prefix.size()) != prefix) return nullptr;
  std::string_view rest = command.substr(prefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return nullptr;
  std::string_view service = rest.substr(0, bar), name = rest.substr(bar + 1);
  // The first service registered under a name decides; a later service with the same name is never
  // consulted.
  for (const Service& s : services_) {
    if (s.name != service) continue;
    auto it = s.commands.find(std::string(name));
    if (it == s.commands.end()) return nullptr;
    *exists = true;
    // A command listed without a handler still exists but yields no handler, which dispatch turns
    // into a refusal.
    return it->second ? &it->second : nullptr;
  }
  return nullptr;
}

bool Dispatcher::exists(std::string_view command) const {
  bool found;
  find(command, &found);
  return found;
}

void Dispatcher::dispatch(const IpcRequest& request, const Sender& sender, ReplyFn reply) const {
  bool found;
  const Handler* handler = find(request.command, &found);
  if (!found) return reply(Error{not_found(request.command)});
  // Authorization comes after the existence check, so an unknown id reports "not found" even for a
  // sender that would be refused.
  if (auto refusal = authorize(request.command, sender, permissions_)) return reply(*refusal);
  if (!handler) return reply(Error{not_allowed(request.command)});

  // The reply may be called at most once, even if a handler both answers and then throws.
  auto once = std::make_shared<ReplyFn>(std::move(reply));
  // The shared state lets every copy of the wrapper, including one a handler keeps in order to
  // answer later, see that the reply was already used.
  ReplyFn guarded = [once](CommandResult result) {
    if (*once) {
      ReplyFn r = std::move(*once);
      *once = nullptr;
      r(std::move(result));
    }
  };
  try {
    (*handler)(request, guarded);
  } catch (const std::exception& e) {
    guarded(Error{e.what()});
  } catch (...) {
    guarded(Error{"unknown error in " + request.command});
  }
}

std::vector<Service> builtin_services() {
  // Enough of each catalogue that the page's calls to them read as refusals, not as unknown.
  const std::vector<std::pair<std::string, std::vector<std::string>>> catalogue = {
      {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      {"window",
       {"create", "close", "destroy", "set_title", "set_size", "maximize", "minimize", "show", "hide", "set_focus",
        "title", "inner_size", "outer_size"}},
      {"webview",
       {"create_webview", "create_webview_window", "webview_close", "print", "set_webview_size", "set_webview_zoom",
        "internal_toggle_devtools"}},
      {"app", {"version", "name", "identifier", "app_show", "app_hide", "default_window_icon"}},
      {"resources", {"close"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu", {"new", "append", "popup", "set_as_app_menu", "set_as_window_menu"}},
      {"channel", {"fetch"}},
  };
  std::vector<Service> out;
  for (const auto& [name, commands] : catalogue) {
    // Each built-in service has an empty page script, which compose skips.
    Service s{name, {}, {}};
    for (const auto& c : commands) s.commands.emplace(c, Handler{});
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace velmora::bridge
