#pragma once
// A fresh environment root per test: a temporary host directory made drive
// C:, with the DOS view and the file table reset, removed again afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

namespace plat::testing {

class TempRoot {
 public:
  TempRoot() {
    std::string base = std::filesystem::temp_directory_path().string() + "/kernola-XXXXXX";
    if (char* d = mkdtemp(base.data())) dir_ = d;
    plat::ResetFiles();
    plat::dosfs::Reset();
    ok_ = !dir_.empty() && plat::dosfs::SetRoot(dir_);
  }
  ~TempRoot() {
    plat::ResetFiles();
    plat::dosfs::Reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  // Host path of drive C's folder, or of a path below it.
  std::string c(const std::string& rel = {}) const { return rel.empty() ? dir_ + "/C" : dir_ + "/C/" + rel; }

  // Writes a host file below C (folders made as needed).
  void Put(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = c(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Mkdir(const std::string& rel) const { std::filesystem::create_directories(c(rel)); }
  std::string Slurp(const std::string& hostPath) const {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string dir_;
  bool ok_ = false;
};

}  // namespace plat::testing
