// lmwrite: writes Latin Modern fonts (or other Type 1 fonts with their AFM
// files) as DigiFont, Bitstream or NimbusQ files with the test writers, for
// the readers' benchmark and the fuzz corpus. One directory per font under
// OUTDIR, or with --flat all files in OUTDIR itself (their names differ);
// the file a conversion starts from is printed, one per line.
//
// Usage: lmwrite digifont|bitstream|nimbusq OUTDIR [--flat] [--glyphs N] FONT...
// FONT is a Latin Modern name (lmr10) or a .pfb path with its .afm beside.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/converter/readers/fmtwriters.h"
#include "tests/converter/readers/lmsource.h"

namespace fs = std::filesystem;
using namespace fmtwriters;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: lmwrite digifont|bitstream|nimbusq OUTDIR [--flat] [--glyphs N] FONT...\n");
    return 2;
  }
  const std::string format = argv[1];
  Written (*write)(const WFont&, const std::string&) = format == "digifont"    ? WriteDigiFont
                                                       : format == "bitstream" ? WriteBitstream
                                                       : format == "nimbusq"   ? WriteNimbusQ
                                                                               : nullptr;
  if (!write) {
    std::fprintf(stderr, "lmwrite: unknown format %s\n", argv[1]);
    return 2;
  }
  const fs::path out = argv[2];
  int glyphs = -1, id = 0, rc = 0;
  bool flat = false;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--flat") {
      flat = true;
      continue;
    }
    if (a == "--glyphs" && i + 1 < argc) {
      glyphs = std::atoi(argv[++i]);
      continue;
    }
    fs::path pfb = a.find('/') == std::string::npos ? fs::path(LmPfbDir()) / (a + ".pfb") : fs::path(a);
    fs::path afm = pfb.extension() == ".pfb" && a.find('/') == std::string::npos
                       ? fs::path(LmAfmDir()) / (a + ".afm")
                       : fs::path(pfb).replace_extension(".afm");
    WFont f;
    std::string why;
    if (!LoadType1(pfb.string(), afm.string(), id, &f, &why)) {
      std::fprintf(stderr, "lmwrite: %s\n", why.c_str());
      rc = 1;
      continue;
    }
    if (glyphs >= 0 && int(f.glyphs.size()) > glyphs) f.glyphs.resize(std::size_t(glyphs));
    char base[16];
    std::snprintf(base, sizeof base, "F%03d", id % 1000);
    ++id;
    Written w = write(f, base);
    const fs::path dir = flat ? out : out / base;
    fs::create_directories(dir);
    for (const auto& [name, bytes] : w.files) {
      std::ofstream o(dir / name, std::ios::binary);
      o.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::printf("%s\n", (dir / w.source).string().c_str());
  }
  return rc;
}
