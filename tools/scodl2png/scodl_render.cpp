#include "tools/scodl2png/scodl_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <cmath>

namespace scodl {

int View::Height() const {
  const double h = std::lround((ymax - ymin) * Scale());
  return h < 1 ? 1 : int(h);
}

View DrawingView(const Document& doc, int width) {
  View v;
  v.width = width;
  int ex = 0, ey = 0;
  for (const Record& r : doc.records)
    for (const Point& p : r.points) {
      ex = std::max(ex, std::abs(p.x));
      ey = std::max(ey, std::abs(p.y));
    }
  if (ex == 0 && ey == 0) return v;
  // The longer extent is the page's longer side: the whole plane. Along
  // the other the file does not say where the page ends, so the drawing's
  // own extent about the centre is shown.
  if (ex >= ey) {
    v.ymin = -std::max(ey, 1);
    v.ymax = std::max(ey, 1);
  } else {
    v.xmin = -std::max(ex, 1);
    v.xmax = std::max(ex, 1);
  }
  return v;
}

namespace {

// What the attribute records have set so far.
struct Pen {
  const Palette* palette = nullptr;
  int endType = 0;
  unsigned thickness = 0;  // SCODL units; 0 is the no-outline state
};

void SetColour(cairo_t* cr, const Palette* pal, int index) {
  if (!pal) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    return;
  }
  cairo_set_source_rgb(cr, pal->red[index] / 255.0, pal->green[index] / 255.0, pal->blue[index] / 255.0);
}

void AddRing(cairo_t* cr, const View& v, const std::vector<Point>& pts, bool close) {
  const double s = v.Scale();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double px = (pts[i].x - v.xmin) * s, py = (v.ymax - pts[i].y) * s;
    if (i == 0)
      cairo_move_to(cr, px, py);
    else
      cairo_line_to(cr, px, py);
  }
  if (close) cairo_close_path(cr);
}

bool EndsWhereItStarts(const std::vector<Point>& pts) {
  return pts.size() > 2 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
}

// End type 3 asks for round ends (and joins to match); 0 and 1 for flat ends
// with mitred corners. Thickness 0 still shows an outline polygon, as the
// thinnest line the device can draw: one pixel.
void SetStroke(cairo_t* cr, const View& v, const Pen& pen) {
  const double w = pen.thickness * v.Scale();
  cairo_set_line_width(cr, w < 1.0 ? 1.0 : w);
  if (pen.endType == 3) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  } else {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 4.0);
  }
}

// A filled polygon and the holes that follow it are one shape: filled by
// parity, so a hole cuts out whatever its orientation, and then, when a
// line width is in force, outlined in the polygon's outline colour.
void DrawFilled(cairo_t* cr, const View& v, const Pen& pen, const std::vector<const Record*>& group) {
  cairo_new_path(cr);
  for (const Record* r : group) AddRing(cr, v, r->points, true);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  SetColour(cr, pen.palette, group.front()->FillColour());
  if (pen.thickness == 0) {
    cairo_fill(cr);
    return;
  }
  cairo_fill_preserve(cr);
  SetStroke(cr, v, pen);
  SetColour(cr, pen.palette, group.front()->OutlineColour());
  cairo_stroke(cr);
}

void DrawOutline(cairo_t* cr, const View& v, const Pen& pen, const Record& r) {
  cairo_new_path(cr);
  AddRing(cr, v, r.points, EndsWhereItStarts(r.points));
  SetStroke(cr, v, pen);
  SetColour(cr, pen.palette, r.OutlineColour());
  cairo_stroke(cr);
}

}  // namespace

void Render(const Document& doc, const View& view, cairo_t* cr) {
  cairo_save(cr);
  const Palette* first = nullptr;
  for (const Record& r : doc.records)
    if (r.opcode == kColourTable) {
      first = &r.palette;
      break;
    }
  if (first)
    SetColour(cr, first, 0);
  else
    cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  Pen pen;
  std::vector<const Record*> group;  // a 0x04 record and its 0x05 holes
  auto flush = [&] {
    if (!group.empty()) DrawFilled(cr, view, pen, group);
    group.clear();
  };
  for (const Record& r : doc.records) {
    if (r.opcode != kHole) flush();
    switch (r.opcode) {
      case kColourTable:
        pen.palette = &r.palette;
        break;
      case kLineWidth:
        pen.endType = r.EndType();
        pen.thickness = r.Thickness();
        break;
      case kFilledPolygon:
        group.push_back(&r);
        break;
      // A hole belongs to the filled polygon just before it; one that
      // follows anything else has nothing to cut and is passed over.
      case kHole:
        if (!group.empty()) group.push_back(&r);
        break;
      case kOutline:
        DrawOutline(cr, view, pen, r);
        break;
      default:
        break;  // 0xF2 names the text colours; 0x80 ends the file
    }
  }
  flush();
  cairo_restore(cr);
}

}  // namespace scodl
