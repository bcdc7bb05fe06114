#pragma once
// A format-neutral document of headings and paragraphs, written as TXT, DOCX or PDF.

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace quorvel {

struct Span {
  std::string text;
  bool bold = false;
};

enum class BlockKind { Title, Subtitle, Heading, Paragraph, Indented, Note };

struct Block {
  BlockKind kind = BlockKind::Paragraph;
  std::vector<Span> spans;
};

struct RichDocument {
  std::vector<Block> blocks;
};

// Plain UTF-8 text, "\n" line ends; headings underlined, indented blocks indented.
std::string write_rich_txt(const RichDocument& doc);
// Each writer refuses with the reason it could not write; a reader never sees half a file.
Result<void> write_rich_docx(const std::filesystem::path& path, const RichDocument& doc);
// A4 pages, wrapped paragraphs, a page number in every footer.
Result<void> write_rich_pdf(const std::filesystem::path& path, const RichDocument& doc);

}  // namespace quorvel
