#pragma once
// What a QGL file holds and what the settings files say it holds: for the
// tests that stop conversions half-way and check that the two agree.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The OR of the style codes along a QGL file's chain of blocks.
inline unsigned StylesIn(const std::string& qgl) {
  unsigned styles = 0;
  std::size_t pos = 0;
  auto word = [&](std::size_t at) {
    return unsigned(std::uint8_t(qgl[at])) | unsigned(std::uint8_t(qgl[at + 1])) << 8;
  };
  for (int guard = 0; guard < 16 && pos + 256 <= qgl.size(); ++guard) {
    styles |= word(pos + 0x42);
    const unsigned len = word(pos);
    if (len == 0) break;
    pos += len;
  }
  return styles;
}

// The style unions that the [OrnagrafFonts] lines of an INI text claim for
// file ("name=STYLES FILE RESIDENT").
inline std::vector<unsigned> Claims(const std::string& ini, const std::string& file) {
  std::vector<unsigned> out;
  std::istringstream in(ini);
  std::string line;
  bool inFonts = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') inFonts = line == "[OrnagrafFonts]";
    std::size_t eq = line.find('=');
    unsigned u = 0;
    char name[64] = {};
    if (inFonts && eq != std::string::npos && std::sscanf(line.c_str() + eq + 1, "%u %63s", &u, name) == 2 &&
        file == name)
      out.push_back(u);
  }
  return out;
}

}  // namespace testsupport
