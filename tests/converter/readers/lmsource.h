#pragma once
// A Type 1 font and its AFM file as the font model of the test writers:
// every key of the converter's glyph-name table whose glyph the font has,
// its outline through FreeType (font units), its AFM width and the AFM kern
// pairs between such keys. Accented characters whose outline is exactly
// their base plus their accent moved are marked as made of the two.
#include <string>
#include <vector>

#include "tests/converter/readers/fmtwriters.h"

namespace fmtwriters {

// False (with a reason) when FreeType cannot open the font.
bool LoadType1(const std::string& pfb, const std::string& afm, int id, WFont* out, std::string* why);

// Where Debian's lmodern package puts the Latin Modern fonts, and the fonts
// that come with an AFM file, by name ("lmr10"), in name order.
const char* LmPfbDir();
const char* LmAfmDir();
std::vector<std::string> LmodernFonts();

}  // namespace fmtwriters
