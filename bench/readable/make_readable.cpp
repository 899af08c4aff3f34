// Writes the readable PostScript form of a Type 1 font in one of the four
// flavours, with the test writer of the readable PostScript tests:
//   make_readable FLAVOUR FONT.pfb FONT.afm OUT.pfa
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/converter/readers/readable_writer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_readable FLAVOUR FONT.pfb FONT.afm OUT.pfa\n");
    return 2;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[2], 0, &face)) {
    std::fprintf(stderr, "make_readable: %s: cannot be read\n", argv[2]);
    return 1;
  }
  readable::Options o;
  o.flavour = std::atoi(argv[1]);
  const readable::Font f = readable::FontFromType1(face, argv[3], o, nullptr);
  std::ofstream out(argv[4], std::ios::binary);
  out << readable::WritePfa(f);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out ? 0 : 1;
}
