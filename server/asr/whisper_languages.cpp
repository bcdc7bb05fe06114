/*
 * Holds the fixed list of Whisper language codes and maps a requested code onto it. The request is
 * lower-cased, cut at its first '-' or '_', and kept only when it exactly matches an entry.
 */
#include "asr/whisper_languages.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvel {
namespace {

constexpr std::array<std::string_view, 100> kLanguages = {
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl",  "ar", "sv", "it", "id",
    "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no",  "th", "ur", "hr", "bg",
    "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv", "bn", "sr", "az", "sl",  "kn", "et", "mk", "br",
    "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa", "si",  "km", "sn", "yo", "so",
    "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo", "ht",  "ps", "tk", "nn", "mt",
    "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue",
};

}  // namespace

std::span<const std::string_view> whisper_languages() { return kLanguages; }

std::string whisper_language_code(std::string_view requested) {
  std::string code;
  for (char c : requested) {
    if (c == '-' || c == '_') break;
    code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // For example, "PT_br" becomes "pt", which is listed and so returned, while "xx-YY" becomes
  // "xx", which is not listed and so gives an empty string; an empty request also gives an empty
  // string.
  return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end() ? code : std::string();
}

}  // namespace quorvel
