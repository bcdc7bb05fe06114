/*
 * Turns a RichDocument into the XML parts of a DOCX package and hands them to docx::write_package,
 * together with a style sheet. document_xml writes one w:p per block, tagged with the paragraph
 * style that style_of names. It closes the body with a section that gives the page size, the
 * margins and a footer reference, and footer_xml writes that footer. The style ids returned by
 * style_of and those passed to styles_xml have to match.
 */
#include "documents/docx_package.h"
#include "documents/rich_document.h"
#include "documents/writers.h"

namespace quorvel {
namespace {

using namespace docx;

// A Paragraph block gets no pPr at all. Every other kind maps to a style id defined in
// write_rich_docx, so a new BlockKind needs an entry in both places.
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
    if (const char* style = style_of(b.kind)) {
      auto props = p.append_child("w:pPr");
      props.append_child("w:pStyle").append_attribute("w:val") = style;
      // A heading never stands alone at a page's foot: it goes to the page of what it heads.
      if (b.kind == BlockKind::Heading) props.append_child("w:keepNext");
    }
    for (const auto& span : b.spans) {
      auto run = p.append_child("w:r");
      if (span.bold) run.append_child("w:rPr").append_child("w:b");
      auto t = run.append_child("w:t");
      // The run's text is what xml_text returns for the span, not the span text as given.
      const std::string clean = xml_text(span.text);
      // Word drops a run's outer blanks unless told to keep them.
      t.append_attribute("xml:space") = "preserve";
      t.text().set(clean.c_str());
    }
  }
  // The sectPr is appended after every paragraph because it has to be the last child of w:body to
  // set the layout of the whole document.
  auto sect = body.append_child("w:sectPr");
  auto footer = sect.append_child("w:footerReference");
  footer.append_attribute("w:type") = "default";
  // The footer part is found through this relationship id, so it has to agree with the id under
  // which the package relates footer_xml's part.
  footer.append_attribute("r:id") = "rId2";
  auto size = sect.append_child("w:pgSz");
  // Sizes are in twentieths of a point: 11906 by 16838 is A4 (210 by 297 mm). The 1440 margins are
  // one inch each, and 708 puts the header and footer about 1.25 cm from the page edges.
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
  // A field is written as begin, instruction, separate, cached result and end, in that order. The
  // cached "1" is shown until the reader updates the field with each page's number.
  p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "begin";
  auto instr = p.append_child("w:r").append_child("w:instrText");
  instr.append_attribute("xml:space") = "preserve";
  instr.text().set(" PAGE ");
  p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "separate";
  p.append_child("w:r").append_child("w:t").text().set("1");
  p.append_child("w:r").append_child("w:fldChar").append_attribute("w:fldCharType") = "end";
  return to_string(xml);
}

}  // namespace

Result<void> write_rich_docx(const std::filesystem::path& path, const RichDocument& doc) {
  // Each style id that style_of emits has an entry here.
  return docx::write_package(path, {document_xml(doc),
                                    docx::styles_xml({
                                        {"Normal", "Normal", "22", false, 0},
                                        {"Title", "Title", "36", true, 0},
                                        {"Subtitle", "Subtitle", "22", false, 0},
                                        {"Heading1", "heading 1", "28", true, 240},
                                        {"Indented", "Indented", "22", false, 0, 567},
                                        {"Note", "Note", "20", false, 0},
                                    }),
                                    footer_xml()});
}

}  // namespace quorvel
