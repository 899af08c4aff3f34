#include "converter/cli/sheet.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstddef>

#include "converter/cli/sheet_module.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace sheet {
namespace {

// Owners of cairo's objects, so that every way out releases them.
struct Surface {
  cairo_surface_t* s;
  explicit Surface(cairo_surface_t* x) : s(x) {}
  ~Surface() { cairo_surface_destroy(s); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};
struct Context {
  cairo_t* c;
  explicit Context(cairo_surface_t* s) : c(cairo_create(s)) {}
  ~Context() { cairo_destroy(c); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

// A white RGB picture of width x height to draw on; error says why there is
// none.
struct Page {
  Surface surface;
  std::optional<Context> ctx;
  std::string error;
  Page(int width, int height) : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    if (cairo_surface_status(surface.s) != CAIRO_STATUS_SUCCESS) {
      error = cairo_status_to_string(cairo_surface_status(surface.s));
      return;
    }
    ctx.emplace(surface.s);
    cairo_set_source_rgb(ctx->c, 1, 1, 1);
    cairo_paint(ctx->c);
  }
};

// The path in the current user space: font units, y up once the caller's
// matrix has flipped it.
void AddPath(cairo_t* cr, const Path& path) {
  bool open = false;
  for (const Seg& s : path) {
    switch (s.kind) {
      case Seg::kMove:
        if (open) cairo_close_path(cr);
        cairo_move_to(cr, s.p.x, s.p.y);
        open = true;
        break;
      case Seg::kLine:
        cairo_line_to(cr, s.p.x, s.p.y);
        break;
      case Seg::kCurve:
        cairo_curve_to(cr, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p.x, s.p.y);
        break;
    }
  }
  if (open) cairo_close_path(cr);
}

// Fills a glyph with its origin at device (x, y) at `scale` pixels per unit.
void FillGlyph(cairo_t* cr, const Path& path, double x, double y, double scale) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, -scale);
  cairo_new_path(cr);
  AddPath(cr, path);
  cairo_restore(cr);
  // Nonzero winding, as a PostScript interpreter fills a Type 1 glyph.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

std::string Write(cairo_surface_t* s, const std::string& png) {
  cairo_surface_flush(s);
  const cairo_status_t st = cairo_surface_write_to_png(s, png.c_str());
  return st == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(st);
}

struct Extent {
  double y0 = 0, y1 = 0;  // lowest and highest y of the control polygons
  bool any = false;
  void Add(const Path& p) {
    for (const Seg& s : p) {
      for (const Pt* q : {&s.c1, &s.c2, &s.p}) {
        if (q != &s.p && s.kind != Seg::kCurve) continue;
        y0 = any ? std::min(y0, q->y) : q->y;
        y1 = any ? std::max(y1, q->y) : q->y;
        any = true;
      }
    }
  }
};

std::string DrawGridPage(const std::string& title, double em, const std::vector<Glyph>& glyphs,
                         const std::string& png);

}  // namespace

std::string RenderGrid(const std::string& title, double em, const std::vector<Glyph>& glyphs,
                       const std::string& png) {
  std::string why = DrawGridPage(title, em, glyphs, png);
  // The labels' fonts stay in cairo's and fontconfig's caches for the life
  // of the process; they are let go here, so that a leak check of the
  // program sees its own memory only.
  cairo_debug_reset_static_data();
  FcFini();
  return why;
}

namespace {

std::string DrawGridPage(const std::string& title, double em, const std::vector<Glyph>& glyphs,
                         const std::string& png) {
  constexpr int kColumns = 16, kCell = 72, kTitle = 28, kLabel = 14;
  constexpr double kGlyphPixelsPerEm = 44;
  const double scale = kGlyphPixelsPerEm / std::max(em, 1.0);
  const int rows = std::max<int>(1, int((glyphs.size() + kColumns - 1) / kColumns));
  const int width = 2 * kMargin + kColumns * kCell;
  const int height = 2 * kMargin + kTitle + rows * kCell;
  Page page(width, height);
  if (!page.error.empty()) return page.error;
  cairo_t* cr = page.ctx->c;

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, 14);
  cairo_move_to(cr, kMargin, kMargin + 16);
  cairo_show_text(cr, title.c_str());
  cairo_set_font_size(cr, 10);

  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    const double x = kMargin + double(i % kColumns) * kCell;
    const double y = kMargin + kTitle + double(i / kColumns) * kCell;
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, kCell - 1, kCell - 1);
    cairo_stroke(cr);
    // The glyph centred on its advance, its baseline two thirds down the
    // cell; what reaches beyond the cell is cut off at its edge.
    cairo_save(cr);
    cairo_rectangle(cr, x + 1, y + 1, kCell - 2, kCell - kLabel - 2);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    FillGlyph(cr, g.path, x + (kCell - g.width * scale) / 2, y + (kCell - kLabel) * 0.72, scale);
    cairo_restore(cr);
    const std::string label = std::to_string(g.key);
    cairo_text_extents_t te;
    cairo_text_extents(cr, label.c_str(), &te);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
    cairo_move_to(cr, x + (kCell - te.x_advance) / 2, y + kCell - 4);
    cairo_show_text(cr, label.c_str());
  }
  return Write(page.surface.s, png);
}

}  // namespace

std::string RenderText(double em, const std::vector<TextLine>& lines, const std::string& png) {
  const double scale = kTextPixelsPerEm / std::max(em, 1.0);
  Extent ext;
  double advance = 0;
  for (const TextLine& l : lines) {
    for (const Placed& g : l.glyphs) ext.Add(*g.path);
    advance = std::max(advance, l.advance);
  }
  // Lines as far apart as the font's tallest and deepest ink needs, with
  // a fifth of an em between them.
  const double ascent = ext.any ? std::max(ext.y1, 0.0) : em * 0.75;
  const double descent = ext.any ? std::max(-ext.y0, 0.0) : em * 0.25;
  const double pitch = (ascent + descent + em * 0.2) * scale;
  const int width = 2 * kMargin + std::max(1, int(std::ceil(advance * scale)));
  const int height =
      2 * kMargin +
      std::max(1, int(std::ceil((ascent + descent) * scale + pitch * double(lines.size() - 1))));
  if (width > 32767 || height > 32767) return "the text is too long for one picture";
  Page page(width, height);
  if (!page.error.empty()) return page.error;
  cairo_t* cr = page.ctx->c;
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double baseline = kMargin + ascent * scale + pitch * double(i);
    for (const Placed& g : lines[i].glyphs) FillGlyph(cr, *g.path, kMargin + g.x * scale, baseline, scale);
  }
  return Write(page.surface.s, png);
}

}  // namespace sheet

// The module's entries: the views copied into the drawing's own records.
namespace {

void Answer(const std::string& text, char* why, std::size_t whySize) {
  if (!whySize) return;
  const std::size_t n = std::min(text.size(), whySize - 1);
  std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), why);
  why[n] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kernola_sheet_grid(const char* title, double em,
                                                                          const SheetGlyphView* glyphs,
                                                                          std::size_t count, const char* png,
                                                                          char* why, std::size_t whySize) {
  std::vector<sheet::Glyph> all(count);
  for (std::size_t i = 0; i < count; ++i) {
    all[i].key = glyphs[i].key;
    all[i].width = glyphs[i].width;
    all[i].path.assign(glyphs[i].segs, glyphs[i].segs + glyphs[i].count);
  }
  Answer(sheet::RenderGrid(title, em, all, png), why, whySize);
}

extern "C" __attribute__((visibility("default"))) void kernola_sheet_text(double em,
                                                                          const SheetLineView* lines,
                                                                          std::size_t count, const char* png,
                                                                          char* why, std::size_t whySize) {
  // The paths the placed glyphs point to live as long as the call.
  std::vector<std::vector<sheet::Path>> paths(count);
  std::vector<sheet::TextLine> text(count);
  for (std::size_t l = 0; l < count; ++l) {
    text[l].advance = lines[l].advance;
    paths[l].resize(lines[l].count);
    for (std::size_t g = 0; g < lines[l].count; ++g) {
      const SheetPlacedView& v = lines[l].glyphs[g];
      paths[l][g].assign(v.segs, v.segs + v.count);
      text[l].glyphs.push_back({v.x, &paths[l][g]});
    }
  }
  Answer(sheet::RenderText(em, text, png), why, whySize);
}
