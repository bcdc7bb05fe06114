#pragma once
// The bridge's one entry: every page call is looked up, checked and handed to its service here,
// and always answered, whatever the service does.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/acl.h"
#include "bridge/ipc.h"
#include "config/app_config.h"

namespace velmora::bridge {

// A command handler answers through `reply`, now or later, from any thread.
using Handler = std::function<void(const IpcRequest&, ReplyFn reply)>;

struct Service {
  std::string name;                         // "dialog" -> commands "plugin:dialog|…"
  std::map<std::string, Handler> commands;  // a command without handler exists but is never run
  std::string page_script;                  // injected after the bridge, before page scripts
};

class Dispatcher {
 public:
  explicit Dispatcher(config::Permissions permissions);

  void register_service(Service service);
  const std::vector<Service>& services() const { return services_; }
  bool exists(std::string_view command) const;

  void dispatch(const IpcRequest& request, const Sender& sender, ReplyFn reply) const;

 private:
  const Handler* find(std::string_view command, bool* exists) const;

  config::Permissions permissions_;
  std::vector<Service> services_;  // registration order
};

// The shell's built-in services: their commands exist, the page is granted none of them.
std::vector<Service> builtin_services();

}  // namespace velmora::bridge
