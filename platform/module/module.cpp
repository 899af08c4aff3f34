/*
 * Finds shared objects for .dll names, opens them with dlopen and hands the dlopen handle out as
 * the instance handle. LoadLibrary counts each successful load in one shared table. GetProcAddress
 * and FreeLibrary act only on handles in that table, so a failed load's error number or a fully
 * freed handle is ignored. Nothing here locks the table.
 */
#include "platform/module/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

namespace plat {
namespace {

struct ModuleState {
  std::map<void*, int> loaded;  // dlopen handle -> loads not yet freed
  void Reset() {
    // dlopen counts references, so a library loaded twice needs two dlclose calls.
    for (auto& [h, n] : loaded)
      while (n-- > 0) dlclose(h);
    loaded.clear();
  }
};
// Made on first use, so that a library's load-time constructor may use it.
ModuleState& Modules() {
  static ModuleState state;
  return state;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// "clip.dll" -> "libclip.so"; a name without an extension means a .dll.
std::string HostLibraryName(const std::string& base) {
  std::string stem = base;
  // Only the last extension goes, whatever it is: "A.B.DLL" gives "liba.b.so".
  std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem = stem.substr(0, dot);
  for (char& c : stem) c = Lower(c);
  return "lib" + stem + ".so";
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length has to come from n.
  std::string p(buf, std::size_t(n));
  return p.substr(0, p.rfind('/'));
}

bool IsRegularFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

HINSTANCE LoadLibrary(const char* dosPath) {
  if (!dosPath || !*dosPath) return 2;
  std::string path = dosPath;
  // The separator stays with the directory: "C:clip.dll" splits into "C:" and "clip.dll". A path
  // with a directory is looked up there alone.
  std::size_t cut = path.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  if (base.empty() || base == "." || base == "..") return 2;
  std::string lib = HostLibraryName(base);

  std::string host;
  if (!dir.empty()) {
    std::string dirHost;
    if (!dosfs::ToHost(dir, &dirHost) || !dosfs::IsDirectory(dir)) return 3;
    if (!dosfs::ToHost(dir + lib, &host) || !IsRegularFile(host)) return 2;
  } else {
    // A bare name: the current directory, the Windows and system
    // directories, then the program's own directory.
    for (const std::string& d :
         {dosfs::CurrentDirectory(), profile::WindowsDirectory(), profile::SystemDirectory()}) {
      // A root such as "C:\" already ends in a backslash.
      std::string sep = !d.empty() && d.back() == '\\' ? "" : "\\";
      if (dosfs::ToHost(d + sep + lib, &host) && IsRegularFile(host)) break;
      // ToHost may have filled host for a file that isn't there; left in place, it would pass for
      // a find after the loop.
      host.clear();
    }
    if (host.empty()) {
      std::string own = ProgramDirectory();
      if (!own.empty() && IsRegularFile(own + "/" + lib)) host = own + "/" + lib;
    }
    if (host.empty()) return 2;
  }
  // RTLD_NOW makes a library with unresolved symbols fail here, as error 11, instead of at a later
  // call.
  void* h = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return 11;
  // Loading the same library again yields the same handle, so its count goes from 1 to 2.
  ++Modules().loaded[h];
  return reinterpret_cast<HINSTANCE>(h);
}

void* GetProcAddress(HINSTANCE lib, const char* name) {
  if (lib < 32 || !name) return nullptr;
  void* h = reinterpret_cast<void*>(lib);
  if (!Modules().loaded.count(h)) return nullptr;
  return dlsym(h, name);
}

void FreeLibrary(HINSTANCE lib) {
  if (lib < 32) return;
  void* h = reinterpret_cast<void*>(lib);
  auto it = Modules().loaded.find(h);
  if (it == Modules().loaded.end()) return;
  dlclose(h);
  // The entry goes with the last load; until then GetProcAddress still accepts the handle.
  if (--it->second == 0) Modules().loaded.erase(it);
}

void ResetModules() { Modules().Reset(); }

}  // namespace plat
