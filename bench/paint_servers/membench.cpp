// fountain_membench N OUT.scd: exports N gradient-filled shapes (linear of
// two and three stops, concentric and focal radial), made one at a time,
// through libfilmout.so, and prints the peak resident memory.
#include <cstdio>

#include "bench/membench.h"
#include "host/export.h"
#include "host/paint_servers.h"

int main(int argc, char** argv) {
  long n = 0;
  if (!membench::Arguments("fountain_membench", argc, argv, &n)) return 2;
  host::GradientDef defs[4];
  defs[0].stops = {{0, {200, 0, 0}, 1}, {1, {0, 0, 200}, 1}};
  defs[1].stops = {{0, {255, 200, 0}, 1}, {0.5, {0, 160, 0}, 1}, {1, {0, 50, 100}, 1}};
  defs[1].x2 = 0;
  defs[1].y2 = 1;
  defs[2].radial = true;
  defs[2].stops = {{0, {255, 255, 255}, 1}, {1, {50, 150, 50}, 1}};
  defs[3] = defs[2];
  defs[3].fx = defs[3].fy = 0.3;
  membench::Random rnd;
  long made = 0;
  auto next = [&](host::Shape* s) {
    if (made == n) return false;
    *s = host::Shape{};
    const double x = rnd(950), y = rnd(750), w = 10 + rnd(40), h = 10 + rnd(40);
    host::Subpath sp;
    sp.start = {x, y};
    sp.segs = {{false, {}, {}, {x + w, y}}, {false, {}, {}, {x + w, y + h}}, {false, {}, {}, {x, y + h}}};
    sp.closed = true;
    s->path = {sp};
    const host::GradientDef& d = defs[made % 4];
    s->fill = d.stops.front().rgb;
    s->fillGradient = host::PlaceGradient(d, s->path, host::Affine{}, 1);
    ++made;
    return true;
  };
  host::ExportStats stats;
  if (!membench::Export("fountain_membench", argv[2], next, &stats)) return 1;
  std::printf("%ld shapes, %ld objects, peak RSS %ld KiB\n", made, stats.objects, membench::PeakRssKiB());
  return 0;
}
