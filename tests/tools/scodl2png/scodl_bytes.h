#pragma once
// Small readable builder of SCODL bytes for tests: one call per record.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace scodltest {

struct Rgb {
  std::uint8_t r, g, b;
};

class Scodl {
 public:
  std::vector<std::uint8_t> bytes;

  // The colour table: every entry black except entry 0 (the background) and
  // the entries given.
  Scodl& Table(Rgb background, std::initializer_list<std::pair<int, Rgb>> entries = {}) {
    Rgb t[256] = {};
    t[0] = background;
    for (auto& [i, c] : entries) t[i] = c;
    Byte(0xF8).Byte(0);
    for (const Rgb& c : t) Byte(c.r);
    for (const Rgb& c : t) Byte(c.g);
    for (const Rgb& c : t) Byte(c.b);
    return *this;
  }
  Scodl& Width(int endType, int thickness) {
    return Byte(0xD8).Byte(endType).Byte(thickness >> 8).Byte(thickness & 0xFF);
  }
  Scodl& Pair(int outline, int fill) { return Byte(0xF2).Byte(outline).Byte(fill); }
  Scodl& Filled(int outline, int fill, std::initializer_list<std::pair<int, int>> pts) {
    Byte(0x04).Byte(outline).Byte(0).Byte(fill);
    return Points(pts);
  }
  Scodl& Hole(std::initializer_list<std::pair<int, int>> pts) {
    Byte(0x05);
    return Points(pts);
  }
  Scodl& Outline(int colour, std::initializer_list<std::pair<int, int>> pts) {
    Byte(0x06).Byte(colour);
    return Points(pts);
  }
  Scodl& End() { return Byte(0x80).Byte(0); }

  // Points with the end mark on the last y, as the writer puts them.
  Scodl& Points(std::initializer_list<std::pair<int, int>> pts) {
    std::size_t i = 0;
    for (auto [x, y] : pts) {
      const bool last = ++i == pts.size();
      Coord(x & ~1);
      Coord(last ? (y | 1) : (y & ~1));
    }
    return *this;
  }
  Scodl& Coord(int v) { return Byte((v >> 8) & 0xFF).Byte(v & 0xFF); }
  Scodl& Byte(int b) {
    bytes.push_back(std::uint8_t(b));
    return *this;
  }
  // Cuts the file to its first n bytes.
  Scodl& Cut(std::size_t n) {
    bytes.resize(n);
    return *this;
  }
  std::size_t Size() const { return bytes.size(); }
};

}  // namespace scodltest
