/*
 * Handles the page's write_file command. prepare_write checks the path header and the body on the
 * calling thread, write_bytes then runs on a worker, and the worker's reply carries either null or
 * the error. Every other file command is registered with no handler. scope and workers are
 * captured by reference and must outlive the service.
 */
#include "services/fs_service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

namespace velmora::services {

using nlohmann::json;

// A non-JSON body is used as raw bytes. A JSON body must be an array of integers from 0 to 255, so
// [104,105] gives the two bytes of "hi"; negative numbers, fractions or values over 255 fail.
static Result<std::vector<std::uint8_t>> body_bytes(const bridge::IpcRequest& request) {
  if (!request.body_is_json()) return request.body;
  // A list of byte values is accepted too.
  json list = json::parse(request.body.begin(), request.body.end(), nullptr, false);
  if (!list.is_array()) return Error{"unexpected invoke body"};
  std::vector<std::uint8_t> out;
  out.reserve(list.size());
  for (const json& v : list) {
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) return Error{"unexpected invoke body"};
    out.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
  }
  return out;
}

// The checks run in order: header present, percent-decoded (so "%2Ftmp%2Fa" becomes "/tmp/a"),
// valid UTF-8, body decodable, and only then the scope test on the decoded path.
Result<WriteJob> prepare_write(const bridge::IpcRequest& request, const bridge::PathScope& scope) {
  const std::string* header = request.header("path");
  if (!header) return Error{"missing file path"};
  std::string path = bridge::percent_decode(*header);
  if (!bridge::is_valid_utf8(path)) return Error{"path is not a valid UTF-8"};
  // The "options" header carries nothing this write honours; whatever it holds counts as none.
  auto bytes = body_bytes(request);
  if (!bytes) return bytes.error();
  if (!scope.allows(path)) return Error{"forbidden path: " + path};
  return WriteJob{std::move(path), std::move(bytes.value())};
}

// "wb" creates or truncates the file, so an empty job leaves an empty file. The write, flush and
// close are each checked and reported with errno's text and number.
Result<void> write_bytes(const WriteJob& job) {
  auto fail = [&](int err) {
    return Error{"failed to write bytes to file at path: " + job.path + " with error: " + std::strerror(err) +
                 " (os error " + std::to_string(err) + ")"};
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(job.path.c_str(), "wb"), &std::fclose);
  if (!file) return fail(errno);
  if (!job.bytes.empty() && std::fwrite(job.bytes.data(), 1, job.bytes.size(), file.get()) != job.bytes.size())
    return fail(errno);
  if (std::fflush(file.get()) != 0) return fail(errno);
  // The file is released before fclose so a close failure can be reported and the deleter does not
  // close it a second time.
  std::FILE* f = file.release();
  if (std::fclose(f) != 0) return fail(errno);
  return {};
}

bridge::Service make_fs_service(bridge::PathScope& scope, TaskRunner& workers) {
  bridge::Service service{"fs", {}, {}};
  service.commands["write_file"] = [&scope, &workers](const bridge::IpcRequest& request, bridge::ReplyFn reply) {
    auto job = prepare_write(request, scope);
    if (!job) return reply(job.error());
    // The shared_ptr keeps the job alive until the posted task runs on a worker.
    auto shared = std::make_shared<WriteJob>(std::move(job.value()));
    workers.post([shared, reply = std::move(reply)] {
      auto written = write_bytes(*shared);
      if (!written) return reply(written.error());
      reply(json(nullptr));
    });
  };
  // The rest of the file commands exist; the page is granted none of them.
  for (const char* name :
       {"read_file", "read_text_file", "write_text_file", "read_dir", "mkdir", "remove", "rename", "copy_file",
        "exists",    "stat",           "lstat",           "truncate", "open",  "close",  "read",   "write",
        "seek",      "create",         "watch",           "unwatch",  "size"})
    service.commands[name] = nullptr;
  return service;
}

}  // namespace velmora::services
