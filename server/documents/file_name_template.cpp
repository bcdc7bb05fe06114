#include "documents/file_name_template.h"

#include <array>
#include <cctype>
#include <string>

#include "core/utf8.h"

namespace quorvel {
namespace {

constexpr std::size_t kMaxStemBytes = 180;

bool all_digits(std::string_view s) {
  for (unsigned char c : s) {
    if (!std::isdigit(c)) return false;
  }
  return !s.empty();
}

// "2024-03-05T14:07:09Z" -> "2024-03-05"; "" when the text is not such a time.
std::string iso_date(std::string_view iso) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return "";
  if (!all_digits(iso.substr(0, 4)) || !all_digits(iso.substr(5, 2)) || !all_digits(iso.substr(8, 2))) return "";
  return std::string(iso.substr(0, 10));
}

// "...T14:07:09..." -> "14-07-09": colons are not allowed in Windows file names.
std::string iso_time(std::string_view iso) {
  if (iso.size() < 19 || (iso[10] != 'T' && iso[10] != ' ') || iso[13] != ':' || iso[16] != ':') return "";
  if (!all_digits(iso.substr(11, 2)) || !all_digits(iso.substr(14, 2)) || !all_digits(iso.substr(17, 2))) return "";
  std::string t(iso.substr(11, 8));
  t[2] = '-';
  t[5] = '-';
  return t;
}

std::string zero_padded(int value, std::size_t width) {
  std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid UTF-8.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  if (n == 2 && c < 0xC2) return 0;  // overlong
  return n;
}

// The bidirectional controls (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069, U+061C):
// in a file name they make "report\u202Efdp.exe" show as "reportexe.pdf".
bool bidi_control(std::string_view c) {
  if (c.size() == 2) return c == "\xD8\x9C";
  if (c.size() != 3 || static_cast<unsigned char>(c[0]) != 0xE2) return false;
  const auto b1 = static_cast<unsigned char>(c[1]), b2 = static_cast<unsigned char>(c[2]);
  if (b1 == 0x80) return b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE);
  return b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9;
}

bool unsafe_ascii(unsigned char c) {
  // Path separators, URL delimiters and what Windows forbids in a file name.
  static constexpr std::string_view bad = "/\\?#%:*\"<>|";
  return c < 0x20 || c == 0x7F || bad.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_length(name, i);
    if (n == 0) {
      out.push_back('_');
      ++i;
      continue;
    }
    if (n == 1 && unsafe_ascii(static_cast<unsigned char>(name[i]))) {
      out.push_back('_');
    } else if (bidi_control(name.substr(i, n))) {
      // Dropped, not replaced: they are invisible, and the name reads as it did without them.
    } else {
      out.append(name.substr(i, n));
    }
    i += n;
  }
  // Leading dots hide a file; trailing dots and blanks are dropped by Windows.
  const auto trim = [](std::string& s) {
    const auto first = s.find_first_not_of(". ");
    if (first == std::string::npos) {
      s.clear();
      return;
    }
    s.erase(0, first);
    s.erase(s.find_last_not_of(". ") + 1);
  };
  trim(out);
  // A run of dots could climb out of a folder; a single dot is an ordinary character.
  std::string collapsed;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '.' && i + 1 < out.size() && out[i + 1] == '.') {
      while (i + 1 < out.size() && out[i + 1] == '.') ++i;
      collapsed.push_back('_');
    } else {
      collapsed.push_back(out[i]);
    }
  }
  if (collapsed.size() > kMaxStemBytes) {
    collapsed.resize(utf8_cut(collapsed, kMaxStemBytes));
    trim(collapsed);
  }
  return collapsed;
}

std::string original_stem(std::string_view original_name) {
  const auto sep = original_name.find_last_of("/\\");
  if (sep != std::string_view::npos) original_name.remove_prefix(sep + 1);
  const auto dot = original_name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) original_name = original_name.substr(0, dot);
  return std::string(original_name);
}

std::string expand_file_name(std::string_view name_template, const FileNameFields& fields, std::string_view extension) {
  const std::string stem = original_stem(fields.original);
  const std::array<std::pair<std::string_view, std::string>, 7> variables{{
      {"{original}", stem},
      {"{date}", iso_date(fields.created_at_iso)},
      {"{time}", iso_time(fields.created_at_iso)},
      {"{seq:03d}", zero_padded(fields.sequence, 3)},
      {"{model}", fields.model},
      {"{speakers}", std::to_string(fields.speaker_count)},
      {"{job_id}", fields.job_id},
  }};
  std::string expanded;
  if (name_template.find_first_not_of(" \t") == std::string_view::npos) name_template = "{original}";
  for (std::size_t i = 0; i < name_template.size();) {
    bool replaced = false;
    if (name_template[i] == '{') {
      for (const auto& [key, value] : variables) {
        if (name_template.substr(i, key.size()) == key) {
          expanded += value;  // inserted as data: braces inside a value are not expanded again
          i += key.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) expanded.push_back(name_template[i++]);
  }
  std::string name = sanitize_file_name(expanded);
  if (name.empty()) name = sanitize_file_name(stem);
  if (name.empty()) name = "transcript";
  const std::string ext = sanitize_file_name(extension);
  if (!ext.empty()) name += "." + ext;
  return name;
}

}  // namespace quorvel
