#include "documents/docx_reader.h"

#include <cstring>
#include <memory>
#include <string_view>

#include <zip.h>
#include <pugixml.hpp>

#include "core/utf8.h"

namespace quorvel {
namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Word processors pick their own namespace prefixes; compare local names only.
std::string_view local(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Visits the elements below `root` in document order; `enter` says whether to go into an
// element. Follows the nodes' own links instead of recursing: a body may nest elements far
// deeper than a thread's stack would hold.
template <class Enter>
void walk(const pugi::xml_node& root, Enter&& enter) {
  pugi::xml_node n = root.first_child();
  while (n) {
    if (n.type() == pugi::node_element && enter(n) && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == root) return;
    }
    n = n.next_sibling();
  }
}

std::string paragraph_text(const pugi::xml_node& paragraph) {
  std::string out;
  walk(paragraph, [&](const pugi::xml_node& child) {
    const auto name = local(child);
    if (name == "t") {
      out += child.text().get();
      return false;
    }
    if (name == "tab" || name == "br" || name == "cr") {
      out += ' ';
      return false;
    }
    // Deleted text, field codes and nested paragraphs (text boxes) are no part of its words.
    return !(name == "del" || name == "delText" || name == "moveFrom" || name == "instrText" || name == "p");
  });
  return out;
}

}  // namespace

Result<std::vector<std::string>> read_docx_paragraphs(const std::filesystem::path& path, const DocxLimits& limits) {
  const std::string not_docx = "The file is not a Word document (.docx)";
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!archive) return bad_request(not_docx);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive.get(), "word/document.xml", 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return bad_request(not_docx + ": it has no word/document.xml");
  if (st.size > limits.xml_bytes)
    return Error{413, "The Word document is too large: its text may be at most " +
                          std::to_string(limits.xml_bytes >> 20) + " MB of XML"};
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive.get(), "word/document.xml", 0));
  if (!entry) return bad_request(not_docx + ": its text cannot be read");
  std::string xml(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = 0;
  while (got < static_cast<zip_int64_t>(xml.size())) {
    const auto n = zip_fread(entry.get(), xml.data() + got, xml.size() - static_cast<std::size_t>(got));
    if (n <= 0) break;
    got += n;
  }
  if (got != static_cast<zip_int64_t>(xml.size())) return bad_request(not_docx + ": its text is damaged");
  std::size_t elements = 0;
  for (auto at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1))
    elements += at + 1 < xml.size() && xml[at + 1] != '/' && xml[at + 1] != '?' && xml[at + 1] != '!';
  if (elements > limits.elements)
    return Error{413, "The Word document has too much markup: its text may hold at most " +
                          std::to_string(limits.elements) + " XML elements"};
  // The parser itself keeps no stack per level of nesting; it parses the text where it
  // lies rather than in a copy of its own.
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata))
    return bad_request(not_docx + ": its text is not well-formed XML");
  pugi::xml_node body;
  for (auto n = doc.document_element().first_child(); n; n = n.next_sibling())
    if (local(n) == "body") body = n;
  if (local(doc.document_element()) != "document" || !body) return bad_request(not_docx + ": it has no document body");
  std::vector<std::string> paragraphs;
  bool too_many = false;
  std::size_t bad_text = 0;  // the first paragraph whose text is not UTF-8, counted from 1
  walk(body, [&](const pugi::xml_node& child) {
    if (too_many || bad_text) return false;
    const auto name = local(child);
    if (name == "p") {
      too_many = paragraphs.size() == limits.paragraphs;
      if (!too_many) paragraphs.push_back(paragraph_text(child));
      if (!too_many && !is_utf8(paragraphs.back())) bad_text = paragraphs.size();
      return false;
    }
    return name != "sectPr";
  });
  if (too_many)
    return Error{413, "The Word document has too many paragraphs: at most " + std::to_string(limits.paragraphs) +
                          " can be imported"};
  // Everything past here (the alignment, the stored lines, every reply) takes the text as UTF-8.
  if (bad_text)
    return bad_request("Paragraph " + std::to_string(bad_text) +
                       " of the Word document holds bytes that are not UTF-8 text; save it again from the word "
                       "processor");
  return paragraphs;
}

}  // namespace quorvel
