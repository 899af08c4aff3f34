#pragma once
// What an AFM file says a converted font must hold: the width of each key
// and its kern pairs in file order, in the units the converter reads AFM
// numbers in. Read here word by word, apart from the converter's own AFM
// reader, for tests to hold its results against.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The key each glyph name of the font is stored under (the inverse of a
// test's table of the glyph name of each key): the AFM's widths and kern
// pairs belong to the glyph the name stands for, so they go under that
// glyph's key.
using KeyOfName = std::map<std::string, std::uint16_t>;
inline KeyOfName KeysOfNames(const std::vector<std::string>& names) {
  KeyOfName m;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (!names[k].empty()) m.emplace(names[k], std::uint16_t(k));
  return m;
}
inline std::uint16_t KeyOf(const KeyOfName& keys, const std::string& name) {
  const auto it = keys.find(name);
  return it == keys.end() ? 0 : it->second;
}

// Every AFM number is read for its whole part, then scaled to the units.
inline long WholePart(const std::string& t) { return std::strtol(t.c_str(), nullptr, 10); }
inline std::int16_t Scaled(long v, int units) { return std::int16_t(std::floor(double(v) * units * 0.001 + 0.5)); }

struct AfmExpectations {
  std::map<std::uint16_t, std::int16_t> widths;                               // key -> width
  std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, std::int16_t>>> kerns;  // left -> pairs in file order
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

inline AfmExpectations ReadAfmFile(const std::filesystem::path& path, const KeyOfName& keys, int units) {
  AfmExpectations e;
  std::ifstream in(path);
  std::string line;
  int kernLinesLeft = 0;
  bool inMetrics = false;
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "StartCharMetrics") { inMetrics = true; continue; }
    if (w[0] == "EndCharMetrics") { inMetrics = false; continue; }
    if (w[0] == "StartKernPairs" && w.size() >= 2) { kernLinesLeft = int(WholePart(w[1])); continue; }
    if (w[0] == "EndKernPairs") { kernLinesLeft = 0; continue; }
    if (inMetrics && w[0] == "C") {
      // C code ; WX width ; N name ; ...
      std::string wx, name;
      for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == "WX") wx = w[i + 1];
        if (w[i] == "N") name = w[i + 1];
      }
      if (std::uint16_t k = KeyOf(keys, name); k && !wx.empty()) e.widths[k] = Scaled(WholePart(wx), units);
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

}  // namespace testsupport
