/*
 * Keeps one temporary directory for the whole process and, before each input, puts the file table,
 * DOS view, allocation hook and message-box backend back to a known state on it.
 */
#include "fuzz/fuzz_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"

namespace fuzzing {
namespace {

struct Root {
  std::string dir;
  plat::ui::HeadlessBackend ui;
  Root() {
    // mkdtemp overwrites the X's in place, so the template has to be a writable string.
    std::string base = std::filesystem::temp_directory_path().string() + "/kernola-fuzz-XXXXXX";
    if (char* d = mkdtemp(base.data())) dir = d;
    if (dir.empty()) std::abort();
    std::filesystem::create_directories(dir + "/C");
  }
  ~Root() {
    // The backend is a member of this object and must be unhooked before it is destroyed.
    plat::ui::SetBackend(nullptr);
    // With an error_code a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Root& TheRoot() {
  static Root r;
  return r;
}

}  // namespace

void FreshRoot() {
  Root& r = TheRoot();
  plat::ResetFiles();
  plat::dosfs::Reset();
  if (!plat::dosfs::SetRoot(r.dir)) std::abort();
  plat::FailNthAllocation(0);
  r.ui.Clear();
  plat::ui::SetBackend(&r.ui);
}

std::string HostPath(const char* rel) { return TheRoot().dir + "/C/" + rel; }

void FreshFolder(const char* rel) {
  std::error_code ec;
  std::filesystem::remove_all(HostPath(rel), ec);
  std::filesystem::create_directories(HostPath(rel));
}

std::string PutInput(const char* name, const std::uint8_t* data, std::size_t size) {
  std::string path = HostPath(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return path;
}

}  // namespace fuzzing
