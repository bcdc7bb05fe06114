/*
 * Compares two names a character at a time, taking each pair of digit runs as whole numbers and
 * other characters folded to lower case.
 */
#include "editorial/natural_sort.h"

#include <cctype>

namespace quorvel::editorial {
namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      // Compare by value without converting: skip leading zeros, then length, then digits.
      std::size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      // At least one digit is kept, so "007" and "7" both reduce to "7" and go on as equal.
      if (ie - is != je - js) return ie - is < je - js;
      for (std::size_t k = 0; k < ie - is; ++k)
        if (a[is + k] != b[js + k]) return a[is + k] < b[js + k];
      i = ie;
      j = je;
      continue;
    }
    const char ca = fold(a[i]), cb = fold(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  // A shorter rest sorts first: "a" comes before "ab".
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Equal so far, as "File7" and "file007" are: the raw bytes decide, and 'F' comes before 'f'.
  return a < b;
}

}  // namespace quorvel::editorial
