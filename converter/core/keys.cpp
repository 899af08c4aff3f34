// Key tables and lookups. The tables are constant data in key order.
#include "converter/core/keys.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

// The tables keep their hand layout, a row of entries a line.
// clang-format off
const char* const szPSNames[NUM_PS_NAMES] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",  // 32
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",  // 40
    "zero", "one", "two", "three", "four", "five", "six", "seven",  // 48
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",  // 56
    "at", "A", "B", "C", "D", "E", "F", "G",  // 64
    "H", "I", "J", "K", "L", "M", "N", "O",  // 72
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 80
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",  // 88
    "quoteleft", "a", "b", "c", "d", "e", "f", "g",  // 96
    "h", "i", "j", "k", "l", "m", "n", "o",  // 104
    "p", "q", "r", "s", "t", "u", "v", "w",  // 112
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "",  // 120
    "grave", "circumflex", "tilde", "dotlessi", "florin", "quotedblleft", "quotedblright", "guilsinglleft",  // 128
    "guilsinglright", "fi", "fl", "dagger", "daggerdbl", "endash", "periodcentered", "breve",  // 136
    "quotedblbase", "ellipsis", "perthousand", "trademark", "Pt", "fractionbar", "", "",  // 144
    "divide", "", "", "c155", "c156", "c157", "c158", "c159",  // 152
    "", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",  // 160
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "emdash", "registered", "macron",  // 168
    "ring", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "bullet",  // 176
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",  // 184
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",  // 192
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",  // 200
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "OE",  // 208
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",  // 216
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",  // 224
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",  // 232
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "oe",  // 240
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",  // 248
};

// Indexed by key minus 32, in step with szPSNames, so both tables must keep the same order and
// length. Key 36, "dollar", is entry 4 and gives 0x00A4. A zero entry marks a key without a code,
// such as 150.
const std::uint16_t anCGCodes[224] = {
    0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026, 0x00B9, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x00A9, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x00C4, 0x007F,
    0x00C1, 0x00C3, 0x00C4, 0x00F5, 0xEFA2, 0x00AA, 0x00BA, 0xA32F, 0xA32E, 0xF024, 0xF025, 0xEF30, 0xEF31, 0xEF24, 0xEF66, 0x00C6,
    0xEF28, 0x2144, 0xEF41, 0x00D4, 0xA356, 0xFDAF, 0x0000, 0x0000, 0x00B8, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00C8, 0x00D3, 0x00E3, 0x00AB, 0xEF6A, 0xEF25, 0x00D2, 0x0000,
    0x00CA, 0x00B1, 0xFDB2, 0xFDB3, 0x00C2, 0x0000, 0x00B6, 0x00B7, 0x00CB, 0xBDB1, 0x00EB, 0x00BB, 0xF070, 0xF071, 0xF072, 0x00BF,
    0xF121, 0xF122, 0xF161, 0xF124, 0xF165, 0xF128, 0x00E1, 0xF12D, 0xF130, 0xF131, 0xF132, 0xF135, 0xF13E, 0xF13F, 0xF140, 0xF144,
    0x00E2, 0xF14C, 0xF14F, 0xF150, 0xF151, 0xF152, 0xF154, 0x00EA, 0x00E9, 0xF15F, 0xF160, 0xF161, 0xF165, 0xF1B6, 0x00EC, 0x00FB,
    0xF1A1, 0xF1A2, 0xF1A3, 0xF1A4, 0xF1A7, 0xF1A8, 0x00F1, 0xF1AD, 0xF1B0, 0xF1B1, 0xF1B2, 0xF1B5, 0xF1BE, 0xF1BF, 0xF1C0, 0xF1C4,
    0x00F3, 0xF1CC, 0xF1CF, 0xF1D0, 0xF1D1, 0xF1D2, 0xF1D4, 0x00FA, 0x00F9, 0xF1DF, 0xF1E0, 0xF1E1, 0xF1E5, 0xF1EB, 0x00FC, 0xF1ED,
};

// Laid out as CodeToKey expects: 128 entries for the codes 128 to 255, entry 0 being code 128,
// since lower codes are their own keys. Code 128 gives key 196, "Adieresis" in szPSNames; 0 means
// the code has no key.
const std::uint16_t awAppleKeys[128] = {
    196, 197, 199, 201, 209, 214, 220, 225, 224, 226, 228, 227, 229, 231, 233, 232,
    234, 235, 237, 236, 238, 239, 241, 243, 242, 244, 246, 245, 250, 249, 251, 252,
    139, 160, 162, 163, 167, 142, 182, 223, 174, 169, 147, 180, 168, 0, 199, 216,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 158, 170, 186, 0, 231, 248,
    191, 161, 0, 157, 132, 156, 0, 171, 187, 146, 0, 192, 195, 213, 215, 247,
    141, 173, 133, 134, 155, 154, 152, 153, 255, 149, 0, 0, 135, 136, 137, 138,
    140, 183, 0, 144, 0, 194, 202, 193, 203, 200, 205, 206, 207, 204, 211, 212,
    151, 210, 218, 219, 217, 131, 129, 130, 0, 143, 150, 176, 184, 0, 0, 0,
};

// Same layout as awAppleKeys. The first two rows, codes 128 to 159, give no key at all. Code 164
// is entry 36 and gives key 149, so a code here cannot be taken for its key.
const std::uint16_t awAdobeKeys[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 161, 162, 163, 149, 165, 132, 167, 164, 0, 133, 171, 135, 136, 137, 138,
    0, 141, 139, 140, 183, 0, 182, 142, 0, 144, 134, 187, 145, 146, 0, 191,
    0, 128, 180, 129, 130, 0, 143, 0, 168, 0, 176, 184, 0, 0, 0, 0,
    173, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 198, 0, 170, 0, 0, 0, 0, 0, 216, 215, 186, 0, 0, 0, 0,
    0, 230, 0, 0, 0, 131, 0, 0, 0, 248, 247, 223, 0, 0, 0, 0,
};

// Unlike the two tables above it holds no 0: a code without a key of its own gives 32, the space,
// as 128 to 144 do. From 161 up each code is its own key except 183, 215 and 247, which give 142,
// 32 and 152. KeyToWindowsCode searches this table backwards, so a changed entry changes its
// results too.
const std::uint16_t awAdobeRemap[128] = {
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
    32, 96, 39, 133, 134, 183, 141, 173, 32, 32, 32, 32, 32, 131, 130, 129,
    32, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 142, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
    208, 209, 210, 211, 212, 213, 214, 32, 216, 217, 218, 219, 220, 221, 222, 223,
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,
    240, 241, 242, 243, 244, 245, 246, 152, 248, 249, 250, 251, 252, 253, 254, 255,
};
// clang-format on

KeyRange& Keys() {
  // Built on the first call and shared by the whole process. Callers get a reference, so a change
  // made through it moves the bound that FindOurKeyOf applies from its next call on.
  static KeyRange range;
  return range;
}

namespace {

// Each name with the lowest key that carries it, hashed, so that a lookup
// costs one probe instead of up to 224 comparisons (the AFM reader looks up
// two names for every kern pair).
struct NameIndex {
  // The views point into the string literals of szPSNames, which live as long as the program, so
  // no name is copied.
  std::unordered_map<std::string_view, std::uint16_t> lowest;

  NameIndex() {
    // Room for twice the number of names, so that filling the map never rehashes it.
    lowest.reserve(2 * (256 - FIRST_NAMED_KEY));
    // The keys must be taken in rising order: emplace leaves an existing entry alone, and only
    // that makes the stored key the lowest.
    for (unsigned key = FIRST_NAMED_KEY; key <= 255; ++key)
      lowest.emplace(szPSNames[key - FIRST_NAMED_KEY], std::uint16_t(key));  // keeps the first
  }

  // Lowest key named `name`, 0 when none is.
  std::uint16_t Lowest(std::string_view name) const {
    auto it = lowest.find(name);
    // 0 can stand for "not found" because no named key is below 32.
    return it != lowest.end() ? it->second : 0;
  }
};

}  // namespace

// The null test comes first because a string_view must not be made from a null pointer.
std::uint16_t FindOurKey(const char* name) { return name ? FindOurKeyOf(name) : 0; }

std::uint16_t FindOurKeyOf(std::string_view name) {
  // Built once, on the first lookup. It covers the full key range and ignores nLastChar, so it
  // stays valid when the range changes.
  static const NameIndex index;
  // The first key from 32 up to nLastChar with this name is the lowest key
  // of that name, provided it lies within the bound; every other key of the
  // same name lies above it.
  std::uint16_t key = index.Lowest(name);
  // The bound is read afresh at each call. "ydieresis" is key 255, so with nLastChar at 254 the
  // answer is 0, as for an unknown name.
  return key != 0 && key <= Keys().nLastChar ? key : 0;
}

// The table must have 128 entries, for the codes 128 to 255. A result of 0 means no key.
std::uint16_t CodeToKey(const std::uint16_t* table, unsigned code) {
  // This comes before the table is looked at, so a null table still serves codes below 128.
  if (code < 128) return std::uint16_t(code);
  if (code > 255 || !table) return 0;
  return table[code - 128];
}

// The reverse of awAdobeRemap, found by a linear search through its 128 entries.
int KeyToWindowsCode(std::uint16_t key) {
  if (key < 128) return key;
  // Rising order decides between codes that share a key: 173 stands at both 151 and 173, and 151
  // is returned.
  for (int c = 128; c <= 255; ++c) {
    if (awAdobeRemap[c - 128] == key) return c;
  }
  // Reached by keys that the table does not hold, such as 128, and by every key above 255. The
  // caller must test for -1 before using the result as a code.
  return -1;
}

std::uint16_t KeyToCGCode(std::uint16_t key) {
  // Keys outside the table give the same 0 as keys whose entry is empty, so a caller cannot tell
  // the two apart.
  if (key < FIRST_NAMED_KEY || key > 255) return 0;
  return anCGCodes[key - FIRST_NAMED_KEY];
}

// The result is a constant string that the caller must not free, and it is never null. It is ""
// both outside the table and for a key without a name, such as 127.
const char* KeyName(std::uint16_t key) {
  if (key < FIRST_NAMED_KEY || key > 255) return "";
  // Key 65 is entry 33, "A".
  return szPSNames[key - FIRST_NAMED_KEY];
}
