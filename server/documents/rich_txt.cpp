/*
 * Renders a RichDocument as plain text, one line per block. Titles are underlined with "=",
 * headings are set off by a blank line and underlined with "-", indented blocks start with four
 * blanks, and notes start with "Note: ". Bold is dropped.
 */
#include "documents/rich_document.h"

namespace quorvel {
namespace {

std::string plain(const Block& b) {
  std::string s;
  for (const auto& span : b.spans) s += span.text;
  return s;
}

// Characters, not bytes, so an underline under a non-Latin heading has its length.
std::size_t code_points(const std::string& s) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is two bytes but counts
  // as one.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string write_rich_txt(const RichDocument& doc) {
  std::string out;
  for (const auto& b : doc.blocks) {
    const std::string text = plain(b);
    switch (b.kind) {
      case BlockKind::Title: out += text + "\n" + std::string(code_points(text), '=') + "\n"; break;
      case BlockKind::Subtitle: out += text + "\n"; break;
      case BlockKind::Heading: out += "\n" + text + "\n" + std::string(code_points(text), '-') + "\n"; break;
      case BlockKind::Paragraph: out += text + "\n"; break;
      case BlockKind::Indented: out += "    " + text + "\n"; break;
      case BlockKind::Note: out += "Note: " + text + "\n"; break;
    }
  }
  return out;
}

}  // namespace quorvel
