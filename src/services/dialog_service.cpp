/*
 * Turns the page's dialog requests into DialogHost calls and their results into replies. save
 * builds a SavePlan from the payload's options with plan_save and shows it through the host. When
 * the user picks a path, that path is granted in the PathScope before the reply carries it back.
 * message and confirm pass the payload's message string and reply with null or the chosen boolean.
 * host and scope are captured by reference, so both must outlive the service.
 */
#include "services/dialog_service.h"

#include <cctype>
#include <filesystem>
#include <memory>

namespace velmora::services {

using nlohmann::json;

bool is_existing_directory(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path return false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}

namespace {

// A non-string or empty defaultPath is ignored. An existing directory becomes the folder; a path
// without '/' becomes the name; anything else is split at the last '/'. So "/tmp/a.csv" gives
// folder "/tmp" and name "a.csv", "/a.csv" gives folder "/", and "/nodir/" gives folder "/nodir"
// with no name.
SavePlan plan_from_options(const json& options, const IsDirectory& is_dir) {
  SavePlan plan;
  if (!options.is_object()) return plan;

  if (auto it = options.find("defaultPath"); it != options.end() && it->is_string()) {
    std::string path = it->get<std::string>();
    if (!path.empty()) {
      auto slash = path.find_last_of('/');
      if (is_dir(path)) {
        plan.folder = path;
      } else if (slash == std::string::npos) {
        plan.name = path;
      } else {
        std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        std::string name = path.substr(slash + 1);
        plan.folder = folder;
        if (!name.empty()) plan.name = name;
      }
    }
  }

  if (auto it = options.find("filters"); it != options.end() && it->is_array()) {
    // Entries that are not objects are skipped. A filter without a name keeps an empty name,
    // non-string extensions are dropped, and a filter left with no extensions is still kept.
    for (const json& f : *it) {
      if (!f.is_object()) continue;
      FileFilter filter;
      if (auto n = f.find("name"); n != f.end() && n->is_string()) filter.name = *n;
      if (auto e = f.find("extensions"); e != f.end() && e->is_array())
        for (const json& ext : *e)
          if (ext.is_string()) filter.extensions.push_back(ext);
      plan.filters.push_back(std::move(filter));
    }
  }
  return plan;
}

}  // namespace

std::optional<std::string> save_start_folder(const UserFolders& folders, const IsDirectory& is_dir) {
  // Downloads is used only when it is set, non-empty and an existing directory. Home is used
  // whenever it is non-empty, without checking that it exists.
  if (folders.downloads && !folders.downloads->empty() && is_dir(*folders.downloads)) return folders.downloads;
  if (!folders.home.empty()) return folders.home;
  return std::nullopt;
}

SavePlan plan_save(const json& options, const IsDirectory& is_dir, const UserFolders& folders) {
  SavePlan plan = plan_from_options(options, is_dir);
  if (!plan.folder) plan.folder = save_start_folder(folders, is_dir);
  return plan;
}

// Letters become two-case classes and glob metacharacters are bracketed so they match literally,
// so "t?" becomes "*.[tT][?]". A lone "*" is kept as a match-all.
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string out = "*.";
  for (char c : extension) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

static json parse_payload(const bridge::IpcRequest& request) {
  if (request.body.empty()) return json::object();
  // Parsing without exceptions turns invalid JSON into a discarded value, which is not an object,
  // so callers treat it like a payload with no keys.
  return json::parse(request.body.begin(), request.body.end(), nullptr, false);
}

static Result<std::string> message_of(const bridge::IpcRequest& request, std::string_view cmd) {
  json payload = parse_payload(request);
  if (payload.is_object())
    if (auto it = payload.find("message"); it != payload.end() && it->is_string()) return it->get<std::string>();
  return Error{"invalid args `message` for command `" + std::string(cmd) + "`: command " + std::string(cmd) +
               " missing required key message"};
}

bridge::Service make_dialog_service(DialogHost& host, bridge::PathScope& scope, std::string page_script,
                                    IsDirectory is_dir) {
  bridge::Service service{"dialog", {}, std::move(page_script)};

  service.commands["save"] = [&host, &scope, is_dir = std::move(is_dir)](const bridge::IpcRequest& request, bridge::ReplyFn reply) {
    json payload = parse_payload(request);
    // A non-object payload or a missing options key gives empty options; options of any other type
    // yield an empty plan.
    json options = payload.is_object() ? payload.value("options", json::object()) : json::object();
    host.save(plan_save(options, is_dir, host.user_folders()), [&scope, reply = std::move(reply)](std::optional<std::string> path) {
      if (!path) return reply(json(nullptr));
      // Granted before answering, so a write the page sends on receiving the path finds it.
      scope.allow(*path);
      reply(json(*path));
    });
  };

  service.commands["message"] = [&host](const bridge::IpcRequest& request, bridge::ReplyFn reply) {
    auto text = message_of(request, "message");
    if (!text) return reply(text.error());
    host.message(text.value(), [reply = std::move(reply)] { reply(json(nullptr)); });
  };

  service.commands["confirm"] = [&host](const bridge::IpcRequest& request, bridge::ReplyFn reply) {
    auto text = message_of(request, "confirm");
    if (!text) return reply(text.error());
    host.confirm(text.value(), [reply = std::move(reply)](bool yes) { reply(json(yes)); });
  };

  // Offered by the service but granted to no page.
  service.commands["open"] = nullptr;
  service.commands["ask"] = nullptr;
  return service;
}

}  // namespace velmora::services
