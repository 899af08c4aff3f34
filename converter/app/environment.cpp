#include "converter/app/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "converter/readers/bitstream.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"

namespace fs = std::filesystem;

std::string DefaultEnvironmentRoot() {
  if (const char* r = std::getenv("KERNOLA_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kernola";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/kernola";
}

namespace {

constexpr char kDriveMapText[] =
    "# Drive map of the kernola environment: one line per drive, LETTER=host directory.\n"
    "# C: is always the C folder of this directory and Z: the host's root (/).\n"
    "# Relative directories are taken from this directory.\n";

bool ApplyDriveMap(const fs::path& root, std::string* error) {
  fs::path map = root / DRIVE_MAP_NAME;
  std::error_code ec;
  if (!fs::exists(map, ec)) {
    // Plain stdio: the C++ streams would bring their locale set-up into
    // every run of a program that starts many times a second.
    std::FILE* out = std::fopen(map.c_str(), "wb");
    const std::size_t len = sizeof kDriveMapText - 1;
    const bool written = out && std::fwrite(kDriveMapText, 1, len, out) == len;
    if (!out || std::fclose(out) != 0 || !written) {
      *error = "cannot write " + map.string();
      return false;
    }
    return true;
  }
  std::string text;
  if (std::FILE* in = std::fopen(map.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, got);
    std::fclose(in);
  }
  std::string line;
  int n = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    line.assign(text, at, nl - at);
    at = nl + 1;
    ++n;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    char d = char(std::toupper(static_cast<unsigned char>(line[0])));
    if (line.size() < 3 || line[1] != '=' || d < 'A' || d > 'Z' || d == 'C') {
      *error = map.string() + ":" + std::to_string(n) + ": not a drive line (X=directory)";
      return false;
    }
    fs::path dir = line.substr(2);
    if (dir.is_relative()) dir = root / dir;
    if (!plat::dosfs::MapDrive(d, dir.lexically_normal().string())) {
      *error = map.string() + ":" + std::to_string(n) + ": cannot map drive " + d;
      return false;
    }
  }
  return true;
}

}  // namespace

bool SetUpEnvironment(const std::string& hostRoot, std::string* error) {
  std::error_code ec;
  fs::path root = fs::absolute(hostRoot, ec);
  if (ec) root = hostRoot;
  fs::create_directories(root, ec);
  if (!plat::dosfs::SetRoot(root.string())) {
    *error = "cannot make the environment root " + root.string();
    return false;
  }
  if (!ApplyDriveMap(root, error)) return false;

  for (const char* d : {"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\ORNAGRAF", "C:\\ORNAGRAF\\FONTS"}) {
    if (!plat::dosfs::IsDirectory(d) && !plat::dosfs::MakeDirectory(d)) {
      *error = std::string("cannot make ") + d + " in " + root.string();
      return false;
    }
  }
  // Defaults only where nothing is set: a user's own values stay.
  std::string v;
  if (plat::profile::GetProfileString("Ornagraf", "Dir", "", &v, 128) == 0 &&
      !plat::profile::WriteProfileString("Ornagraf", "Dir", "C:\\ORNAGRAF\\")) {
    *error = "cannot write C:\\WINDOWS\\WIN.INI in " + root.string();
    return false;
  }
  const char* ini = "C:\\ORNAGRAF\\ORNAGRAF.INI";
  if (!plat::dosfs::Exists(ini)) {
    if (!plat::profile::WritePrivateProfileString("OrnagrafConfig", "FontsDir", "C:\\ORNAGRAF\\FONTS\\",
                                                  ini) ||
        !plat::profile::WritePrivateProfileString("OrnagrafConfig", "Applic", "C:\\ORNAGRAF\\", ini)) {
      *error = std::string("cannot write ") + ini + " in " + root.string();
      return false;
    }
  }
  // The Bitstream reader's key map, beside the drawing application.
  const char* csd = "C:\\ORNAGRAF\\kernola.csd";
  if (!plat::dosfs::Exists(csd)) {
    const std::string bytes = KernolaCsdBytes();
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile(csd, &of, plat::OF_CREATE | plat::OF_WRITE);
    bool ok =
        h != plat::HFILE_ERROR && plat::FileWrite(h, bytes.data(), long(bytes.size())) == long(bytes.size());
    if (h != plat::HFILE_ERROR) plat::FileClose(h);
    if (!ok) {
      if (h != plat::HFILE_ERROR) plat::OpenFile(csd, &of, plat::OF_DELETE);
      *error = std::string("cannot write ") + csd + " in " + root.string();
      return false;
    }
  }
  return true;
}

namespace {

// The leftovers below one open folder; the folder's descriptor is closed
// here. Names are looked at before anything is asked of the host, so a big
// folder of fonts costs its listing and no call a file.
int RemoveLeftoversIn(int dirFd, int depth) {
  DIR* d = fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
    unsigned char type = e->d_type;
    const bool leftover = plat::IsReplacementLeftover(name);
    if (type == DT_UNKNOWN && (leftover || depth < 64)) {
      struct stat st;
      if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      if (depth >= 64) continue;
      int sub = openat(dirfd(d), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) removed += RemoveLeftoversIn(sub, depth + 1);
    } else if (type == DT_REG && leftover && unlinkat(dirfd(d), name, 0) == 0) {
      ++removed;
    }
  }
  closedir(d);
  return removed;
}

}  // namespace

int RemoveLeftovers(const std::string& hostRoot) {
  // Symbolic links are not followed, and folders deeper than 64 levels are
  // not entered; folders that cannot be read are passed over.
  int fd = ::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int removed = fd < 0 ? 0 : RemoveLeftoversIn(fd, 0);
  plat::dosfs::ForgetOwnChanges();
  return removed;
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

bool SingleInstanceLock::Acquire(const std::string& hostRoot) {
  if (fd_ >= 0) return false;  // this copy runs already
  std::string path = (fs::path(hostRoot) / LOCK_FILE_NAME).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  plat::dosfs::ForgetOwnChanges();
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SingleInstanceLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}
