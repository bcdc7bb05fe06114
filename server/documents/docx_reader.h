#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/result.h"

namespace quorvel {

// How much of a document a reader takes on before refusing it (413).
struct DocxLimits {
  std::size_t xml_bytes = std::size_t{256} << 20;  // of the body's XML, unpacked
  std::size_t paragraphs = std::numeric_limits<std::size_t>::max();
  // Elements of the body's XML: the parsed tree takes some 64 bytes a node, however few
  // bytes of markup make it, and is refused before it is built.
  std::size_t elements = std::numeric_limits<std::size_t>::max();
};

// Reads the text of an OOXML word-processing document: one entry per paragraph of the
// main body (tables included), in order, runs joined, tabs and breaks as blanks, text
// marked as deleted by tracked changes left out. Refuses what is not such a document
// (400) and what is past `limits` (413); never throws for bad input, however deeply
// its XML nests.
Result<std::vector<std::string>> read_docx_paragraphs(const std::filesystem::path& path,
                                                      const DocxLimits& limits = {});

}  // namespace quorvel
