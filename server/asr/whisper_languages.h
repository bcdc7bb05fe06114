#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// The languages Whisper models know, by the codes their tokenizer uses (ISO 639-1 where
// there is one; "haw", "yue" and "jw" as Whisper spells them). One list, so the upload
// check and the engine agree.
std::span<const std::string_view> whisper_languages();

// The code a job asking for `requested` runs with: lower-cased and without a region
// ("en-GB" is "en"), when Whisper knows it; empty otherwise.
std::string whisper_language_code(std::string_view requested);

}  // namespace quorvel
