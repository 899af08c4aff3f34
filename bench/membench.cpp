/*
 * Runs one export through the filter library and measures what it cost in memory. The export sets
 * the environment root, loads the filter found beside the running executable, turns host paths
 * into DOS ones and pulls shapes from the caller's callback. Failures go to stderr under the
 * program's name.
 */
#include "bench/membench.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dosfs/dosfs.h"

namespace membench {

bool Arguments(const char* name, int argc, char** argv, long* n) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s N OUT.scd\n", name);
    return false;
  }
  *n = std::atol(argv[1]);
  return true;
}

bool Export(const char* name, const std::string& out, const std::function<bool(host::Shape*)>& next,
            host::ExportStats* stats) {
  const char* root = std::getenv("KERNOLA_ROOT");
  if (!root || !plat::dosfs::SetRoot(root)) {
    std::fprintf(stderr, "%s: set KERNOLA_ROOT\n", name);
    return false;
  }
  char self[4096];
  // readlink writes no terminating zero, so one byte of the buffer is held back for the one added
  // below.
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return false;
  self[len] = '\0';
  std::string dir(self);
  // Cuts at the last slash: "/b/bench" becomes "/b".
  dir.resize(dir.rfind('/'));
  host::FilterApi api;
  std::string error;
  if (!host::LoadFilter(dir + "/libfilmout.so", &api, &error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return false;
  }
  std::string dirDos, outDos;
  if (FILE* f = std::fopen(out.c_str(), "wb")) std::fclose(f);
  if (!plat::dosfs::FromHost(dir + "/libfilmout.so", &dirDos) || !plat::dosfs::FromHost(out, &outDos)) {
    std::fprintf(stderr, "%s: no DOS form for the paths\n", name);
    return false;
  }
  host::Warnings warn(nullptr);
  int rc =
      host::ExportShapes(1000, 800, next, api, outDos, dirDos, host::ExportOptions{}, warn, stats, &error);
  // Unloading comes before the result is checked, so a failed export releases the filter too.
  host::UnloadFilter(&api);
  if (rc != 0) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return false;
  }
  return true;
}

long PeakRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux gives ru_maxrss in KiB; it is a high-water mark, so memory already freed still counts.
  return ru.ru_maxrss;
}

}  // namespace membench
