#pragma once
// Reading request bodies and their fields, the same way in every handler.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "http/message.h"

namespace quorvel {

// The body as a JSON object; anything else is a 400 with `detail`.
Result<nlohmann::json> json_body(const http::Request& req, std::string_view detail = "The body must be a JSON object");

// The key's value when it is text; nothing when it is missing or of another kind.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key);

// Without leading and trailing white space.
std::string trimmed(std::string_view text);

// Length as the client counts it: UTF-16 code units.
std::size_t utf16_length(std::string_view text);

// A name a person typed: trimmed, not empty, at most `max_length` characters.
Result<std::string> checked_name(std::string_view raw, std::size_t max_length = 100);

}  // namespace quorvel
