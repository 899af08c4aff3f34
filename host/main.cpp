// svg2scodl: exports an SVG drawing to SCODL through the filmout filter, the
// way the drawing application does: it loads libfilmout.so from its own
// directory, hands the filter its objects and renders what the filter
// leaves to the host.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "host/export.h"
#include "host/svg.h"
#include "host/verify.h"
#include "platform/dosfs/dosfs.h"

namespace {

constexpr char kVersion[] = "svg2scodl (kernola) " KERNOLA_VERSION;

void Usage(std::ostream& o) {
  o << "usage: svg2scodl [options] IN.svg -o OUT.scd\n"
       "Exports an SVG drawing to a SCODL film recorder file through libfilmout.so.\n"
       "\n"
       "  -o, --output FILE     the SCODL file to write (required; '-' for standard output;\n"
       "                        IN.svg '-' reads standard input)\n"
       "      --white           white background (default: black)\n"
       "      --no-end-of-image leave out the end-of-image record\n"
       "      --dialog          let the filter ask its options in its dialog,\n"
       "                        shown as a window (needs a display)\n"
       "      --font FAMILY     the installed family for text whose own is not\n"
       "                        installed (default: the first installed font's)\n"
       "      --root DIR        the environment root (default: $KERNOLA_ROOT,\n"
       "                        else ${XDG_DATA_HOME:-~/.local/share}/kernola)\n"
       "  -q, --quiet           no warnings\n"
       "  -h, --help            this help\n"
       "      --version         the version\n";
}

int Fail(const std::string& msg) {
  std::cerr << "svg2scodl: " << msg << "\n";
  return 1;
}

std::string OwnDirectory() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p(buf);
  auto slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

// The filter and its clipping library: beside the program in a build, in
// the private library directory once installed.
std::string FilterDirectory() {
  const std::string own = OwnDirectory();
#ifdef KERNOLA_INSTALLED_FILTER_DIR
  if (access((own + "/libfilmout.so").c_str(), F_OK) != 0) return own + "/" KERNOLA_INSTALLED_FILTER_DIR;
#endif
  return own;
}

mode_t CurrentUmask() {
  const mode_t m = umask(0);
  umask(m);
  return m;
}

std::uint32_t Fnv(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// Seven upper-case hex digits: with one letter in front, an exact 8.3 name.
std::string Hex7(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%07X", v & 0xFFFFFFFu);
  return b;
}

// Copies a file's bytes into an open descriptor; false on any short write
// (a write that takes nothing says `stalled`).
bool CopyInto(const std::string& from, int fd, const char* stalled, std::string* error) {
  int in = open(from.c_str(), O_RDONLY);
  if (in < 0) {
    *error = std::strerror(errno);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(fd, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        *error = w < 0 ? std::strerror(errno) : stalled;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  return ok;
}

// The finished work file onto standard output.
bool CopyToStdout(const std::string& from, std::string* error) {
  return CopyInto(from, STDOUT_FILENO, "nothing written", error);
}

// Puts the finished work file in place of `to`. A rename where it can; across
// file systems the bytes go to a new file beside `to` first, which is renamed
// over it only once every byte is written, so `to` is either the old file or
// the new one, never a part of it. The work file is gone afterwards.
bool MoveFile(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    *error = std::strerror(errno);
    return false;
  }
  const auto slash = to.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
  std::string tmp = dir + "/.svg2scodl-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (stat(to.c_str(), &st) == 0)
    fchmod(fd, st.st_mode & 07777);
  else
    fchmod(fd, 0666 & ~CurrentUmask());
  bool ok = CopyInto(from, fd, "the disk is full", error);
  if (ok && fsync(fd) != 0) {
    *error = std::strerror(errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  if (ok && rename(tmp.c_str(), to.c_str()) != 0) {
    *error = std::strerror(errno);
    ok = false;
  }
  if (!ok)
    unlink(tmp.c_str());
  else
    unlink(from.c_str());
  return ok;
}

// A work file of this program: "T", seven upper-case hex digits, ".SCD".
bool IsWorkFileName(const std::string& n) {
  if (n.size() != 12 || n[0] != 'T' || n.compare(8, 4, ".SCD") != 0) return false;
  for (int i = 1; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(n[i])) || std::islower(static_cast<unsigned char>(n[i])))
      return false;
  return true;
}

// Each running copy holds a shared lock on drive C's directory from before
// it makes its work file until it has moved it away. A copy that can take
// the lock exclusively is the only one running: work files left then are
// from runs that were killed, and are removed.
int LockDrive(const std::string& drive) {
  int fd = open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (DIR* d = opendir(drive.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (!IsWorkFileName(n)) continue;
        const std::string path = drive + "/" + n;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
      }
      closedir(d);
    }
  }
  // Exclusive or not yet, the run goes on under a shared lock.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  return fd;
}

std::string EnvironmentRoot(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* r = std::getenv("KERNOLA_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kernola";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/kernola";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  host::ExportOptions opts;
  std::string in, out, root, defaultFamily;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* dst) {
      if (i + 1 >= argc) {
        std::cerr << "svg2scodl: " << a << " needs a value\n";
        Usage(std::cerr);
        std::exit(2);
      }
      *dst = argv[++i];
    };
    if (a == "-h" || a == "--help") {
      Usage(std::cout);
      return 0;
    } else if (a == "--version") {
      std::cout << kVersion << "\n";
      return 0;
    } else if (a == "-o" || a == "--output") {
      value(&out);
    } else if (a.rfind("--output=", 0) == 0) {
      out = a.substr(9);
    } else if (a == "--white") {
      opts.white = true;
    } else if (a == "--no-end-of-image") {
      opts.endOfImage = false;
    } else if (a == "--dialog") {
      opts.dialog = true;
    } else if (a == "--root") {
      value(&root);
    } else if (a == "--font") {
      value(&defaultFamily);
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::cerr << "svg2scodl: unknown option " << a << "\n";
      Usage(std::cerr);
      return 2;
    } else if (in.empty()) {
      in = a;
    } else {
      std::cerr << "svg2scodl: more than one input file\n";
      Usage(std::cerr);
      return 2;
    }
  }
  if (in.empty() || out.empty()) {
    std::cerr << "svg2scodl: " << (in.empty() ? "no input file" : "no output file (-o)") << "\n";
    Usage(std::cerr);
    return 2;
  }

  std::string text;
  if (in == "-") {
    // The drawing from standard input, as a filter in a pipe takes it.
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    if (std::cin.bad()) return Fail("cannot read standard input");
    text = ss.str();
  } else {
    // One buffer of the file's size, filled by reads straight into it. A
    // read that fails ends the text there, as a stream's would.
    const int fd = open(in.c_str(), O_RDONLY);
    if (fd < 0) return Fail("cannot read " + in + ": " + std::strerror(errno));
    struct stat fs;
    std::size_t used = 0;
    text.resize(fstat(fd, &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_size > 0 ? std::size_t(fs.st_size) + 1
                                                                             : 65536);
    for (;;) {
      if (used == text.size()) text.resize(text.size() * 2);
      const ssize_t n = read(fd, text.data() + used, text.size() - used);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      used += std::size_t(n);
    }
    close(fd);
    text.resize(used);
  }
  const bool toStdout = out == "-";
  host::Warnings warn([&](const std::string& w) {
    if (!quiet) std::cerr << "svg2scodl: warning: " << w << "\n";
  });
  host::SvgDocument doc;
  std::string error;
  if (!doc.Load(std::move(text), &error)) return Fail(in + ": " + error);
  doc.SetDefaultFamily(defaultFamily);

  // The filter takes the same environment root when it is loaded.
  const std::string envRoot = EnvironmentRoot(root);
  if (envRoot.empty()) return Fail("no environment root: set KERNOLA_ROOT or use --root");
  setenv("KERNOLA_ROOT", envRoot.c_str(), 1);
  if (!plat::dosfs::SetRoot(envRoot)) return Fail("cannot make the environment root " + envRoot);

  // --dialog: the filter's options dialog is a real window when there is a
  // display. The window system goes into the process before the filter,
  // which finds it there; without --dialog no window system is loaded at
  // all, and without a display the dialog is answered headless (cancelled,
  // which loses nothing).
  bool display = false;
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* e = std::getenv(v); e && *e) display = true;
  if (opts.dialog && display) {
    const std::string windows = FilterDirectory() + "/libplatui_qt.so";
    if (!dlopen(windows.c_str(), RTLD_NOW | RTLD_GLOBAL))
      return Fail(std::string("cannot show the options dialog: ") + dlerror());
  }

  const std::string binDir = FilterDirectory();
  const std::string filterPath = binDir + "/libfilmout.so";
  host::FilterApi api;
  if (!host::LoadFilter(filterPath, &api, &error)) return Fail(error);

  // DOS names that stand for long host names are aliases worked out from a
  // directory's listing, and a listing changes while other programs make
  // and remove files. So the filter is given only exact 8.3 names: its own
  // directory through a link in the environment root, and a work file
  // there, which becomes the output when the export is over.
  const std::string drive = plat::dosfs::DriveHostDir('C');
  const std::string linkName = "B" + Hex7(Fnv(binDir));
  const std::string link = drive + "/" + linkName;
  {
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0 || std::string(target, static_cast<std::size_t>(n)) != binDir) {
      unlink(link.c_str());
      if (symlink(binDir.c_str(), link.c_str()) != 0 && errno != EEXIST) {
        host::UnloadFilter(&api);
        return Fail("cannot make the link " + link + ": " + std::strerror(errno));
      }
    }
  }
  const std::string filterDos = "C:\\" + linkName + "\\FILMOUT.DLL";
  const std::string workName = "T" + Hex7(static_cast<std::uint32_t>(getpid())) + ".SCD";
  const std::string work = drive + "/" + workName;
  const std::string outDos = "C:\\" + workName;
  const int driveLock = LockDrive(drive);
  unlink(work.c_str());

  // The output must be ours to write before anything is exported.
  struct stat st;
  const bool existed = !toStdout && stat(out.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    host::UnloadFilter(&api);
    return Fail("cannot write " + out + ": it is a directory");
  }
  if (!toStdout) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
      host::UnloadFilter(&api);
      return Fail("cannot create " + out + ": " + std::strerror(errno));
    }
    close(fd);
  }
  auto dropOutput = [&] {
    if (!existed && !toStdout) unlink(out.c_str());
    unlink(work.c_str());
  };

  host::ExportStats stats;
  int rc = host::ExportSvg(doc, api, outDos, filterDos, opts, warn, &stats, &error);
  host::UnloadFilter(&api);
  if (rc != 0) {
    dropOutput();
    return Fail(error);
  }
  // The old output is replaced only by a complete new one.
  std::string why;
  if (!host::VerifyScodl(work, opts.endOfImage, &why)) {
    dropOutput();
    return Fail("the output file " + out + " is incomplete: " + why + " (a write failed: is the disk full?)" +
                (existed ? "; the old file is kept" : ""));
  }
  if (toStdout) {
    // Only a verified file reaches the pipe.
    const bool sent = CopyToStdout(work, &error);
    unlink(work.c_str());
    if (!sent) return Fail("cannot write standard output: " + error);
  } else if (!MoveFile(work, out, &error)) {
    dropOutput();
    return Fail("cannot write " + out + ": " + error + (existed ? "; the old file is kept" : ""));
  }
  if (driveLock >= 0) close(driveLock);
  return 0;
}
