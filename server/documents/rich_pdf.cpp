/*
 * Typesets a RichDocument into an A4 PDF with cairo and Pango. write_rich_pdf creates a PDF
 * surface that streams into a string, runs a Typesetter over the blocks in order, and then stores
 * the bytes with write_file_atomically. The Typesetter keeps one reused Pango layout, a vertical
 * cursor y_ and a page count. Each block is laid out and drawn line by line, and a new page, with
 * the old page's footer, starts when a line would cross the bottom margin. finish must be called
 * once after the last block to draw the last footer, before the caller's final cairo_show_page.
 */
#include <memory>
#include <string>
#include <system_error>

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include "documents/rich_document.h"
#include "documents/writers.h"

namespace quorvel {
namespace {

constexpr double kPageWidth = 595.276;  // A4 in points
constexpr double kPageHeight = 841.890;
constexpr double kMargin = 64;
constexpr double kFooter = 32;  // distance of the page number from the bottom edge

struct Style {
  const char* font;
  double before, after, indent;
  bool centred;
};

// font is a Pango font description string. before and after are points of space above and below a
// block, and indent moves the block right and narrows its width by the same amount.
Style style_of(BlockKind kind) {
  switch (kind) {
    case BlockKind::Title: return {"DejaVu Sans Bold 17", 0, 6, 0, true};
    case BlockKind::Subtitle: return {"DejaVu Sans 10", 0, 3, 0, true};
    case BlockKind::Heading: return {"DejaVu Sans Bold 13", 12, 4, 0, false};
    case BlockKind::Paragraph: return {"DejaVu Sans 10.5", 0, 4, 0, false};
    case BlockKind::Indented: return {"DejaVu Sans 10.5", 0, 2, 22, false};
    case BlockKind::Note: return {"DejaVu Sans Oblique 9.5", 0, 3, 0, false};
  }
  return {"DejaVu Sans 10.5", 0, 4, 0, false};
}

// Deleters for unique_ptr, so each cairo, Pango and GLib object is released when its scope ends,
// early returns included.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GFree {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct FontFree {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};
struct AttrFree {
  void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};
struct IterFree {
  void operator()(PangoLayoutIter* i) const { pango_layout_iter_free(i); }
};

// Pango takes valid UTF-8 only; stored names and transcripts are not checked that far.
std::string valid_utf8(const std::string& s) {
  // Valid text is returned unchanged; otherwise g_utf8_make_valid replaces the invalid sequences
  // with U+FFFD.
  if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
  gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

class Typesetter {
 public:
  // layout_ belongs to cr and is reused for every block. WRAP_WORD_CHAR breaks between words, and
  // breaks between characters when a single word is wider than the line.
  explicit Typesetter(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {
    pango_layout_set_wrap(layout_.get(), PANGO_WRAP_WORD_CHAR);
  }

  void block(const Block& b) {
    const Style st = style_of(b.kind);
    std::string text;
    // Bold ranges are byte offsets into the joined text, so each span is made valid first and
    // counted as the bytes Pango receives. For example, "ab" followed by a bold "cd" gives the
    // bold range 2 to 4.
    std::unique_ptr<PangoAttrList, AttrFree> attrs(pango_attr_list_new());
    for (const auto& span : b.spans) {
      const std::string piece = valid_utf8(span.text);
      if (span.bold) {
        PangoAttribute* a = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
        a->start_index = static_cast<guint>(text.size());
        a->end_index = static_cast<guint>(text.size() + piece.size());
        pango_attr_list_insert(attrs.get(), a);
      }
      text += piece;
    }
    std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_from_string(st.font));
    pango_layout_set_font_description(layout_.get(), font.get());
    // The width is in Pango units. It is (595.276 - 128 - indent) points, so 467.276 pt for a
    // paragraph and 445.276 pt for an Indented block.
    pango_layout_set_width(layout_.get(), static_cast<int>((kPageWidth - 2 * kMargin - st.indent) * PANGO_SCALE));
    pango_layout_set_alignment(layout_.get(), st.centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    pango_layout_set_text(layout_.get(), text.c_str(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout_.get(), attrs.get());

    // A heading is not left alone at the foot of a page.
    if (b.kind == BlockKind::Heading && y_ + st.before + 60 > bottom()) new_page();
    // At the top of a page, where y_ is still kMargin, the space before a block is skipped.
    y_ += y_ > kMargin ? st.before : 0;
    std::unique_ptr<PangoLayoutIter, IterFree> it(pango_layout_get_iter(layout_.get()));
    // Lines are placed one by one so a block can break across pages between lines. y_ is the top
    // of the line, and the baseline is measured from the line's logical top.
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it.get(), nullptr, &logical);
      const double height = static_cast<double>(logical.height) / PANGO_SCALE;
      if (y_ + height > bottom()) new_page();
      const double baseline = static_cast<double>(pango_layout_iter_get_baseline(it.get()) - logical.y) / PANGO_SCALE;
      // logical.x holds the offset that alignment gives the line, so centred lines move in from
      // the left edge.
      cairo_move_to(cr_, kMargin + st.indent + static_cast<double>(logical.x) / PANGO_SCALE, y_ + baseline);
      pango_cairo_show_layout_line(cr_, pango_layout_iter_get_line_readonly(it.get()));
      y_ += height;
    } while (pango_layout_iter_next_line(it.get()));
    y_ += st.after;
  }

  // Draws only the footer of the current page; the caller still has to show that page.
  void finish() { footer(); }
  int pages() const { return page_; }

 private:
  static double bottom() { return kPageHeight - kMargin; }

  void footer() {
    std::unique_ptr<PangoLayout, GFree> f(pango_cairo_create_layout(cr_));
    std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_from_string("DejaVu Sans 9"));
    pango_layout_set_font_description(f.get(), font.get());
    const std::string text = "Page " + std::to_string(page_);
    pango_layout_set_text(f.get(), text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(f.get(), &w, &h);
    // Centred across the page, with the bottom of the text 32 points above the bottom edge.
    cairo_move_to(cr_, (kPageWidth - w) / 2, kPageHeight - kFooter - h);
    pango_cairo_show_layout(cr_, f.get());
  }

  // The footer is drawn before cairo_show_page emits the page; anything drawn after it would land
  // on the next page.
  void new_page() {
    footer();
    cairo_show_page(cr_);
    ++page_;
    y_ = kMargin;
  }

  cairo_t* cr_;
  std::unique_ptr<PangoLayout, GFree> layout_;
  double y_ = kMargin;
  int page_ = 1;
};

// cairo's write callback: appends each chunk to the std::string passed as the closure and never
// reports a failure.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Result<void> write_rich_pdf(const std::filesystem::path& path, const RichDocument& doc) {
  // Typeset in memory and written by write_file_atomically, so that a full disk is
  // told apart from other failures as for every other written file.
  std::string pdf;
  {
    // pdf is declared outside this scope because the surface writes into it; the braces end the
    // surface and the context before the bytes are stored.
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_pdf_surface_create_for_stream(append_bytes, &pdf, kPageWidth, kPageHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return Error{500, "cannot create " + path.filename().string()};
    if (!doc.blocks.empty() && !doc.blocks.front().spans.empty())
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                     valid_utf8(doc.blocks.front().spans.front().text).c_str());
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    Typesetter t(cr.get());
    for (const auto& b : doc.blocks) t.block(b);
    t.finish();
    cairo_show_page(cr.get());
    // The context is destroyed and the surface finished before the status is checked. Finishing
    // flushes the pending output into pdf, so errors raised while flushing are caught too.
    cr.reset();
    cairo_surface_finish(surface.get());
    if (const auto status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
      return Error{500, "cannot write " + path.filename().string() + ": " + cairo_status_to_string(status)};
  }
  if (std::string why = write_file_atomically(path, pdf); !why.empty()) return Error{500, std::move(why)};
  return {};
}

}  // namespace quorvel
