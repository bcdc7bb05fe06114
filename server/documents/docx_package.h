#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "core/result.h"

namespace quorvel::docx {

inline constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// XML 1.0 forbids most control characters even when escaped: they become blanks.
std::string xml_text(std::string_view text);
// An empty document with the standalone UTF-8 declaration every part carries.
pugi::xml_document new_xml();
std::string to_string(const pugi::xml_document& doc);

struct ParagraphStyle {
  const char* id;
  const char* name;
  const char* half_points;
  bool bold = false;
  int before = -1;  // spacing before in twips; below zero leaves it out
  int indent = 0;   // left indent in twips; zero leaves it out
};
// word/styles.xml: Calibri 11 pt by default and the given paragraph styles ("Normal" is the default one).
std::string styles_xml(const std::vector<ParagraphStyle>& styles);

struct PackageParts {
  std::string document;  // word/document.xml
  std::string styles;    // word/styles.xml
  std::string footer;    // word/footer1.xml, related as "rId2"; empty for none
};
// The package's bytes, or why they could not be made.
Result<std::string> pack(const PackageParts& parts);
// Writes the package as write_file_atomically writes a file.
Result<void> write_package(const std::filesystem::path& path, const PackageParts& parts);

}  // namespace quorvel::docx
