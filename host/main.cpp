// svg2scodl: exports an SVG drawing to SCODL through the filmout filter, the
// way the drawing application does: it loads libfilmout.so from its own
// directory, hands the filter its objects and renders what the filter
// leaves to the host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/export.h"
#include "host/svg.h"
#include "host/verify.h"
#include "platform/dosfs/dosfs.h"

namespace {

constexpr char kVersion[] = "svg2scodl (kernola) 0.1.0";

void Usage(std::ostream& o) {
  o << "usage: svg2scodl [options] IN.svg -o OUT.scd\n"
       "Exports an SVG drawing to a SCODL film recorder file through libfilmout.so.\n"
       "\n"
       "  -o, --output FILE     the SCODL file to write (required)\n"
       "      --white           white background (default: black)\n"
       "      --no-end-of-image leave out the end-of-image record\n"
       "      --dialog          let the filter ask its options dialog instead\n"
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

std::string Absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return p;
  return std::string(cwd) + "/" + p;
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
  std::string in, out, root;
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
      return 2;
    } else if (a == "--version") {
      std::cout << kVersion << "\n";
      return 2;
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
  {
    std::ifstream f(in, std::ios::binary);
    if (!f) return Fail("cannot read " + in + ": " + std::strerror(errno));
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return Fail("cannot read " + in);
    text = ss.str();
  }
  host::Warnings warn([&](const std::string& w) {
    if (!quiet) std::cerr << "svg2scodl: warning: " << w << "\n";
  });
  host::Drawing drawing;
  std::string error;
  if (!host::ParseSvg(text, &drawing, warn, &error)) return Fail(in + ": " + error);

  // The filter takes the same environment root when it is loaded.
  const std::string envRoot = EnvironmentRoot(root);
  if (envRoot.empty()) return Fail("no environment root: set KERNOLA_ROOT or use --root");
  setenv("KERNOLA_ROOT", envRoot.c_str(), 1);
  if (!plat::dosfs::SetRoot(envRoot)) return Fail("cannot make the environment root " + envRoot);

  const std::string filterPath = OwnDirectory() + "/libfilmout.so";
  host::FilterApi api;
  if (!host::LoadFilter(filterPath, &api, &error)) return Fail(error);

  // The filter creates the file under the name it is given in DOS form; a
  // file that exists keeps its own name through its short alias.
  const std::string outHost = Absolute(out);
  struct stat st;
  const bool existed = stat(outHost.c_str(), &st) == 0;
  bool created = false;
  if (!existed) {
    int fd = open(outHost.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      close(fd);
      created = true;
    }
  } else if (S_ISDIR(st.st_mode)) {
    host::UnloadFilter(&api);
    return Fail("cannot write " + out + ": it is a directory");
  }
  std::string outDos, filterDos;
  if (!plat::dosfs::FromHost(outHost, &outDos)) {
    if (created) unlink(outHost.c_str());
    host::UnloadFilter(&api);
    return Fail("cannot write " + out + ": the name has no DOS form");
  }
  if (!plat::dosfs::FromHost(filterPath, &filterDos)) {
    if (created) unlink(outHost.c_str());
    host::UnloadFilter(&api);
    return Fail("the filter's directory has no DOS form: " + filterPath);
  }

  host::ExportStats stats;
  int rc = host::ExportDrawing(drawing, api, outDos, filterDos, opts, warn, &stats, &error);
  host::UnloadFilter(&api);
  if (rc != 0) {
    struct stat now;
    const bool empty = stat(outHost.c_str(), &now) == 0 && now.st_size == 0;
    if (created && empty) unlink(outHost.c_str());
    if (error == host::InitFailureText(EXPINIT_NOFILE)) error = "cannot create " + out;
    return Fail(error);
  }
  std::string why;
  if (!host::VerifyScodl(outHost, opts.endOfImage, &why))
    return Fail("the output file " + out + " is incomplete: " + why +
                " (a write failed: is the disk full?)");
  return 0;
}
