/*
 * Makes file-name-friendly text from UTF-8. Both functions step through the text one character at
 * a time with next_character, under a C.UTF-8 thread locale that Utf8Locale sets and later
 * restores. ascii_transliteration keeps ASCII bytes, transliterates other characters through iconv
 * and writes '_' where it cannot. letter_slug keeps letters and digits, joins runs of them with
 * one separator, and stops at a byte limit.
 */
#include "core/file_name_text.h"

#include <iconv.h>
#include <locale.h>

#include <cctype>
#include <climits>
#include <cwchar>
#include <cwctype>

namespace quorvel {
namespace {

// Character classes and transliteration come from the locale; the server runs in "C", so
// these routines switch the calling thread to the built-in UTF-8 locale while they work.
class Utf8Locale {
 public:
  Utf8Locale() {
    // Created once and shared by all threads. If it cannot be made, nothing is switched, and every
    // non-ASCII byte is then treated as invalid.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    // uselocale returns the thread's previous locale, which the destructor puts back.
    if (utf8 != nullptr) previous_ = uselocale(utf8);
  }
  ~Utf8Locale() {
    if (previous_ != nullptr) uselocale(previous_);
  }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  bool active() const { return previous_ != nullptr; }

 private:
  locale_t previous_ = nullptr;
};

// One character of `text` from `at`: its length in bytes (1 for a byte that starts no valid
// sequence) and, when valid, its wide value.
struct Character {
  std::size_t length;
  bool valid;
  wchar_t value;
};

Character next_character(std::string_view text, std::size_t at, bool utf8) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // ASCII needs no locale, and its wide value is the byte itself.
  if (byte < 0x80) return {1, true, static_cast<wchar_t>(byte)};
  if (!utf8) return {1, false, 0};
  std::mbstate_t state{};
  wchar_t value = 0;
  const std::size_t n = std::mbrtowc(&value, text.data() + at, text.size() - at, &state);
  // mbrtowc's error values, (size_t)-1 and -2, exceed any remaining length. So a bad or cut-off
  // sequence, such as a lone 0xC3 at the end, becomes one invalid byte.
  if (n == 0 || n > text.size() - at) return {1, false, 0};
  return {n, true, value};
}

std::string transliterated(iconv_t converter, std::string_view character) {
  // Resets the converter's state so each character is converted on its own.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* in = const_cast<char*>(character.data());
  std::size_t in_left = character.size();
  char* put = out;
  std::size_t out_left = sizeof out;
  // A failure, including a result longer than 16 bytes, gives "_".
  if (iconv(converter, &in, &in_left, &put, &out_left) == static_cast<std::size_t>(-1)) return "_";
  std::string ascii(out, put);
  // The library writes '?' for what it cannot transliterate.
  if (ascii.empty() || ascii.find('?') != std::string::npos) return "_";
  return ascii;
}

}  // namespace

std::string ascii_transliteration(std::string_view utf8) {
  Utf8Locale locale;
  const iconv_t converter = iconv_open("ASCII//TRANSLIT", "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's documented failure value.
  const auto failed = reinterpret_cast<iconv_t>(-1);
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Character c = next_character(utf8, i, locale.active());
    if (c.length == 1 && c.valid) {
      out += utf8[i];
    } else if (!c.valid || converter == failed) {
      out += '_';
    } else {
      out += transliterated(converter, utf8.substr(i, c.length));
    }
    i += c.length;
  }
  if (converter != failed) iconv_close(converter);
  return out;
}

std::string letter_slug(std::string_view text, char separator, bool lower, std::size_t max_bytes,
                        std::string_view kept) {
  Utf8Locale locale;
  std::string out;
  bool pending = false;
  for (std::size_t i = 0; i < text.size();) {
    const Character c = next_character(text, i, locale.active());
    // For ASCII, a letter or digit is kept, as is any character listed in `kept`; a NUL byte is
    // never counted as kept.
    const bool keep =
        c.valid && (c.length == 1 ? std::isalnum(static_cast<unsigned char>(c.value)) != 0 ||
                                        (c.value != 0 && kept.find(static_cast<char>(c.value)) != std::string_view::npos)
                                  : std::iswalnum(static_cast<std::wint_t>(c.value)) != 0);
    if (!keep) {
      // A separator is only pending after some output and only written before a kept piece. So
      // leading and trailing runs vanish, and each inner run becomes one separator: "  Hello,
      // World!" with '-' and lower gives "hello-world".
      pending = !out.empty();
      i += c.length;
      continue;
    }
    std::string piece;
    if (c.length == 1) {
      piece = lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c.value))) : text[i];
    } else if (lower) {
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c.value))), &state);
      // If the lower-case form cannot be encoded, the original bytes are kept.
      piece = n == static_cast<std::size_t>(-1) ? std::string(text.substr(i, c.length)) : std::string(bytes, n);
    } else {
      piece = text.substr(i, c.length);
    }
    // Stops before a piece that would pass max_bytes, so no character is ever cut. With a limit of
    // 5, "abc def" gives "abc", because "abc-def" would be 7 bytes.
    if (out.size() + (pending ? 1 : 0) + piece.size() > max_bytes) break;
    if (pending) out += separator;
    pending = false;
    out += piece;
    i += c.length;
  }
  return out;
}

}  // namespace quorvel
