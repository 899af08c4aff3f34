#pragma once
// Character keys and the read-only tables that turn glyph names and foreign
// character codes into keys. A key is the converter's own character index,
// the same for every source format and the index under which a character is
// stored in a QGL font.
#include <cstdint>
#include <string_view>

constexpr std::uint16_t FIRST_NAMED_KEY = 32;  // szPSNames[0] is key 32
constexpr int NUM_PS_NAMES = 224;              // keys 32..255
constexpr std::uint16_t MAX_STORED_KEY = 300;  // higher keys are dropped

// Glyph names of keys 32..255 (index = key - 32); "" where a key has no name.
extern const char* const szPSNames[NUM_PS_NAMES];
// Foreign code 128 + i -> key (0 = none).
extern const std::uint16_t awAppleKeys[128];  // Macintosh encoding
extern const std::uint16_t awAdobeKeys[128];  // Adobe standard encoding
// Windows code 128 + i -> key; never 0, 32 stands for "no key of its own".
extern const std::uint16_t awAdobeRemap[128];
// Agfa/Compugraphic code of keys 32..255 (index = key - 32; 0 = none).
extern const std::uint16_t anCGCodes[NUM_PS_NAMES];

// The key range of the font being converted. nFirstChar is always 32; the
// driver sets nLastChar to 33 when a font is selected, a reader's
// preparation raises it to the highest key it will deliver, and RegisterChar
// raises it further. It lives in one struct so tests start clean; everyone
// reads and writes it through Keys().
struct KeyRange {
  std::uint16_t nFirstChar = 32;
  std::uint16_t nLastChar = 33;
  void Reset() { *this = KeyRange(); }
};
KeyRange& Keys();

// Glyph name to key: compares name case-sensitively and whole with the names
// of keys 32 .. Keys().nLastChar (and never beyond 255); the first match is
// the result, 0 when none matches or name is null. A reader that looks names
// up raises nLastChar first.
std::uint16_t FindOurKey(const char* name);
// The same for a name given with its length (no NUL needed after it).
std::uint16_t FindOurKeyOf(std::string_view name);

// Foreign code to key through one of awAppleKeys, awAdobeKeys, awAdobeRemap:
// a code below 128 is its own key, 128..255 map through the table, 256 and
// more give 0.
std::uint16_t CodeToKey(const std::uint16_t* table, unsigned code);

// Key to Windows code, the reverse of awAdobeRemap: a key below 128 is its
// own code; otherwise the first code 128..255 whose entry equals the key;
// -1 when there is none.
int KeyToWindowsCode(std::uint16_t key);

// Key to Agfa/Compugraphic code: anCGCodes[key - 32]; 0 outside 32..255.
std::uint16_t KeyToCGCode(std::uint16_t key);

// Glyph name of a key, "" outside 32..255 or where the key has none.
const char* KeyName(std::uint16_t key);
