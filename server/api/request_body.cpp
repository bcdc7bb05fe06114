#include "api/request_body.h"

#include <algorithm>
#include <cctype>

namespace quorvel {

Result<nlohmann::json> json_body(const http::Request& req, std::string_view detail) {
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return bad_request(std::string(detail));
  return j;
}

std::optional<std::string> text_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string trimmed(std::string_view s) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto b = std::find_if_not(s.begin(), s.end(), space);
  auto e = std::find_if_not(s.rbegin(), std::string_view::reverse_iterator(b), space).base();
  return std::string(b, e);
}

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) n += (c >= 0xF0) ? 2 : 1;
  }
  return n;
}

Result<std::string> checked_name(std::string_view raw, std::size_t max_length) {
  std::string name = trimmed(raw);
  if (name.empty()) return bad_request("The name is empty");
  if (utf16_length(name) > max_length)
    return bad_request("Name must be " + std::to_string(max_length) + " characters or less");
  return name;
}

}  // namespace quorvel
