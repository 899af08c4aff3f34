// Point reduction over every glyph of the Latin Modern fonts: the outlines
// are read once with the Type 1 reader (not timed), then CompressPents runs
// over copies of all of them, best of several rounds. Prints glyphs, points
// before and after, the time per glyph and per point, and the largest
// outline it was given.
//   compress_bench [PFB_DIR] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/readers/at1.h"
#include "converter/readers/compress.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/usr/share/texmf/fonts/type1/public/lm";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char tmpl[] = "/tmp/compress-bench-XXXXXX";
  if (!mkdtemp(tmpl) || !plat::dosfs::SetRoot(tmpl)) return 1;

  struct Outline {
    std::vector<std::uint8_t> bytes;
    std::uint16_t em;
  };
  std::vector<Outline> glyphs;
  std::vector<std::string> fonts;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pfb") fonts.push_back(e.path().string());
  std::sort(fonts.begin(), fonts.end());
  long pointsBefore = 0;
  std::size_t largest = 0;
  for (const std::string& f : fonts) {
    std::string dos;
    if (!plat::dosfs::FromHost(f, &dos)) continue;
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile(dos.c_str(), &of, plat::OF_READ);
    if (h == plat::HFILE_ERROR) continue;
    std::uint16_t em = 0;
    if (PrepAT1Font(h, &em)) {
      for (int guard = 0; guard < 5000; ++guard) {
        plat::Block b;
        std::int16_t w = 0;
        std::uint16_t key = 0;
        if (!ParseAT1Font(h, &b, &w, &key)) break;
        if (!b || PentetCount(b) == 0) continue;
        Outline o{std::vector<std::uint8_t>(b.data(), b.data() + 2 + PentetCount(b) * PENTET_SIZE), em};
        pointsBefore += PentetCount(b);
        largest = std::max<std::size_t>(largest, PentetCount(b));
        glyphs.push_back(std::move(o));
      }
      CloseAT1Font(h);
    } else {
      plat::FileClose(h);
    }
  }
  if (glyphs.empty()) {
    std::fprintf(stderr, "compress_bench: no outlines read from %s\n", dir.c_str());
    return 1;
  }

  double best = 1e30;
  long pointsAfter = 0;
  for (int r = 0; r < rounds; ++r) {
    // The copies are made before the clock starts; CompressPents allocates
    // its output and frees the input, as in a conversion.
    std::vector<plat::Block> work;
    work.reserve(glyphs.size());
    for (const Outline& o : glyphs) {
      plat::Block b = plat::Block::Alloc(o.bytes.size());
      std::copy(o.bytes.begin(), o.bytes.end(), b.data());
      work.push_back(std::move(b));
    }
    long after = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < work.size(); ++i) after += CompressPents(&work[i], glyphs[i].em);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, s);
    pointsAfter = after;
  }
  std::printf("fonts: %zu, glyphs: %zu, largest outline: %zu points\n", fonts.size(), glyphs.size(), largest);
  std::printf("points: %ld before, %ld after (%.1f%% fewer)\n", pointsBefore, pointsAfter,
              100.0 * double(pointsBefore - pointsAfter) / double(pointsBefore));
  std::printf("CompressPents over all glyphs: %.2f ms (best of %d), %.2f us a glyph, %.1f ns a point\n",
              best * 1e3, rounds, best * 1e6 / double(glyphs.size()), best * 1e9 / double(pointsBefore));
  fs::remove_all(tmpl);
  return 0;
}
