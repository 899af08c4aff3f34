#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dosfs/dosfs.h"

namespace plat {
namespace {

bool MayChange();

// One host descriptor; duplicates share it and keep positions of their own.
// A replacement also knows the file it is to take the place of; until it is
// committed it is thrown away when its last handle closes.
struct OpenHostFile {
  int fd = -1;
  std::string dosPath;
  char drive = 0;
  bool canRead = false;
  bool canWrite = false;
  std::string tempHost;    // a replacement's own file
  std::string targetHost;  // the file it replaces
  bool replacesExisting = false;
  bool committed = false;
  // A replacement is seen by nobody before it is committed, so its bytes are
  // kept here and reach its file in one write when it is: a font file is
  // made of a few hundred small writes and seeks back to headers. Not used
  // on a drive with a size limit, whose growth is counted on the host.
  bool inMemory = false;
  std::string image;
  ~OpenHostFile() {
    if (fd >= 0) ::close(fd);
    if (!tempHost.empty() && !committed && MayChange()) {
      dosfs::FolderChange change(tempHost);
      if (::unlink(tempHost.c_str()) == 0) {
        change.Removed(tempHost);
        change.Done();
      }
    }
  }
};

struct HandleEntry {
  std::shared_ptr<OpenHostFile> file;
  long pos = 0;
};

// A file opened for reading in a short run, kept open after its handles
// close: the same file opened again (a font is opened for its name, its
// data and its conversion) gets a new handle on it without the host being
// asked. Dropped when the run replaces or deletes the file through this
// layer, and when it says it changed things outside it.
struct KeptReader {
  std::shared_ptr<OpenHostFile> file;
  std::string host;
  std::uint64_t forgets = 0;
};
constexpr std::size_t kKeptReaders = 8;

// As on DOS, handles below 5 are the standard devices, so the first file
// gets 5 and a handle is never 0 ("no file").
constexpr HFILE kFirstHandle = 5;
constexpr HFILE kLastHandle = 254;

struct FileState {
  std::map<HFILE, HandleEntry> handles;
  std::map<std::string, KeptReader> readers;  // by DOS path
  std::array<long long, 26> limits{};         // < 0: none
  FileFault fault = FileFault::None;
  long faultAt = 0;
  long changes = 0;
  FileState() { limits.fill(-1); }
  void Reset() {
    handles.clear();
    readers.clear();
    limits.fill(-1);
    fault = FileFault::None;
    faultAt = changes = 0;
  }
};
// Made on first use, so that a library's load-time constructor may use it.
FileState& Files() {
  static FileState state;
  return state;
}

// Every call that changes a file asks first, so that tests can make any one
// of them fail, or stop all from one on.
bool MayChange() {
  FileState& f = Files();
  if (f.fault == FileFault::None) return true;
  ++f.changes;
  if (f.fault == FileFault::StopAll) return f.changes < f.faultAt;
  return f.changes != f.faultAt;
}

// The readers kept of a host file that is about to be replaced or removed.
void DropReaders(const std::string& host) {
  auto& kept = Files().readers;
  for (auto it = kept.begin(); it != kept.end();)
    it = it->second.host == host ? kept.erase(it) : std::next(it);
}

HandleEntry* Find(HFILE h) {
  auto it = Files().handles.find(h);
  return it == Files().handles.end() ? nullptr : &it->second;
}

HFILE NewHandle(HandleEntry e) {
  for (HFILE h = kFirstHandle; h <= kLastHandle; ++h)
    if (!Files().handles.count(h)) {
      Files().handles.emplace(h, std::move(e));
      return h;
    }
  return HFILE_ERROR;
}

int DriveIndex(char d) {
  if (d >= 'a' && d <= 'z') d = char(d - 'a' + 'A');
  return (d >= 'A' && d <= 'Z') ? d - 'A' : -1;
}

// Bytes held by the regular files below a host directory. Symbolic links
// are not followed, so a loop in the tree cannot make this run forever.
long long UsedBytes(const std::string& dir, int depth = 0) {
  if (depth > 64) return 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  long long sum = 0;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    std::string p = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode))
      sum += st.st_size;
    else if (S_ISDIR(st.st_mode))
      sum += UsedBytes(p, depth + 1);
  }
  closedir(d);
  return sum;
}

// How many bytes of growth the drive still allows (LLONG_MAX without a limit).
long long RoomOnDrive(char drive) {
  int i = DriveIndex(drive);
  if (i < 0 || Files().limits[i] < 0) return LLONG_MAX;
  std::string dir = dosfs::DriveHostDir(drive);
  if (dir.empty()) return 0;
  long long room = Files().limits[i] - UsedBytes(dir);
  return room < 0 ? 0 : room;
}

long HostLength(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return long(st.st_size);
}

long LengthOf(const OpenHostFile& f) { return f.inMemory ? long(f.image.size()) : HostLength(f.fd); }

// Puts a replacement's bytes into its file and goes on without the copy in
// memory; false when the host takes them not all.
bool WriteOut(OpenHostFile& f) {
  if (!f.inMemory) return true;
  const std::string& b = f.image;
  std::size_t done = 0;
  while (done < b.size()) {
    ssize_t n = ::pwrite(f.fd, b.data() + done, b.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  if (::ftruncate(f.fd, off_t(b.size())) != 0) return false;
  f.inMemory = false;
  f.image.clear();
  f.image.shrink_to_fit();
  return true;
}

void SetRecordPath(OFSTRUCT* of, const std::string& path) {
  std::memset(of->szPathName, 0, sizeof of->szPathName);
  if (path.size() < sizeof of->szPathName) std::memcpy(of->szPathName, path.data(), path.size());
}

HFILE Fail(OFSTRUCT* of, std::uint16_t code) {
  of->nErrCode = code;
  return HFILE_ERROR;
}

}  // namespace

HFILE OpenFile(const char* dosPath, OFSTRUCT* of, unsigned mode) {
  if (!of) return HFILE_ERROR;
  std::string name;
  if (mode & OF_REOPEN)
    name.assign(of->szPathName, strnlen(of->szPathName, sizeof of->szPathName));
  else if (dosPath)
    name = dosPath;
  of->cBytes = sizeof(OFSTRUCT);
  of->fFixedDisk = 1;
  of->nErrCode = 0;

  std::string full;
  if (!dosfs::FullPath(name, &full)) {
    if (!(mode & OF_REOPEN)) SetRecordPath(of, "");
    return Fail(of, 3);
  }
  // The record holds 127 characters and the terminating NUL: a longer name
  // cannot be opened, since it could not be reopened from the record.
  if (full.size() >= sizeof of->szPathName) return Fail(of, 3);
  SetRecordPath(of, full);
  if (mode & OF_PARSE) return 1;
  if (full.back() == '\\' || full.find_first_of("*?") != std::string::npos) return Fail(of, 3);

  std::string host;
  if (!dosfs::ToHost(full, &host, dosfs::Resolve::Existing)) {
    std::string parent;
    bool dirsExist = dosfs::ToHost(full, &parent, dosfs::Resolve::ForCreate);
    if (!dirsExist) return Fail(of, 3);
    if (!(mode & OF_CREATE)) return Fail(of, 2);
    host = parent;
  }

  // Deleting, creating and writing look at the file first (its kind, its
  // read-only mark); opening to read lets the open and the check after it
  // tell, without a call more for each of the many files a font list opens.
  struct stat st = {};
  const bool readOnly =
      !(mode & (OF_DELETE | OF_CREATE)) && (mode & 3) != OF_WRITE && (mode & 3) != OF_READWRITE;
  if (readOnly && dosfs::ShortRun()) {
    auto& kept = Files().readers;
    auto it = kept.find(full);
    if (it != kept.end() && it->second.host == host && it->second.forgets == dosfs::ForgetCount()) {
      if (Files().handles.size() >= std::size_t(kLastHandle - kFirstHandle + 1)) return Fail(of, 4);
      if (mode & OF_EXIST) return 1;
      HFILE h = NewHandle(HandleEntry{it->second.file, 0});
      return h == HFILE_ERROR ? Fail(of, 4) : h;
    }
    if (it != kept.end()) kept.erase(it);
  } else if (!readOnly) {
    DropReaders(host);
  }
  bool exists = !readOnly && stat(host.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return Fail(of, 5);

  if (mode & OF_DELETE) {
    if (!exists) return Fail(of, 2);
    if (!(st.st_mode & S_IWUSR)) return Fail(of, 5);
    if (!MayChange()) return Fail(of, 5);
    dosfs::FolderChange change(host);
    if (::unlink(host.c_str()) != 0) return Fail(of, errno == ENOENT ? 2 : 5);
    change.Removed(host);
    change.Done();
    return 1;
  }

  auto file = std::make_shared<OpenHostFile>();
  file->dosPath = full;
  file->drive = full[0];
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (mode & OF_CREATE) {
    // Creating opens for reading and writing, whatever access was asked.
    if (exists && !(st.st_mode & S_IWUSR)) return Fail(of, 5);
    if (!MayChange()) return Fail(of, 5);
    flags |= O_RDWR | O_CREAT | O_TRUNC;
    file->canRead = file->canWrite = true;
  } else {
    switch (mode & 3) {
      case OF_WRITE:
        flags |= O_WRONLY;
        file->canWrite = true;
        break;
      case OF_READWRITE:
        flags |= O_RDWR;
        file->canRead = file->canWrite = true;
        break;
      default:
        flags |= O_RDONLY;
        file->canRead = true;
        break;
    }
    if (file->canWrite && !(st.st_mode & S_IWUSR)) return Fail(of, 5);
  }
  if (Files().handles.size() >= std::size_t(kLastHandle - kFirstHandle + 1)) return Fail(of, 4);
  {
    // Creating enters the file into its folder's kept listing.
    std::unique_ptr<dosfs::FolderChange> change;
    if (flags & O_CREAT) change = std::make_unique<dosfs::FolderChange>(host);
    file->fd = ::open(host.c_str(), flags, 0666);
    if (change && file->fd >= 0) {
      change->Added(host);
      change->Done();
    }
  }
  if (file->fd < 0) {
    switch (errno) {
      case ENOENT:
        return Fail(of, 2);
      case ENOTDIR:
        return Fail(of, 3);
      case EMFILE:
      case ENFILE:
        return Fail(of, 4);
      default:
        return Fail(of, 5);
    }
  }
  // Opened without blocking so that a pipe in its place cannot hang us;
  // only regular files are files here, and on those the flag has no effect,
  // so it can stay.
  struct stat fst;
  if (fstat(file->fd, &fst) != 0 || !S_ISREG(fst.st_mode)) return Fail(of, 5);
  if (readOnly && dosfs::ShortRun()) {
    auto& kept = Files().readers;
    if (kept.size() >= kKeptReaders) kept.clear();
    kept[full] = KeptReader{file, host, dosfs::ForgetCount()};
  }

  if (mode & OF_EXIST) return 1;  // the record is filled in; the file closes here
  HFILE h = NewHandle(HandleEntry{std::move(file), 0});
  if (h == HFILE_ERROR) return Fail(of, 4);
  return h;
}

long FileRead(HFILE h, void* buf, long count) {
  HandleEntry* e = Find(h);
  if (!e || !e->file->canRead || count < 0 || (count > 0 && !buf)) return HFILE_ERROR;
  auto* p = static_cast<char*>(buf);
  if (e->file->inMemory) {
    const std::string& b = e->file->image;
    long n = e->pos >= long(b.size()) ? 0 : std::min(count, long(b.size()) - e->pos);
    if (n > 0) std::memcpy(p, b.data() + e->pos, std::size_t(n));
    e->pos += n;
    return n;
  }
  long done = 0;
  while (done < count) {
    ssize_t n = ::pread(e->file->fd, p + done, std::size_t(count - done), off_t(e->pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return HFILE_ERROR;
      break;
    }
    if (n == 0) break;
    done += long(n);
  }
  e->pos += done;
  return done;
}

long FileWrite(HFILE h, const void* buf, long count) {
  HandleEntry* e = Find(h);
  if (!e || !e->file->canWrite || count < 0 || (count > 0 && !buf)) return HFILE_ERROR;
  if (count == 0) return 0;
  if (!MayChange()) return 0;
  dosfs::FilesChanged();
  long long room = RoomOnDrive(e->file->drive);
  if (room != LLONG_MAX && !WriteOut(*e->file)) return HFILE_ERROR;
  if (e->file->inMemory) {
    std::string& b = e->file->image;
    const std::size_t at = std::size_t(e->pos);
    if (at + std::size_t(count) > b.size()) b.resize(at + std::size_t(count), '\0');
    std::memcpy(b.data() + at, buf, std::size_t(count));
    e->pos += count;
    return count;
  }
  if (room != LLONG_MAX) {
    // The length is only needed against a size limit; without one a write
    // costs no extra system call.
    long len = HostLength(e->file->fd);
    if (len < 0) return HFILE_ERROR;
    // Bytes that overwrite the file cost nothing; only growth is counted.
    long long end = (long long)e->pos + count;
    long long limitEnd = (long long)len + room;
    if (end > limitEnd) {
      long long allowed = limitEnd - e->pos;
      count = allowed > 0 ? long(allowed) : 0;
    }
    if (count == 0) return 0;
  }
  auto* p = static_cast<const char*>(buf);
  long done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(e->file->fd, p + done, std::size_t(count - done), off_t(e->pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0 && errno != ENOSPC) return HFILE_ERROR;
      break;
    }
    if (n == 0) break;
    done += long(n);
  }
  e->pos += done;
  return done;
}

long FileSeek(HFILE h, long offset, int origin) {
  HandleEntry* e = Find(h);
  if (!e) return -1;
  long long base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = e->pos;
      break;
    case 2: {
      long len = LengthOf(*e->file);
      if (len < 0) return -1;
      base = len;
      break;
    }
    default:
      return -1;
  }
  long long np = base + offset;
  if (np < 0 || np > LONG_MAX) return -1;
  e->pos = long(np);
  return e->pos;
}

long FileTell(HFILE h) {
  HandleEntry* e = Find(h);
  return e ? e->pos : -1;
}

long FileLength(HFILE h) {
  HandleEntry* e = Find(h);
  return e ? LengthOf(*e->file) : -1;
}

bool FileTruncate(HFILE h, long length) {
  HandleEntry* e = Find(h);
  if (!e || !e->file->canWrite || length < 0) return false;
  const long long room = RoomOnDrive(e->file->drive);
  if (room != LLONG_MAX && !WriteOut(*e->file)) return false;
  long len = LengthOf(*e->file);
  if (len < 0) return false;
  if (length > len && length - len > room) return false;
  if (!MayChange()) return false;
  dosfs::FilesChanged();
  if (e->file->inMemory) {
    e->file->image.resize(std::size_t(length), '\0');
    return true;
  }
  return ::ftruncate(e->file->fd, off_t(length)) == 0;
}

HFILE FileDuplicate(HFILE h) {
  HandleEntry* e = Find(h);
  if (!e) return HFILE_ERROR;
  HandleEntry copy = *e;
  return NewHandle(std::move(copy));
}

bool FileClose(HFILE h) { return Files().handles.erase(h) == 1; }

std::string FilePath(HFILE h) {
  HandleEntry* e = Find(h);
  return e ? e->file->dosPath : std::string();
}

namespace {

// A name of our own beside the file: made with O_EXCL so that nothing there
// is ever reused, with the creation mode a new file gets (the umask applies).
int MakeTempBeside(const std::string& host, std::string* temp) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long seed = 0;
  if (!seed)
    seed = (unsigned long long)::getpid() * 0x9E3779B97F4A7C15ull ^ (unsigned long long)::time(nullptr);
  std::size_t slash = host.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = REPLACEMENT_PREFIX;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      name += kChars[(seed >> 33) % (sizeof kChars - 1)];
    }
    *temp = dir + name;
    dosfs::FolderChange change(*temp);
    int fd = ::open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      change.Added(*temp);
      change.Done();
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Copies the whole of from into to; false when a read or write fails.
bool CopyContents(int from, int to) {
  char buf[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(from, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::pwrite(to, buf + done, std::size_t(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
}

// The whole of a file into memory, read straight into the image (sized by
// the length the host gives, and grown should the file be longer by now);
// false when a read fails.
bool ReadContents(int from, long long length, std::string* to) {
  to->clear();
  std::size_t have = 0;
  to->resize(length > 0 ? std::size_t(length) : 0);
  for (;;) {
    if (have == to->size()) to->resize(have + 4096);
    ssize_t n = ::read(from, to->data() + have, to->size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    have += std::size_t(n);
  }
  to->resize(have);
  return true;
}

}  // namespace

HFILE OpenReplacement(const char* dosPath, OFSTRUCT* of, bool keepContents, std::size_t room) {
  if (!of) return HFILE_ERROR;
  of->cBytes = sizeof(OFSTRUCT);
  of->fFixedDisk = 1;
  of->nErrCode = 0;
  std::string full;
  if (!dosPath || !dosfs::FullPath(dosPath, &full)) {
    SetRecordPath(of, "");
    return Fail(of, 3);
  }
  if (full.size() >= sizeof of->szPathName) return Fail(of, 3);
  SetRecordPath(of, full);
  if (full.back() == '\\' || full.find_first_of("*?") != std::string::npos) return Fail(of, 3);
  std::string host;
  bool exists = dosfs::ToHost(full, &host, dosfs::Resolve::Existing);
  if (!exists && !dosfs::ToHost(full, &host, dosfs::Resolve::ForCreate)) return Fail(of, 3);
  struct stat st = {};
  if (exists) {
    if (stat(host.c_str(), &st) != 0) return Fail(of, 2);
    if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) return Fail(of, 5);
  }
  if (Files().handles.size() >= std::size_t(kLastHandle - kFirstHandle + 1)) return Fail(of, 4);
  if (!MayChange()) return Fail(of, 5);

  auto file = std::make_shared<OpenHostFile>();
  file->dosPath = full;
  file->drive = full[0];
  file->canRead = file->canWrite = true;
  file->targetHost = host;
  file->replacesExisting = exists;
  file->fd = MakeTempBeside(host, &file->tempHost);
  if (file->fd < 0) {
    file->tempHost.clear();
    return Fail(of, errno == EMFILE || errno == ENFILE ? 4 : 5);
  }
  const long long driveRoom = RoomOnDrive(file->drive);
  file->inMemory = driveRoom == LLONG_MAX;
  if (file->inMemory) {
    // What is kept and what the caller means to write, held at once: an
    // image grown by doubling would copy itself and touch fresh memory at
    // every step.
    const std::size_t kept = exists && keepContents ? std::size_t(st.st_size) : 0;
    file->image.reserve(kept + room);
  }
  if (exists) {
    // The new file keeps the old one's permissions.
    ::fchmod(file->fd, st.st_mode & 07777);
    if (keepContents) {
      int old = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      bool ok = old >= 0 && (driveRoom == LLONG_MAX || (long long)st.st_size <= driveRoom) &&
                (file->inMemory ? ReadContents(old, st.st_size, &file->image) : CopyContents(old, file->fd));
      if (old >= 0) ::close(old);
      if (!ok) return Fail(of, 5);  // the copy goes away with file
    }
  }
  HFILE h = NewHandle(HandleEntry{std::move(file), 0});
  if (h == HFILE_ERROR) return Fail(of, 4);
  return h;
}

bool FileCommit(HFILE h) {
  HandleEntry* e = Find(h);
  if (!e) return false;
  std::shared_ptr<OpenHostFile> file = e->file;
  if (file->tempHost.empty()) return FileClose(h);
  bool ok = !file->committed && MayChange() && WriteOut(*file);
  if (ok) {
    DropReaders(file->targetHost);
    dosfs::FolderChange change(file->targetHost);
    ok = std::rename(file->tempHost.c_str(), file->targetHost.c_str()) == 0;
    if (ok) {
      change.Removed(file->tempHost);
      change.Added(file->targetHost);
      change.Done();
    }
  }
  if (ok) file->committed = true;
  FileClose(h);
  return ok;
}

bool ReplacesExisting(HFILE h) {
  HandleEntry* e = Find(h);
  return e && e->file->replacesExisting;
}

bool IsReplacementLeftover(const std::string& hostName) {
  std::size_t plen;
  if (hostName.compare(0, std::strlen(REPLACEMENT_PREFIX), REPLACEMENT_PREFIX) == 0)
    plen = std::strlen(REPLACEMENT_PREFIX);
  else if (hostName.compare(0, 9, ".profile-") == 0)
    plen = 9;
  else
    return false;
  if (hostName.size() != plen + 6) return false;
  for (std::size_t i = plen; i < hostName.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(hostName[i]))) return false;
  return true;
}

void InjectFileFault(long n, FileFault kind) {
  FileState& f = Files();
  f.fault = n > 0 ? kind : FileFault::None;
  f.faultAt = n;
  f.changes = 0;
}

long FileChangesCounted() { return Files().changes; }

void SetDriveSizeLimit(char drive, long long bytes) {
  int i = DriveIndex(drive);
  if (i >= 0) Files().limits[i] = bytes < 0 ? -1 : bytes;
}

std::size_t OpenHandleCount() { return Files().handles.size(); }

void ResetFiles() { Files().Reset(); }

}  // namespace plat
