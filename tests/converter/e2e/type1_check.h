#pragma once
// What the end-to-end tests of Type 1 fonts share, on top of the raster
// comparison of tests/support: the limits of a faithful glyph, an AFM file
// read line by line (not with the converter's own AFM reader), the kernola
// program, and the check of one converted font against its original.
#include <ft2build.h>
#include <gtest/gtest.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <atomic>
#include <functional>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "tests/converter/e2e/temp_folder.h"
#include "tests/support/raster_compare.h"
#include "tests/support/run_program.h"

namespace type1_e2e {

namespace fs = std::filesystem;
using namespace rastertest;

// Debian's lmodern: its Type 1 fonts and their metrics.
inline const fs::path kPfbDir = "/usr/share/texmf/fonts/type1/public/lm";
inline const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";

// Every font of the package that comes with its AFM file, in name order.
inline std::vector<std::string> LmodernFontsWithAfm() {
  std::vector<std::string> fonts;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kPfbDir, ec))
    if (e.path().extension() == ".pfb" && fs::exists(kAfmDir / (e.path().stem().string() + ".afm")))
      fonts.push_back(e.path().stem().string());
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

// Both outlines are drawn at this size with FreeType's anti-aliasing
// rasterizer, twice. The converter runs every contour it stores the same
// way (during a conversion no contour counts as a hole), so the shape as
// stored is compared by the even-odd rule with the original drawn the same
// way. Then the orientation check turns its holes as a QGL reader's check
// turns them, and the result, drawn by the non-zero rule, must look like
// the original drawn by the non-zero rule of Type 1 fonts. That second
// comparison is left out where the original itself looks different under
// the two rules (contours that overlap, or a hole run the outer contour's
// way, or components of an accented letter that touch): no outline whose
// holes are told by their direction can look like both.
inline constexpr int kPixelsPerEm = 96;
// How close a glyph must come to its original. A correct conversion loses
// at most a font unit to rounding (a tenth of a pixel here), and the QGL em
// of these fonts is 999 against FreeType's 1000 (a tenth of a pixel at the
// far side of the em, more on the tall delimiters of the extension font);
// a glyph drawn a pixel off, mirrored or missing a contour is far above
// either limit. The share of differing ink is not used as a limit: on a bar
// two pixels thin, as in a dash, that tenth of a pixel alone makes several
// per cent.
inline constexpr double kMaxDistance = 0.15;     // mean distance of the outlines, pixels
inline constexpr int kMaxPixelDifference = 128;  // coverage of any one pixel, of 255
// The Type 1 reader reads AFM numbers in 1000 units per em, the units its
// outlines keep, whatever em size the QGL header states.
inline constexpr int kAfmUnits = 1000;

inline bool Close(const Difference& d) {
  return d.distance <= kMaxDistance && d.worstPixel <= kMaxPixelDifference;
}
// The even-odd rule of an anti-aliasing rasterizer folds the signed area a
// pixel gathers from all edges crossing it, so where two contours share a
// pixel the result depends on their directions, not only on their shape;
// rasters of the same shape run different ways agree on average only.
inline bool CloseOnAverage(const Difference& d) { return d.distance <= kMaxDistance; }

// ---- the AFM file ----------------------------------------------------------

// The keys each glyph name of the font is shown under, the one it is
// stored under first (the inverse of KeyGlyphNames): the AFM's kern pairs
// belong to the glyph the name stands for, so they go under that glyph's
// key; its width goes to every key that shows it.
using KeyOfName = std::map<std::string, std::vector<std::uint16_t>>;
inline KeyOfName KeysOfNames(const std::vector<std::string>& names) {
  KeyOfName m;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (!names[k].empty()) m[names[k]].push_back(std::uint16_t(k));
  return m;
}
inline std::uint16_t KeyOf(const KeyOfName& keys, const std::string& name) {
  const auto it = keys.find(name);
  return it == keys.end() ? 0 : it->second.front();
}

// Every AFM number is read for its whole part, then scaled to the units.
inline long WholePart(const std::string& t) { return std::strtol(t.c_str(), nullptr, 10); }
inline std::int16_t Scaled(long v, int units) {
  return std::int16_t(std::floor(double(v) * units * 0.001 + 0.5));
}

struct AfmExpectations {
  std::map<std::uint16_t, std::int16_t> widths;  // key -> width
  std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, std::int16_t>>>
      kerns;  // left -> pairs in file order
  int keyedKernPairs = 0;
};

// The blank-separated words of a line.
inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == n) return w;
    const std::size_t start = i;
    while (i < n && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    w.emplace_back(line, start, i - start);
  }
}

// units: those the reader reads AFM numbers in (the readable PostScript
// reader 512).
inline AfmExpectations ReadAfmFile(const fs::path& path, const KeyOfName& keys, int units = kAfmUnits) {
  AfmExpectations e;
  std::ifstream in(path);
  std::string line;
  int kernLinesLeft = 0;
  bool inMetrics = false;
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "StartCharMetrics") {
      inMetrics = true;
      continue;
    }
    if (w[0] == "EndCharMetrics") {
      inMetrics = false;
      continue;
    }
    if (w[0] == "StartKernPairs" && w.size() >= 2) {
      kernLinesLeft = int(WholePart(w[1]));
      continue;
    }
    if (w[0] == "EndKernPairs") {
      kernLinesLeft = 0;
      continue;
    }
    if (inMetrics && w[0] == "C") {
      // C code ; WX width ; N name ; ...
      std::string wx, name;
      for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == "WX") wx = w[i + 1];
        if (w[i] == "N") name = w[i + 1];
      }
      if (const auto it = keys.find(name); it != keys.end() && !wx.empty())
        for (std::uint16_t k : it->second) e.widths[k] = Scaled(WholePart(wx), units);
    } else if (kernLinesLeft > 0) {
      --kernLinesLeft;
      if (w[0] != "KPX" || w.size() < 4) continue;
      std::uint16_t l = KeyOf(keys, w[1]), r = KeyOf(keys, w[2]);
      if (!l || !r) continue;
      e.kerns[l].push_back({r, Scaled(WholePart(w[3]), units)});
      ++e.keyedKernPairs;
    }
  }
  return e;
}

// ---- the kernola program -------------------------------------------------

using testsupport::Outcome;
using testsupport::Slurp;

inline Outcome RunKernola(const std::vector<std::string>& args, const fs::path& errFile) {
  std::vector<std::string> argv = {std::string(KERNOLA_BIN_DIR) + "/kernola"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, {}, errFile);
}

inline std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// The QGL reader sees outDir as drive D:.
inline bool ViewAsDriveD(const fs::path& work, const fs::path& outDir) {
  plat::ResetFiles();
  plat::dosfs::Reset();
  QglReader().Reset();
  return plat::dosfs::SetRoot((work / "view").string()) && plat::dosfs::MapDrive('D', outDir.string());
}

// Runs work(worker, i) for every i below count on a few threads side by
// side (kernola processes, each worker with an environment root of its own).
inline void ForEachSideBySide(std::size_t count, const std::function<void(unsigned, std::size_t)>& work,
                              unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u)) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t)
    pool.emplace_back([&, t] {
      for (std::size_t i; (i = next++) < count;) work(t, i);
    });
  for (std::thread& t : pool) t.join();
}

using e2etest::TemporaryFolderTest;

// ---- one converted font against its original -----------------------------

struct GlyphResult {
  std::string font, glyph;
  int key;
  bool overLimit;      // beyond what the reader takes of one charstring
  Difference evenOdd;  // as stored against the original, both even-odd
  Difference nonZero;  // oriented again against the original, both non-zero
  bool ruleDependent;  // the original looks different under the two rules
  bool Faithful() const { return CloseOnAverage(evenOdd) && (ruleDependent || Close(nonZero)); }
  double Distance() const { return std::max(evenOdd.distance, ruleDependent ? 0.0 : nonZero.distance); }
};

struct FontCheck {
  int glyphs = 0;                    // keys compared whose original draws something
  int widths = 0;                    // AFM widths checked
  int kernPairs = 0;                 // AFM kern pairs checked
  std::vector<GlyphResult> results;  // every compared glyph
  std::vector<std::string> faults;   // everything else that is wrong
};

// The two size limits of the Type 1 reader for one charstring: its bytes
// after the lead bytes, and the outline points of one character.
inline constexpr int kMaxCharStringBytes = 809;
inline constexpr int kMaxOutlinePoints = 394;

// Whether the original glyph is over one of those limits, as FreeType sees
// it: its charstring (FreeType keeps it without its lead bytes) or its
// points (the reader adds a closing line to each contour that does not end
// where it began, so a contour may count one more than FreeType's).
inline bool OverTheLimits(FT_Face face, const std::string& name) {
  FT_UInt gi = FT_Get_Name_Index(face, name.c_str());
  if (gi == 0) return false;
  FT_Long bytes = FT_Get_PS_Font_Value(face, PS_DICT_CHAR_STRING, gi, nullptr, 0);
  if (bytes > kMaxCharStringBytes) return true;
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0) return false;
  const FT_Outline& o = face->glyph->outline;
  return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && o.n_points + o.n_contours > kMaxOutlinePoints;
}

// A font and the AFM file that belongs to it ("" for none).
struct FontFiles {
  std::string label;
  fs::path font, afm;
};

// Decodes every key of the QGL file (block 0) and compares it, its width
// and its kern list with the original font and its AFM file.
inline void CheckFont(Rasterizer& ras, const FontFiles& files, const std::string& dosQgl, FontCheck* out) {
  const std::string& font = files.label;
  auto fault = [&](const std::string& what) { out->faults.push_back(font + ": " + what); };
  FreeTypeFont ft;
  if (FT_New_Face(ras.lib(), files.font.c_str(), 0, &ft.face) != 0) {
    fault("FreeType cannot open the original");
    return;
  }
  const double ftEm = ft.face->units_per_EM;

  QglReader().Reset();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(dosQgl.c_str(), &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) {
    fault("the QGL file cannot be opened");
    return;
  }
  RedoFileParams(0, 0, h);
  if (!ReadSelectedHeader(h) || !LoadQglCharEntries(h)) {
    fault("the QGL block cannot be read");
    plat::FileClose(h);
    return;
  }
  const QGLHEADER& head = QglReader().QglHeader;
  const double em = head.u16(QGLHEADER::kEmSize);
  const int first = head.u16(QGLHEADER::kFirstChar), last = head.u16(QGLHEADER::kLastChar);
  if (em <= 0) fault("the QGL em size is 0");
  // The reader keeps the font's own units and states their em as 1 / a of
  // the FontMatrix, truncated (999 for 0.001): drawn at that em a glyph two
  // ems tall would be a quarter pixel off at its far side, more than any
  // rounding. Within that one unit the outline is drawn at the original's.
  const double drawEm = std::abs(em - ftEm) <= 1.0 ? ftEm : em;

  // Outlines.
  std::vector<std::string> names = KeyGlyphNames(ft.face);
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  // Keys from 256 up hold the glyphs a seac includes that have no code of
  // their own; they are checked through the characters that include them.
  for (int key = first; key <= 255 && em > 0; ++key) {
    Shape ours, oriented;
    if (SeekToCharDefn(std::uint32_t(key), h)) {
      ReadCharDefn(h, def);
      if (QglReader().bIncludeRefused) fault("key " + std::to_string(key) + ": an include was refused");
      ours = ShapeOfCharDef(def);
      CheckCharDefinition(def);
      oriented = ShapeOfCharDef(def);
    }
    const std::string& name = names[std::size_t(key)];
    if (name.empty()) {
      if (HasPoints(ours)) fault("key " + std::to_string(key) + " has an outline but names no glyph");
      continue;
    }
    Shape original = ft.Glyph(name);
    if (!HasPoints(original) && !HasPoints(ours)) continue;
    ++out->glyphs;
    // Four drawings in one frame: ours as stored and oriented again, the
    // original by both rules.
    GlyphResult g{font, name, key, OverTheLimits(ft.face, name), Difference::Total(), Difference::Total(),
                  false};
    Frame f(ras, kPixelsPerEm, {{&ours, drawEm}, {&original, ftEm}});
    Frame::Raster oursEvenOdd, orientedNonZero, originalEvenOdd, originalNonZero;
    if (f.Draw(original, ftEm, FT_OUTLINE_EVEN_ODD_FILL, &originalEvenOdd) &&
        f.Draw(original, ftEm, FT_OUTLINE_NONE, &originalNonZero)) {
      g.ruleDependent = !Close(f.Diff(originalEvenOdd, originalNonZero, original, ftEm));
      if (f.Draw(ours, drawEm, FT_OUTLINE_EVEN_ODD_FILL, &oursEvenOdd))
        g.evenOdd = f.Diff(oursEvenOdd, originalEvenOdd, original, ftEm);
      if (f.Draw(oriented, drawEm, FT_OUTLINE_NONE, &orientedNonZero))
        g.nonZero = f.Diff(orientedNonZero, originalNonZero, original, ftEm);
    }
    out->results.push_back(g);
  }

  // Widths and kern pairs.
  AfmExpectations afm;
  if (!files.afm.empty()) afm = ReadAfmFile(files.afm, KeysOfNames(names));
  for (const auto& [key, width] : afm.widths) {
    ++out->widths;
    QGLCHARENTRY e;
    if (!GetQglCharEntry(key, &e))
      fault("key " + std::to_string(key) + " (" + KeyName(key) + "): no entry for its AFM width");
    else if (e.nWidth != width)
      fault("key " + std::to_string(key) + " (" + KeyName(key) + "): width " + std::to_string(e.nWidth) +
            ", AFM " + std::to_string(width));
  }
  auto list = std::make_unique<QglKernList>();
  for (int key = first; key <= last; ++key) {
    ReadQglKernList(h, std::uint32_t(key), list.get());
    std::vector<std::pair<std::uint16_t, std::int16_t>> got;
    for (int i = 0; i < list->count; ++i) got.push_back({list->pairs[i].wRightKey, list->pairs[i].nAmount});
    const auto it = afm.kerns.find(std::uint16_t(key));
    const std::vector<std::pair<std::uint16_t, std::int16_t>> want =
        it == afm.kerns.end() ? std::vector<std::pair<std::uint16_t, std::int16_t>>{} : it->second;
    out->kernPairs += int(want.size());
    if (got == want) continue;
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    std::ostringstream m;
    m << "key " << key << " (" << KeyName(std::uint16_t(key)) << "): " << got.size() << " kern pairs, AFM "
      << want.size() << "; first difference at pair " << i;
    if (i < got.size()) m << ", stored " << got[i].first << " " << got[i].second;
    if (i < want.size()) m << ", AFM " << want[i].first << " " << want[i].second;
    fault(m.str());
  }
  for (const auto& [key, pairs] : afm.kerns)
    if (key < first || key > last)
      fault("kern pairs of key " + std::to_string(key) + " lie outside the block");
  plat::FileClose(h);
}

}  // namespace type1_e2e
