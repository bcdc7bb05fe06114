/*
 * Helpers for reading a bridge call. They look up headers, turn a command result into an HTTP
 * reply, validate UTF-8 strictly, and sort request URIs of the shell's origin into IPC calls,
 * dropped-file reads and other reserved paths.
 */
#include "bridge/ipc.h"

#include <algorithm>
#include <cctype>

namespace velmora::bridge {

const std::string* IpcRequest::header(std::string_view name) const {
  // This is an exact key lookup, and stored names are lower case, so callers must ask in lower
  // case.
  auto it = headers.find(std::string(name));
  return it == headers.end() ? nullptr : &it->second;
}

bool IpcRequest::body_is_json() const {
  const std::string* type = header("content-type");
  // This is a prefix match, so "application/json; charset=utf-8" counts as JSON.
  return type && type->rfind("application/json", 0) == 0;
}

HttpReply to_http(const CommandResult& result) {
  if (result.ok()) return {200, "application/json", result.value().dump()};
  return {400, "text/plain; charset=utf-8", result.error().message};
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte fixes how many continuation bytes follow and supplies the top bits. For "é",
    // the bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else
      return false;
    // The last continuation byte sits at i + n, which must lie inside the string.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp > 0x10FFFF)
      return false;
    i += n + 1;
  }
  return true;
}

ShellTarget classify(std::string_view uri) {
  std::string_view path = uri;
  if (path.substr(0, kOrigin.size()) == kOrigin)
    path.remove_prefix(kOrigin.size());
  else
    return {};
  // The query and fragment are cut before matching. Only the IPC argument is percent-decoded:
  // "plugin%3Afs%7Cwrite_file" becomes "plugin:fs|write_file", while a drop number is taken as
  // written.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.substr(0, kShellPrefix.size()) != kShellPrefix) return {};
  if (path.substr(0, kIpcPrefix.size()) == kIpcPrefix)
    return {ShellPath::ipc, percent_decode(path.substr(kIpcPrefix.size()))};
  if (path.substr(0, kDropPrefix.size()) == kDropPrefix)
    return {ShellPath::drop, std::string(path.substr(kDropPrefix.size()))};
  return {ShellPath::unknown, {}};
}

}  // namespace velmora::bridge
