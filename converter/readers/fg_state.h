#pragma once
// Inside the readable PostScript reader: its state and the operations its
// source files share (fg.cpp: preparation, names, the character loop and the
// reader entries; fg_charcode.cpp: the byte code of flavours 0 and 3;
// urw.cpp: flavours 1 and 2). Tests use this header to drive single steps.
#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/core/pentet.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int FG_NAME_SLOTS = 272;                                 // their-names table: codes 0..271
constexpr int FG_NAME_LEN = 40;                                    // 39 characters and the NUL
constexpr int FG_LINE_CHARS = 180;                                 // a .PFA or AFM line as read
constexpr int FG_HEADER_LINES = 200;                               // the 200th header line is not read
constexpr int FG_BUFFER_SIZE = 1990;                               // a character's pentet buffer
constexpr int FG_MAX_POINTS = (FG_BUFFER_SIZE - 2) / PENTET_SIZE;  // 397
constexpr int FG_BYTES_IN_USE = 1900;  // beyond this the character ends (380 points)
constexpr int FG_STACK_SLOTS = 12;     // at most 11 numbers are held
constexpr int FG_MAX_MARKS = 12;

enum : int {
  FG_FLAVOUR_FONTOGRAPHER = 0,
  FG_FLAVOUR_BITSTREAM = 1,
  FG_FLAVOUR_IKARUS = 2,
  FG_FLAVOUR_TABLES = 3,
};

// Problems and texts of this reader.
enum : int {
  FG_MSG_INVALID_CODE = 2,  // a number without a text
  FG_MSG_CANNOT_INTERPRET = 25,
  FG_MSG_TOO_COMPLEX_REF = 26,
  FG_MSG_UNKNOWN_ASPECT = 51,
  FG_MSG_LOADING_AFM = 69,
  FG_MSG_COMPOSITE = 92,
  FG_MSG_SYSTEM_OUT_OF_MEMORY = 110,
  FG_MSG_TOO_MANY_POINTS = 112,
};

// The .PFA file held whole in memory, read line by line with a cursor that
// can be saved and put back (references read other characters' lines and
// return).
class PfaText {
 public:
  // Reads the file from its start; false when it cannot be held.
  bool Load(plat::HFILE h);
  void Free();
  bool loaded() const { return bool(data_); }
  std::size_t Tell() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos < len_ ? pos : len_; }
  void Rewind() { pos_ = 0; }
  // One line as " %Nc[^\r\n]%*[\r\n] " takes it: blanks and line ends
  // skipped, then at most maxChars characters up to the line end, whose
  // characters are swallowed (a longer line goes on as the next one).
  // False at the end of the file.
  bool ReadLine(char* line, int maxChars);
  // The rest of the current line, at most maxChars characters, without
  // skipping anything first; the cursor moves past the line end.
  void ReadRest(char* line, int maxChars);
  // Skips blanks and line ends.
  void SkipBlanks();

 private:
  plat::Block data_;
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
};

// Reads a line the way scanf reads it with a pattern, piece by piece
// (scanf itself was the larger part of reading these files). Each step
// returns false when its piece is not there; blanks are skipped only where
// a step says so.
class LineScan {
 public:
  explicit LineScan(const char* text) : p_(text) {}
  // " " of a pattern: any white space, also none.
  LineScan& Ws();
  // A literal character.
  bool Lit(char c);
  // "%d": an optional sign and at least one digit.
  bool Int(int* v);
  // "%N[^stop]": 1 to maxChars characters that are not in stop.
  bool Word(char* out, int maxChars, const char* stop);
  // "%*[set]": at least one character of set.
  bool AnyOf(const char* set);
  // "%c" after blanks were skipped where the pattern says so: one character.
  bool Char(char* c);
  // "%Ns": blanks skipped, then 1 to maxChars characters up to white space.
  bool Token(char* out, int maxChars);
  const char* rest() const { return p_; }

 private:
  const char* p_;
};

struct FGState {
  int fgUnits = 1000;
  float fgSlant = 0.0f;
  float fgAspect = 1.0f;
  int nFlavour = FG_FLAVOUR_FONTOGRAPHER;
  plat::HFILE hPfa = 0;
  PfaText pfa;
  // Slot c: the AFM's glyph name of code c.
  plat::Block hTheirNames;
  // An index of the named slots by name, made on the first lookup after the
  // table changed: entry + 1 of the first slot of each name, 0 for free.
  std::array<std::int16_t, 512> nameIndex{};
  bool namesIndexed = false;
  int nHighestIndex = 128;
  // The font list.
  plat::dosfs::DirSearch search;
  char szListText[FG_NAME_LEN] = {};
  void Reset();
};
FGState& FG();

// ---- shared between the parts of the reader ---------------------------------

// Their name of a code ("" for none or a code outside the table).
const char* GetAfmString(int code);
// The first code 0..271 whose slot equals name; 0 when none does.
int FindCodeOfName(const char* name);
// The first code 0..nHighestIndex whose slot equals name; 0 when none does.
int FindIndex(const char* name);
// Stores name in slot code (cut to 39 characters).
void SetTheirName(int code, const char* name);
// Fills the table from the AFM file; 0 when it has no metrics section.
int LoadTheirNames(plat::HFILE afm);
// Codes below 128 are keys, 128..255 map through awAppleKeys; others 0.
std::uint16_t AppleCodeToKey(int code);
// The width of an advance w in font units, in 512 units.
std::int16_t FGWidth(double w);

// Writes one pentet at index *pCount of the buffer while it has room;
// false when the buffer is full.
bool PutFGPoint(plat::Block& b, int* pCount, int x, int y, std::uint8_t flag);
// A reference pentet for key.
bool PutFGReference(plat::Block& b, int* pCount, std::uint16_t key);

// Decodes one character of flavour 0 or 3 whose data starts with the text
// data (a run of hexadecimal digit pairs that goes on over the following
// lines of the .PFA); the points go into buf from index 0, the width (if
// the character has one) into *pWidth. Returns the point count, which is
// also stored in the buffer.
int ReadAChar(const char* data, plat::Block& buf, std::int16_t* pWidth, std::uint16_t key);

// Flavours 1 and 2.
int ParseURW(plat::HFILE pfa, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
int ReadURWChar(const char* data, plat::Block& buf, std::int16_t* pWidth);
