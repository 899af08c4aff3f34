// filmout_membench N OUT.scd: exports N generated objects (filled and
// stroked curves, dashed lines) through libfilmout.so, the shapes made one at
// a time, and prints the peak resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/export.h"
#include "platform/dosfs/dosfs.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: filmout_membench N OUT.scd\n");
    return 2;
  }
  const long n = std::atol(argv[1]);
  const char* root = std::getenv("KERNOLA_ROOT");
  if (!root || !plat::dosfs::SetRoot(root)) {
    std::fprintf(stderr, "filmout_membench: set KERNOLA_ROOT\n");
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
    std::fprintf(stderr, "filmout_membench: %s\n", error.c_str());
    return 1;
  }
  std::string dirDos, outDos;
  std::string out = argv[2];
  if (FILE* f = std::fopen(out.c_str(), "wb")) std::fclose(f);
  if (!plat::dosfs::FromHost(dir + "/libfilmout.so", &dirDos) || !plat::dosfs::FromHost(out, &outDos)) {
    std::fprintf(stderr, "filmout_membench: no DOS form for the paths\n");
    return 1;
  }
  unsigned state = 12345;
  auto rnd = [&](int k) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<unsigned>(k));
  };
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
  host::Warnings warn(nullptr);
  host::ExportStats stats;
  int rc = host::ExportShapes(1000, 800, next, api, outDos, dirDos, host::ExportOptions{}, warn, &stats, &error);
  host::UnloadFilter(&api);
  if (rc != 0) {
    std::fprintf(stderr, "filmout_membench: %s\n", error.c_str());
    return 1;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%ld objects (%ld at level 3), peak RSS %ld KiB\n", stats.objects, stats.level3, ru.ru_maxrss);
  return 0;
}
