// filmout_membench N OUT.scd: exports N generated objects (filled and
// stroked curves, dashed lines) through libfilmout.so, the shapes made one at
// a time, and prints the peak resident memory.
#include <cstdio>

#include "bench/membench.h"
#include "host/export.h"

int main(int argc, char** argv) {
  long n = 0;
  if (!membench::Arguments("filmout_membench", argc, argv, &n)) return 2;
  membench::Random rnd;
  long made = 0;
  auto next = [&](host::Shape* s) {
    if (made == n) return false;
    *s = host::Shape{};
    const double x = rnd(1000), y = rnd(800);
    host::Subpath sp;
    sp.start = {x, y};
    sp.segs.push_back({true, {x + rnd(40), y - 20}, {x + 30, y + rnd(40)}, {x + 10, y + 10}});
    sp.segs.push_back({false, {}, {}, {x - 5, y + 20}});
    sp.closed = made % 2 == 0;
    s->path = {sp};
    s->fill = host::Rgb{static_cast<std::uint8_t>(rnd(256)), static_cast<std::uint8_t>(rnd(256)), 40};
    s->stroke = host::Rgb{0, 0, static_cast<std::uint8_t>(rnd(256))};
    s->strokeWidth = 1 + rnd(3);
    if (made % 10 == 0) s->dashes = {3, 2};  // drawn at level 3
    ++made;
    return true;
  };
  host::ExportStats stats;
  if (!membench::Export("filmout_membench", argv[2], next, &stats)) return 1;
  std::printf("%ld objects (%ld at level 3), peak RSS %ld KiB\n", stats.objects, stats.level3,
              membench::PeakRssKiB());
  return 0;
}
