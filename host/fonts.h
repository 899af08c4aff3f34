#pragma once
// The drawing application's fonts as svg2scodl reads them: the installed
// fonts of the environment root ("OrnagrafFonts" of ORNAGRAF.INI, the QGL
// files in its "FontsDir"), a family and style chosen for a text with a
// fallback, and the outlines, advance widths and kern pairs of a font block.
// The files may come from anywhere: every offset is checked against the
// block, includes nest a bounded depth and never loop.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/svg.h"

namespace host {

// Style codes of the QGL header.
enum FontStyle : int { kNormal = 1, kBold = 2, kItalic = 4, kBoldItalic = 8 };
const char* StyleName(int style);  // "normal", "bold", "italic", "bold italic"

// One font block of a QGL file, read whole.
class QglFont {
 public:
  // Reads the block that starts at `offset` of the file's bytes; false with
  // *why when the block is damaged.
  bool Read(const std::vector<std::uint8_t>& file, std::size_t offset, std::string* why);

  const std::string& family() const { return family_; }
  int style() const { return style_; }
  int em() const { return em_; }
  // Advance width of a key in font units; false when the font has no entry
  // for it (an entry with a width but no outline, a space, is a glyph).
  bool Advance(int key, int* width) const;
  // The outline of a key in font units, y up: closed subpaths of straight
  // and cubic segments (empty for a key without an outline).
  const Path& Outline(int key) const;
  int Kern(int left, int right) const;  // 0 when the pair is not listed

 private:
  void Decode(int key, Path& out, Pt& pen, int depth, std::vector<int>& open) const;

  std::vector<std::uint8_t> block_;
  std::string family_;
  int style_ = kNormal, em_ = 1000, first_ = 32, last_ = 31;
  mutable std::map<int, Path> outlines_;
  std::map<std::pair<int, int>, int> kerns_;
};

// The installed fonts, read once from the environment root (the DOS view
// must be set up).
class FontList {
 public:
  // Reads WIN.INI, ORNAGRAF.INI and the headers of every listed QGL file;
  // files that cannot be read are warned about once and passed over.
  void Load(Warnings& warn);
  bool empty() const { return fonts_.empty(); }

  // The font for a family list (CSS font-family) and a style: the first
  // family of the list that is installed, in the style asked or else the
  // nearest style of that family; when no family of the list is installed,
  // the default family (`defaultFamily`, or the family of the first font
  // listed). A fallback is warned about once, naming what was asked and
  // what is used. Null when no font is installed at all.
  const QglFont* Select(const std::vector<std::string>& families, int style, Warnings& warn);
  void SetDefaultFamily(const std::string& family) { defaultFamily_ = family; }

 private:
  struct Entry {
    std::string family;  // as in the block's header
    std::string key;     // the family for matching: lower-case letters and digits
    int style = kNormal;
    std::string file;  // host path
    std::size_t offset = 0;
    std::shared_ptr<QglFont> font;
  };
  Entry* Find(const std::string& key, int style);

  std::vector<Entry> fonts_;
  std::string defaultFamily_;
  bool loaded_ = false;
};

// The key of a character of the drawing application's character set, 0
// when it has none.
int KeyOf(char32_t c);

// Lower-case letters and digits of a family name: "LM Roman 10" and
// "lmroman10" match.
std::string FamilyKey(const std::string& family);

}  // namespace host
