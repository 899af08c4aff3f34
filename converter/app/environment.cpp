#include "converter/app/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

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
// folder of fonts costs its listing and no call a file. With the folder's
// host path as the DOS layer names it (`hostDir`, "" when it does not), the
// listing is handed to the layer, which then need not read the folder again.
int RemoveLeftoversIn(int dirFd, int depth, const std::string& hostDir) {
  // A folder the layer has listed in this short run is not read again.
  std::vector<std::pair<std::string, unsigned char>> kept;
  const bool known = !hostDir.empty() && plat::dosfs::KeptListing(hostDir, &kept);
  struct stat dirSt = {};
  const bool keep = !known && !hostDir.empty() && fstat(dirFd, &dirSt) == 0;
  const struct timespec readStart = plat::dosfs::ReadingStarts();
  DIR* d = known ? nullptr : fdopendir(dirFd);
  if (!known && !d) {
    ::close(dirFd);
    return 0;
  }
  int removed = 0;
  std::vector<std::pair<std::string, unsigned char>> entries;
  std::size_t next = 0;
  for (;;) {
    const char* name;
    unsigned char type;
    if (known) {
      if (next == kept.size()) break;
      name = kept[next].first.c_str();
      type = kept[next].second;
      ++next;
    } else {
      dirent* e = readdir(d);
      if (!e) break;
      name = e->d_name;
      type = e->d_type;
    }
    if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
    if (keep) entries.emplace_back(name, type);
    const bool leftover = plat::IsReplacementLeftover(name);
    if (type == DT_UNKNOWN && (leftover || depth < 64)) {
      struct stat st;
      if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR) {
      if (depth >= 64) continue;
      int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0)
        removed += RemoveLeftoversIn(sub, depth + 1, hostDir.empty() ? std::string() : hostDir + "/" + name);
    } else if (type == DT_REG && leftover) {
      // The layer's kept listing takes the removal in.
      std::unique_ptr<plat::dosfs::FolderChange> change;
      if (known) change = std::make_unique<plat::dosfs::FolderChange>(hostDir + "/" + name);
      if (unlinkat(dirFd, name, 0) != 0) continue;
      ++removed;
      if (keep) entries.pop_back();
      if (change) {
        change->Removed(hostDir + "/" + name);
        change->Done();
      }
    }
  }
  if (d)
    closedir(d);
  else
    ::close(dirFd);
  if (keep) plat::dosfs::KeepListing(hostDir, dirSt, readStart, std::move(entries));
  return removed;
}

}  // namespace

int RemoveLeftovers(const std::string& hostRoot) {
  // Symbolic links are not followed, and folders deeper than 64 levels are
  // not entered; folders that cannot be read are passed over.
  int fd = ::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // The folders' listings go to the DOS layer under the names it gives them
  // when this is the root it knows, with what was removed left out.
  const std::string& known = plat::dosfs::Root();
  struct stat a, b;
  const bool same = !known.empty() && fstat(fd, &a) == 0 && stat(known.c_str(), &b) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  const int removed = RemoveLeftoversIn(fd, 0, same ? known : std::string());
  if (removed > 0 && !same) plat::dosfs::ForgetOwnChanges();
  return removed;
}

SingleInstanceLock::~SingleInstanceLock() { Release(); }

bool SingleInstanceLock::Acquire(const std::string& hostRoot) {
  if (fd_ >= 0) return false;  // this copy runs already
  std::string path = (fs::path(hostRoot) / LOCK_FILE_NAME).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // Made once: the root's listing, if one is kept, now lacks it.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    plat::dosfs::ForgetOwnChanges();
  }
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
