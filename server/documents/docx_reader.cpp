#include "documents/docx_reader.h"

#include <cstring>
#include <memory>
#include <string_view>

#include <zip.h>
#include <pugixml.hpp>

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

void collect(const pugi::xml_node& node, std::string& out) {
  for (auto child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const auto name = local(child);
    if (name == "t")
      out += child.text().get();
    else if (name == "tab" || name == "br" || name == "cr")
      out += ' ';
    else if (name == "del" || name == "delText" || name == "moveFrom" || name == "instrText")
      continue;
    else if (name == "p")
      continue;  // a nested paragraph (text box) is read on its own
    else
      collect(child, out);
  }
}

void paragraphs_of(const pugi::xml_node& node, std::vector<std::string>& out) {
  for (auto child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (local(child) == "p") {
      std::string text;
      collect(child, text);
      out.push_back(std::move(text));
    } else if (local(child) != "sectPr") {
      paragraphs_of(child, out);
    }
  }
}

}  // namespace

DocxText read_docx_paragraphs(const std::filesystem::path& path) {
  DocxText r;
  const std::string not_docx = "The file is not a Word document (.docx)";
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!archive) {
    r.error = not_docx;
    return r;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive.get(), "word/document.xml", 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    r.error = not_docx + ": it has no word/document.xml";
    return r;
  }
  // A document of a few hundred pages is a few MB of XML; refuse what cannot be one.
  if (st.size > (256u << 20)) {
    r.error = "The Word document is too large";
    return r;
  }
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen(archive.get(), "word/document.xml", 0));
  if (!entry) {
    r.error = not_docx + ": its text cannot be read";
    return r;
  }
  std::string xml(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t got = 0;
  while (got < static_cast<zip_int64_t>(xml.size())) {
    const auto n = zip_fread(entry.get(), xml.data() + got, xml.size() - static_cast<std::size_t>(got));
    if (n <= 0) break;
    got += n;
  }
  if (got != static_cast<zip_int64_t>(xml.size())) {
    r.error = not_docx + ": its text is damaged";
    return r;
  }
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata)) {
    r.error = not_docx + ": its text is not well-formed XML";
    return r;
  }
  pugi::xml_node body;
  for (auto n = doc.document_element().first_child(); n; n = n.next_sibling())
    if (local(n) == "body") body = n;
  if (local(doc.document_element()) != "document" || !body) {
    r.error = not_docx + ": it has no document body";
    return r;
  }
  paragraphs_of(body, r.paragraphs);
  r.ok = true;
  return r;
}

}  // namespace quorvel
