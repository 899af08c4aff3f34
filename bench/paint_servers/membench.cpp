// fountain_membench N OUT.scd: exports N gradient-filled shapes (linear of
// two and three stops, concentric and focal radial), made one at a time,
// through libfilmout.so, and prints the peak resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/export.h"
#include "host/paint_servers.h"
#include "platform/dosfs/dosfs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fountain_membench N OUT.scd\n");
    return 2;
  }
  const long n = std::atol(argv[1]);
  const char* root = std::getenv("KERNOLA_ROOT");
  if (!root || !plat::dosfs::SetRoot(root)) {
    std::fprintf(stderr, "fountain_membench: set KERNOLA_ROOT\n");
    return 1;
  }
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return 1;
  self[len] = '\0';
  std::string dir(self);
  dir.resize(dir.rfind('/'));
  host::FilterApi api;
  std::string error;
  if (!host::LoadFilter(dir + "/libfilmout.so", &api, &error)) {
    std::fprintf(stderr, "fountain_membench: %s\n", error.c_str());
    return 1;
  }
  std::string dirDos, outDos;
  std::string out = argv[2];
  if (FILE* f = std::fopen(out.c_str(), "wb")) std::fclose(f);
  if (!plat::dosfs::FromHost(dir + "/libfilmout.so", &dirDos) || !plat::dosfs::FromHost(out, &outDos)) {
    std::fprintf(stderr, "fountain_membench: no DOS form for the paths\n");
    return 1;
  }
  host::GradientDef defs[4];
  defs[0].stops = {{0, {200, 0, 0}, 1}, {1, {0, 0, 200}, 1}};
  defs[1].stops = {{0, {255, 200, 0}, 1}, {0.5, {0, 160, 0}, 1}, {1, {0, 50, 100}, 1}};
  defs[1].x2 = 0;
  defs[1].y2 = 1;
  defs[2].radial = true;
  defs[2].stops = {{0, {255, 255, 255}, 1}, {1, {50, 150, 50}, 1}};
  defs[3] = defs[2];
  defs[3].fx = defs[3].fy = 0.3;
  unsigned state = 12345;
  auto rnd = [&](int k) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<unsigned>(k));
  };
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
  host::Warnings warn(nullptr);
  host::ExportStats stats;
  int rc = host::ExportShapes(1000, 800, next, api, outDos, dirDos, host::ExportOptions{}, warn, &stats, &error);
  host::UnloadFilter(&api);
  if (rc != 0) {
    std::fprintf(stderr, "fountain_membench: %s\n", error.c_str());
    return 1;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld shapes, %ld objects, peak RSS %ld KiB\n", made, stats.objects, ru.ru_maxrss);
  return 0;
}
