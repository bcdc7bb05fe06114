#pragma once
// The file-system service: writes the page's bytes to a path the user chose in the save dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/path_scope.h"
#include "services/task_runner.h"

namespace velmora::services {

struct WriteJob {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// Checks a write_file call: header, encoding, body, scope, in that order.
Result<WriteJob> prepare_write(const bridge::IpcRequest& request, const bridge::PathScope& scope);

// Creates or truncates the file and writes the bytes.
Result<void> write_bytes(const WriteJob& job);

bridge::Service make_fs_service(bridge::PathScope& scope, TaskRunner& workers);

}  // namespace velmora::services
