/*
 * Builds the Word document for a transcript. document_xml lays out a title, subtitle lines and one
 * paragraph per speaker line. package_of pairs that part with the three paragraph styles it names.
 * docx_bytes and write_docx hand the result to the package code, which gives back bytes or writes
 * a file.
 */
#include "documents/docx_package.h"
#include "documents/writers.h"

namespace quorvel {
namespace {

using namespace docx;

// Each run holds one stretch of text, with bold set as a run property. The text goes through
// xml_text first, so that control characters cannot make the XML invalid.
void add_run(pugi::xml_node paragraph, std::string_view text, bool bold) {
  auto run = paragraph.append_child("w:r");
  if (bold) run.append_child("w:rPr").append_child("w:b");
  auto t = run.append_child("w:t");
  const std::string clean = xml_text(text);
  // Word drops leading and trailing blanks of a run unless told to keep them.
  if (!clean.empty() &&
      (clean.front() == ' ' || clean.back() == ' ' || clean.front() == '\t' || clean.back() == '\t')) {
    t.append_attribute("xml:space") = "preserve";
  }
  t.text().set(clean.c_str());
}

pugi::xml_node add_paragraph(pugi::xml_node body, const char* style) {
  auto p = body.append_child("w:p");
  if (style) p.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") = style;
  return p;
}

std::string document_xml(const DocxContent& content) {
  auto doc = new_xml();
  auto root = doc.append_child("w:document");
  root.append_attribute("xmlns:w") = kWordNs;
  auto body = root.append_child("w:body");
  if (!content.title.empty()) add_run(add_paragraph(body, "Title"), content.title, false);
  for (const auto& line : content.header_lines) add_run(add_paragraph(body, "Subtitle"), line, false);
  for (const auto& line : content.lines) {
    auto p = add_paragraph(body, nullptr);
    const auto it = content.names.find(line.speaker);
    // A speaker with no entry in names, or an empty entry, shows under its own id: with names
    // {"SPEAKER_00": "Chair"}, a line from SPEAKER_00 shows as Chair and one from SPEAKER_01 as
    // SPEAKER_01.
    const std::string& speaker = it != content.names.end() && !it->second.empty() ? it->second : line.speaker;
    // With speaker_tags, each paragraph is a bold "[Chair] " followed by the text, with no time.
    if (content.speaker_tags) {
      add_run(p, "[" + speaker + "] ", true);
      add_run(p, line.text, false);
      continue;
    }
    // The same "[HH:MM:SS] Speaker: text" shape as the text export, so an edited copy reads back.
    add_run(p, "[" + format_clock(line.start) + "] " + (speaker.empty() ? "" : speaker + ": "), true);
    add_run(p, line.text, false);
  }
  // The section properties close the body and fix the page size and margins.
  auto sect = body.append_child("w:sectPr");
  auto size = sect.append_child("w:pgSz");
  size.append_attribute("w:w") = "11906";
  size.append_attribute("w:h") = "16838";
  auto margins = sect.append_child("w:pgMar");
  for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) margins.append_attribute(side) = "1440";
  return to_string(doc);
}

docx::PackageParts package_of(const DocxContent& content) {
  return {document_xml(content), docx::styles_xml({
                                     {"Normal", "Normal", "22"},
                                     {"Title", "Title", "36", true},
                                     {"Subtitle", "Subtitle", "22"},
                                 })};
}

}  // namespace

Result<std::string> docx_bytes(const DocxContent& content) { return docx::pack(package_of(content)); }

std::string write_docx(const std::filesystem::path& path, const DocxContent& content) {
  const auto written = docx::write_package(path, package_of(content));
  return written ? std::string() : written.error().detail;
}

}  // namespace quorvel
