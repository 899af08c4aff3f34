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
  std::vector<unsigned char> b;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) b.insert(b.end(), buf, buf + n);
  if (std::ferror(f.get())) {
    *why = "it cannot be read back";
    return false;
  }
  auto at = [](std::size_t off) { return " (at byte " + std::to_string(off) + ")"; };
  if (b.empty() || b[0] != 0xF8) {
    *why = "it does not begin with its colour table";
    return false;
  }
  std::size_t i = 0;
  bool ended = false;
  while (i < b.size()) {
    const std::size_t start = i;
    const unsigned char op = b[i++];
    std::size_t fixed;
    bool points = false;
    switch (op) {
      case 0x04: fixed = 3; points = true; break;
      case 0x05: fixed = 0; points = true; break;
      case 0x06: fixed = 1; points = true; break;
      case 0x80: fixed = 1; break;
      case 0xD8: fixed = 3; break;
      case 0xF2: fixed = 2; break;
      case 0xF8: fixed = 1 + 768; break;
      default:
        *why = "an unknown record" + at(start);
        return false;
    }
    if (b.size() - i < fixed) {
      *why = "its last record is cut short" + at(start);
      return false;
    }
    i += fixed;
    if (points) {
      // Pairs of 16-bit coordinates until the y whose bit 0 is set.
      bool last = false;
      while (!last) {
        if (b.size() - i < 4) {
          *why = "its last point list is cut short" + at(start);
          return false;
        }
        last = (b[i + 3] & 1) != 0;
        i += 4;
      }
    }
    if (op == 0x80) {
      ended = true;
      break;
    }
  }
  if (ended && i != b.size()) {
    *why = "there are bytes after its end-of-image record" + at(i);
    return false;
  }
  if (expectEndOfImage && !ended) {
    *why = "its end-of-image record is missing";
    return false;
  }
  return true;
}

}  // namespace host
