// Library load of libfilmout.so. The library hands the frame its writer (the
// SCODL writer's table), records its instance and makes
// its own view of the DOS drives the same as its host's: both take the
// environment root from KERNOLA_ROOT (a host with a root of its own sets it
// before loading the filter), else ${XDG_DATA_HOME:-~/.local/share}/kernola.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "filter/frame/frame.h"
#include "filter/frame/writer.h"
#include "filter/scodl/expspec.h"
#include "platform/dosfs/dosfs.h"

namespace {

std::string EnvironmentRoot() {
  if (const char* r = std::getenv("KERNOLA_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kernola";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/kernola";
  return {};
}

__attribute__((constructor)) void LibraryLoad() {
  SETEXPSPEC(&SCODLEXPSPEC);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryLoad), &info) && info.dli_fbase)
    gFrame.hInstance = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  const std::string root = EnvironmentRoot();
  if (!root.empty()) plat::dosfs::SetRoot(root);
}

}  // namespace
