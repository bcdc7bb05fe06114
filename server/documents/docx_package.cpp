/*
 * Assembles the parts of a .docx package. pugixml helpers build the document and style parts,
 * while content_types and relationships write the fixed package XML as plain strings. pack zips
 * all of them with libzip into a memory buffer and reads the bytes back. write_package hands those
 * bytes to write_file_atomically, so a document lands on disk the same way as any other file. The
 * footer is optional: when PackageParts.footer is empty, neither the part nor its content-type
 * override nor its relationship is written.
 */
#include "documents/docx_package.h"

#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

#include <zip.h>

#include "documents/writers.h"

namespace quorvel::docx {

std::string xml_text(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Newline, carriage return and the other C0 controls except tab become a blank, so "a\nb"
    // gives "a b"; DEL is dropped outright.
    if (c < 0x20 && c != '\t') {
      out.push_back(' ');
    } else if (c != 0x7F) {
      out.push_back(ch);
    }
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
  // An empty indent and the raw format write the tree with no whitespace added between nodes.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

std::string styles_xml(const std::vector<ParagraphStyle>& list) {
  auto doc = new_xml();
  auto styles = doc.append_child("w:styles");
  styles.append_attribute("xmlns:w") = kWordNs;
  auto defaults = styles.append_child("w:docDefaults").append_child("w:rPrDefault").append_child("w:rPr");
  auto fonts = defaults.append_child("w:rFonts");
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) fonts.append_attribute(a) = "Calibri";
  defaults.append_child("w:sz").append_attribute("w:val") = "22";
  for (const auto& style : list) {
    auto s = styles.append_child("w:style");
    s.append_attribute("w:type") = "paragraph";
    s.append_attribute("w:styleId") = style.id;
    s.append_child("w:name").append_attribute("w:val") = style.name;
    // Only the style with id Normal is marked the default. Every other style inherits from it and
    // returns to it for the following paragraph.
    if (std::string_view(style.id) == "Normal") {
      s.append_attribute("w:default") = "1";
    } else {
      s.append_child("w:basedOn").append_attribute("w:val") = "Normal";
      s.append_child("w:next").append_attribute("w:val") = "Normal";
    }
    auto ppr = s.append_child("w:pPr");
    auto spacing = ppr.append_child("w:spacing");
    // Spacing after is always 120 twips, while spacing before and the left indent appear only when
    // set. So ParagraphStyle{"Title","Title","36",true} writes w:after alone and no w:ind.
    if (style.before >= 0) spacing.append_attribute("w:before") = std::to_string(style.before).c_str();
    spacing.append_attribute("w:after") = "120";
    if (style.indent) ppr.append_child("w:ind").append_attribute("w:left") = std::to_string(style.indent).c_str();
    auto rpr = s.append_child("w:rPr");
    if (style.bold) rpr.append_child("w:b");
    rpr.append_child("w:sz").append_attribute("w:val") = style.half_points;
  }
  return to_string(doc);
}

namespace {

constexpr const char* kXmlDecl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kMainTypes = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

std::string content_types(bool footer) {
  std::string out = kXmlDecl;
  out += R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)";
  out += R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
  out += R"(<Default Extension="xml" ContentType="application/xml"/>)";
  auto override_part = [&](const char* part, const char* type) {
    out += std::string(R"(<Override PartName=")") + part + R"(" ContentType=")" + kMainTypes + type + R"("/>)";
  };
  override_part("/word/document.xml", "document.main+xml");
  override_part("/word/styles.xml", "styles+xml");
  if (footer) override_part("/word/footer1.xml", "footer+xml");
  out += "</Types>";
  return out;
}

// Ids are numbered rId1, rId2 and so on in list order, so the footer, listed after styles, is rId2
// as PackageParts promises.
std::string relationships(const std::vector<std::pair<const char*, const char*>>& type_targets) {
  std::string out = kXmlDecl;
  out += std::string("<Relationships xmlns=\"") + kRelsNs + "\">";
  int id = 0;
  for (const auto& [type, target] : type_targets) {
    out += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + kRelTypes + type + "\" Target=\"" + target +
           "\"/>";
  }
  out += "</Relationships>";
  return out;
}

struct ZipDiscarder {
  void operator()(zip_t* z) const { zip_discard(z); }
};

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

// The whole source's bytes, or nothing when it cannot be read.
std::optional<std::string> bytes_of(zip_source_t* source) {
  // Reads 64 KiB at a time. A read error after some bytes still closes the source before giving
  // nothing back.
  if (zip_source_open(source) < 0) return std::nullopt;
  std::string out;
  char chunk[1 << 16];
  zip_int64_t n = 0;
  while ((n = zip_source_read(source, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  zip_source_close(source);
  if (n < 0) return std::nullopt;
  return out;
}

}  // namespace

Result<std::string> pack(const PackageParts& package) {
  // A footer counts as present only when its XML is non-empty.
  const bool footer = !package.footer.empty();
  std::vector<std::pair<const char*, const char*>> document_rels{{"styles", "styles.xml"}};
  if (footer) document_rels.emplace_back("footer", "footer1.xml");
  std::vector<std::pair<const char*, std::string>> parts{
      {"[Content_Types].xml", content_types(footer)},
      {"_rels/.rels", relationships({{"officeDocument", "word/document.xml"}})},
      {"word/document.xml", package.document},
      {"word/styles.xml", package.styles},
  };
  if (footer) parts.emplace_back("word/footer1.xml", package.footer);
  parts.emplace_back("word/_rels/document.xml.rels", relationships(document_rels));

  // Built in memory, so that a document is written as every other file is.
  const auto failed = [](const std::string& why) { return Error{500, why}; };
  zip_error_t error;
  zip_error_init(&error);
  // An empty, growable memory source is the archive's destination instead of a file.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!buffer) return failed("cannot create the document");
  zip_error_init(&error);
  zip_t* opened = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  // When opening fails the archive never took the buffer, so it is freed here.
  if (!opened) {
    zip_source_free(buffer);
    return failed("cannot create the document");
  }
  zip_source_keep(buffer);  // the archive gives its hold up when it closes; this one stays
  // From here on, the unique_ptrs release both on every early return: the archive is discarded
  // unwritten and the buffer is freed.
  std::unique_ptr<zip_source_t, SourceFree> bytes(buffer);
  std::unique_ptr<zip_t, ZipDiscarder> archive(opened);
  for (const auto& [part, data] : parts) {
    // The buffers outlive zip_close below, so libzip may read them lazily.
    zip_source_t* src = zip_source_buffer(archive.get(), data.data(), data.size(), 0);
    if (!src) return failed("cannot add " + std::string(part) + " to the document");
    if (zip_file_add(archive.get(), part, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // A source that zip_file_add refused still belongs to the caller.
      zip_source_free(src);
      return failed("cannot add " + std::string(part) + " to the document");
    }
  }
  // zip_close writes the whole archive into the buffer. On failure the archive is still open, and
  // its unique_ptr discards it.
  if (zip_close(archive.get()) < 0)
    return failed(std::string("cannot pack the document: ") + zip_strerror(archive.get()));
  static_cast<void>(archive.release());  // zip_close freed it
  // The buffer kept alive by zip_source_keep now holds the finished archive.
  auto packed = bytes_of(bytes.get());
  if (!packed) return failed("cannot pack the document");
  return std::move(*packed);
}

Result<void> write_package(const std::filesystem::path& path, const PackageParts& parts) {
  const auto packed = pack(parts);
  if (!packed) return packed.error();
  // An empty reason from write_file_atomically means success; any other reason becomes a 500 that
  // carries it.
  if (std::string why = write_file_atomically(path, *packed); !why.empty()) return Error{500, std::move(why)};
  return {};
}

}  // namespace quorvel::docx
