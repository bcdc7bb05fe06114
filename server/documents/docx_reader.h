#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {

struct DocxText {
  bool ok = false;
  std::string error;                    // readable reason when !ok
  std::vector<std::string> paragraphs;  // the body's paragraphs in order, as plain text
};

// Reads the text of an OOXML word-processing document: one entry per paragraph of the
// main body (tables included), runs joined, tabs and breaks as blanks, text marked as
// deleted by tracked changes left out. Never throws for bad input.
DocxText read_docx_paragraphs(const std::filesystem::path& path);

}  // namespace quorvel
