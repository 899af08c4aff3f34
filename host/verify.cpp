#include "host/verify.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace host {

bool VerifyScodl(const std::string& hostPath, bool expectEndOfImage, std::string* why) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(hostPath.c_str(), "rb"), std::fclose);
  if (!f) {
    *why = "it cannot be read back";
    return false;
  }
  // Read through a window: the records are checked as they come, so the
  // file is never held whole. `base` is the offset of b[0] in the file.
  std::vector<unsigned char> b;
  std::size_t base = 0, i = 0;
  bool eof = false;
  // At least n bytes from i on in the window, unless the file ends first.
  auto have = [&](std::size_t n) {
    while (b.size() - i < n && !eof) {
      if (i > 0) {
        b.erase(b.begin(), b.begin() + static_cast<long>(i));
        base += i;
        i = 0;
      }
      unsigned char buf[65536];
      const std::size_t got = std::fread(buf, 1, sizeof buf, f.get());
      if (got == 0) eof = true;
      b.insert(b.end(), buf, buf + got);
    }
    return b.size() - i >= n;
  };
  // A read error anywhere in the file is the verdict, whatever else is wrong.
  auto verdict = [&](std::string text) {
    unsigned char buf[65536];
    while (std::fread(buf, 1, sizeof buf, f.get()) > 0) {
    }
    *why = std::ferror(f.get()) ? "it cannot be read back" : std::move(text);
    return false;
  };
  auto at = [](std::size_t off) { return " (at byte " + std::to_string(off) + ")"; };
  if (!have(1) || b[0] != 0xF8) return verdict("it does not begin with its colour table");
  bool ended = false;
  while (i < b.size() || have(1)) {
    const std::size_t start = base + i;
    const unsigned char op = b[i++];
    std::size_t fixed;
    bool points = false;
    switch (op) {
      case 0x04:
        fixed = 3;
        points = true;
        break;
      case 0x05:
        fixed = 0;
        points = true;
        break;
      case 0x06:
        fixed = 1;
        points = true;
        break;
      case 0x80:
        fixed = 1;
        break;
      case 0xD8:
        fixed = 3;
        break;
      case 0xF2:
        fixed = 2;
        break;
      case 0xF8:
        fixed = 1 + 768;
        break;
      default:
        return verdict("an unknown record" + at(start));
    }
    if (b.size() - i < fixed && !have(fixed)) return verdict("its last record is cut short" + at(start));
    i += fixed;
    if (points) {
      // Pairs of 16-bit coordinates until the y whose bit 0 is set.
      bool last = false;
      while (!last) {
        if (b.size() - i < 4 && !have(4)) return verdict("its last point list is cut short" + at(start));
        last = (b[i + 3] & 1) != 0;
        i += 4;
      }
    }
    if (op == 0x80) {
      ended = true;
      break;
    }
  }
  if (ended && have(1)) return verdict("there are bytes after its end-of-image record" + at(base + i));
  if (std::ferror(f.get())) return verdict("");
  if (expectEndOfImage && !ended) return verdict("its end-of-image record is missing");
  return true;
}

}  // namespace host
