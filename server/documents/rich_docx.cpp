#include <memory>
#include <sstream>
#include <system_error>

#include <pugixml.hpp>
#include <zip.h>

#include "documents/rich_document.h"
#include "documents/writers.h"

namespace quorvel {
namespace {

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// XML 1.0 forbids most control characters even when escaped.
std::string xml_text(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t') out.push_back(' ');
    else if (c != 0x7F) out.push_back(ch);
  }
  return out;
}

pugi::xml_document new_xml() {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  return doc;
}

std::string to_string(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

const char* style_of(BlockKind kind) {
  switch (kind) {
    case BlockKind::Title: return "Title";
    case BlockKind::Subtitle: return "Subtitle";
    case BlockKind::Heading: return "Heading1";
    case BlockKind::Paragraph: return nullptr;
    case BlockKind::Indented: return "Indented";
    case BlockKind::Note: return "Note";
  }
  return nullptr;
}

std::string document_xml(const RichDocument& doc) {
  auto xml = new_xml();
  auto root = xml.append_child("w:document");
  root.append_attribute("xmlns:w") = kWordNs;
  root.append_attribute("xmlns:r") = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto body = root.append_child("w:body");
  for (const auto& b : doc.blocks) {
    auto p = body.append_child("w:p");
    if (const char* style = style_of(b.kind))
      p.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") = style;
    for (const auto& span : b.spans) {
      auto run = p.append_child("w:r");
      if (span.bold) run.append_child("w:rPr").append_child("w:b");
      auto t = run.append_child("w:t");
      const std::string clean = xml_text(span.text);
      // Word drops a run's outer blanks unless told to keep them.
      t.append_attribute("xml:space") = "preserve";
      t.text().set(clean.c_str());
    }
  }
  auto sect = body.append_child("w:sectPr");
  auto footer = sect.append_child("w:footerReference");
  footer.append_attribute("w:type") = "default";
  footer.append_attribute("r:id") = "rId2";
  auto size = sect.append_child("w:pgSz");
  size.append_attribute("w:w") = "11906";
  size.append_attribute("w:h") = "16838";
  auto margins = sect.append_child("w:pgMar");
  for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) margins.append_attribute(side) = "1440";
  margins.append_attribute("w:header") = "708";
  margins.append_attribute("w:footer") = "708";
  margins.append_attribute("w:gutter") = "0";
  return to_string(xml);
}

// A centred "Page N" with the page number as a field, so every reader numbers the pages.
std::string footer_xml() {
  auto xml = new_xml();
  auto ftr = xml.append_child("w:ftr");
  ftr.append_attribute("xmlns:w") = kWordNs;
  auto p = ftr.append_child("w:p");
  p.append_child("w:pPr").append_child("w:jc").append_attribute("w:val") = "center";
  auto text = p.append_child("w:r").append_child("w:t");
  text.append_attribute("xml:space") = "preserve";
  text.text().set("Page ");
  p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "begin";
  auto instr = p.append_child("w:r").append_child("w:instrText");
  instr.append_attribute("xml:space") = "preserve";
  instr.text().set(" PAGE ");
  p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "separate";
  p.append_child("w:r").append_child("w:t").text().set("1");
  p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "end";
  return to_string(xml);
}

std::string styles_xml() {
  auto xml = new_xml();
  auto styles = xml.append_child("w:styles");
  styles.append_attribute("xmlns:w") = kWordNs;
  auto defaults = styles.append_child("w:docDefaults").append_child("w:rPrDefault").append_child("w:rPr");
  auto fonts = defaults.append_child("w:rFonts");
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) fonts.append_attribute(a) = "Calibri";
  defaults.append_child("w:sz").append_attribute("w:val") = "22";
  auto add_style = [&](const char* id, const char* name, const char* half_points, bool bold, int before, int indent) {
    auto s = styles.append_child("w:style");
    s.append_attribute("w:type") = "paragraph";
    s.append_attribute("w:styleId") = id;
    s.append_child("w:name").append_attribute("w:val") = name;
    if (std::string_view(id) == "Normal") {
      s.append_attribute("w:default") = "1";
    } else {
      s.append_child("w:basedOn").append_attribute("w:val") = "Normal";
      s.append_child("w:next").append_attribute("w:val") = "Normal";
    }
    auto ppr = s.append_child("w:pPr");
    auto spacing = ppr.append_child("w:spacing");
    spacing.append_attribute("w:before") = std::to_string(before).c_str();
    spacing.append_attribute("w:after") = "120";
    if (indent) ppr.append_child("w:ind").append_attribute("w:left") = std::to_string(indent).c_str();
    auto rpr = s.append_child("w:rPr");
    if (bold) rpr.append_child("w:b");
    rpr.append_child("w:sz").append_attribute("w:val") = half_points;
  };
  add_style("Normal", "Normal", "22", false, 0, 0);
  add_style("Title", "Title", "36", true, 0, 0);
  add_style("Subtitle", "Subtitle", "22", false, 0, 0);
  add_style("Heading1", "heading 1", "28", true, 240, 0);
  add_style("Indented", "Indented", "22", false, 0, 567);
  add_style("Note", "Note", "20", false, 0, 0);
  return to_string(xml);
}

const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"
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
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer" Target="footer1.xml"/>)"
    R"(</Relationships>)";

struct ZipDiscarder {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

std::string write_rich_docx(const std::filesystem::path& path, const RichDocument& doc) {
  const std::vector<std::pair<const char*, std::string>> parts{
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kPackageRels},
      {"word/document.xml", document_xml(doc)},
      {"word/styles.xml", styles_xml()},
      {"word/footer1.xml", footer_xml()},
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
