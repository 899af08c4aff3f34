// The SVG host over arbitrary text: the document parsed into shapes, and
// every shape turned into the filter's objects (flattening, strokes, dashes
// and fills resolved the way an export resolves them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/export.h"
#include "host/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  host::Warnings warn([](const std::string&) {});
  host::Drawing drawing;
  std::string error;
  if (!host::ParseSvg(text, &drawing, warn, &error)) return 0;
  if (drawing.width <= 0 || drawing.height <= 0) return 0;
  const host::PageMap map = host::PageMap::For(drawing.width, drawing.height);
  for (const host::Shape& shape : drawing.shapes) host::ObjectsFor(shape, map, warn);
  return 0;
}
