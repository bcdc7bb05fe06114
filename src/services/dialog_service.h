#pragma once
// The dialog service: the save dialog, the message box and the confirmation box.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/path_scope.h"
#include "services/dialog_host.h"

namespace velmora::services {

using IsDirectory = std::function<bool(const std::string&)>;
bool is_existing_directory(const std::string& path);

// Where a save dialog opens when the page names no folder: the Downloads folder when it
// exists, else home; never the folder the shell happened to be started from.
std::optional<std::string> save_start_folder(const UserFolders& folders, const IsDirectory& is_dir);

// How the page's defaultPath and filters open the save dialog; without a folder in
// defaultPath it opens in save_start_folder.
SavePlan plan_save(const nlohmann::json& options, const IsDirectory& is_dir, const UserFolders& folders = {});

// A case-insensitive glob for one extension ("csv" -> "*.[cC][sS][vV]").
std::string extension_pattern(std::string_view extension);

bridge::Service make_dialog_service(DialogHost& host, bridge::PathScope& scope, std::string page_script,
                                    IsDirectory is_dir = is_existing_directory);

}  // namespace velmora::services
