#include <memory>
#include <sstream>
#include <system_error>

#include <pugixml.hpp>
#include <zip.h>

#include "documents/writers.h"

namespace quorvel {
namespace {

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// XML 1.0 forbids most control characters even when escaped; drop them.
std::string xml_text(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t') {
      out.push_back(' ');
    } else if (c != 0x7F) {
      out.push_back(ch);
    }
  }
  return out;
}

std::string to_string(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

void add_run(pugi::xml_node paragraph, std::string_view text, bool bold) {
  auto run = paragraph.append_child("w:r");
  if (bold) run.append_child("w:rPr").append_child("w:b");
  auto t = run.append_child("w:t");
  const std::string clean = xml_text(text);
  // Word drops leading and trailing blanks of a run unless told to keep them.
  if (!clean.empty() && (clean.front() == ' ' || clean.back() == ' ' || clean.front() == '\t' || clean.back() == '\t')) {
    t.append_attribute("xml:space") = "preserve";
  }
  t.text().set(clean.c_str());
}

pugi::xml_node add_paragraph(pugi::xml_node body, const char* style) {
  auto p = body.append_child("w:p");
  if (style) p.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") = style;
  return p;
}

pugi::xml_document new_xml() {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  return doc;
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
    const std::string& speaker = it != content.names.end() && !it->second.empty() ? it->second : line.speaker;
    if (content.speaker_tags) {
      add_run(p, "[" + speaker + "] ", true);
      add_run(p, line.text, false);
      continue;
    }
    // The same "[HH:MM:SS] Speaker: text" shape as the text export, so an edited copy reads back.
    add_run(p, "[" + format_clock(line.start) + "] " + (speaker.empty() ? "" : speaker + ": "), true);
    add_run(p, line.text, false);
  }
  auto sect = body.append_child("w:sectPr");
  auto size = sect.append_child("w:pgSz");
  size.append_attribute("w:w") = "11906";
  size.append_attribute("w:h") = "16838";
  auto margins = sect.append_child("w:pgMar");
  for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) margins.append_attribute(side) = "1440";
  return to_string(doc);
}

std::string styles_xml() {
  auto doc = new_xml();
  auto styles = doc.append_child("w:styles");
  styles.append_attribute("xmlns:w") = kWordNs;
  auto defaults = styles.append_child("w:docDefaults").append_child("w:rPrDefault").append_child("w:rPr");
  auto fonts = defaults.append_child("w:rFonts");
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) fonts.append_attribute(a) = "Calibri";
  defaults.append_child("w:sz").append_attribute("w:val") = "22";
  auto add_style = [&](const char* id, const char* name, const char* half_points, bool bold) {
    auto s = styles.append_child("w:style");
    s.append_attribute("w:type") = "paragraph";
    s.append_attribute("w:styleId") = id;
    s.append_child("w:name").append_attribute("w:val") = name;
    if (std::string_view(id) != "Normal") {
      s.append_child("w:basedOn").append_attribute("w:val") = "Normal";
      s.append_child("w:next").append_attribute("w:val") = "Normal";
    } else {
      s.append_attribute("w:default") = "1";
    }
    auto ppr = s.append_child("w:pPr").append_child("w:spacing");
    ppr.append_attribute("w:after") = "120";
    auto rpr = s.append_child("w:rPr");
    if (bold) rpr.append_child("w:b");
    rpr.append_child("w:sz").append_attribute("w:val") = half_points;
  };
  add_style("Normal", "Normal", "22", false);
  add_style("Title", "Title", "36", true);
  add_style("Subtitle", "Subtitle", "22", false);
  return to_string(doc);
}

const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

const char* kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

const char* kDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

struct ZipDiscarder {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

std::string write_docx(const std::filesystem::path& path, const DocxContent& content) {
  const std::vector<std::pair<const char*, std::string>> parts{
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kPackageRels},
      {"word/document.xml", document_xml(content)},
      {"word/styles.xml", styles_xml()},
      {"word/_rels/document.xml.rels", kDocumentRels},
  };
  std::filesystem::path tmp = path;
  tmp += ".part";
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  int err = 0;
  std::unique_ptr<zip_t, ZipDiscarder> archive(zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err));
  if (!archive) return "cannot create " + path.filename().string();
  for (const auto& [name, data] : parts) {
    // The buffers outlive zip_close below, so libzip may read them lazily.
    zip_source_t* src = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    if (!src) return "cannot add " + std::string(name) + " to the document";
    if (zip_file_add(archive.get(), name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(src);
      return "cannot add " + std::string(name) + " to the document";
    }
  }
  if (zip_close(archive.get()) < 0) {
    const std::string reason = zip_strerror(archive.get());
    std::filesystem::remove(tmp, ec);
    return "cannot write " + path.filename().string() + ": " + reason;
  }
  archive.release();  // zip_close freed it
  return move_into_place(tmp, path);
}

}  // namespace quorvel
