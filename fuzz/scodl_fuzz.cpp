// The SCODL reader and renderer of scodl2png over arbitrary bytes, drawn
// small so that each input stays quick.
#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "tools/scodl2png/scodl_reader.h"
#include "tools/scodl2png/scodl_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scodl::Document doc = scodl::Parse(data, size);
  if (doc.damaged && doc.stopOffset > size) __builtin_trap();
  scodl::View view;
  view.width = 64;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, view.width, view.Height());
  cairo_t* cr = cairo_create(surface);
  scodl::Render(doc, view, cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
