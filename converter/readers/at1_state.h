#pragma once
// Inside the Adobe Type 1 reader: its state and the operations its source
// files share (at1_parse.cpp: decoding levels and tokens; at1_charstring.cpp:
// the charstring interpreter; at1.cpp: the font dictionary and the reader
// entries). Tests use this header to drive single levels.
//
// Decoding is four levels, each pulling characters from the one below:
//   1 GetL1Byte   PFB segments (binary segments come out as hex digits)
//   2 GetL2Byte   eexec decryption of a hexadecimal text
//   3 GetL3Byte   charstring decryption
//   4 GetL4Word   tokens
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "converter/readers/text_lines.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int AT1_TOKEN_SIZE = 34;       // 33 characters and the NUL
constexpr int AT1_STACK_SLOTS = 36;      // at most 35 numbers are held
constexpr int AT1_MAX_POINTS = 400;      // room in a character's point buffer
constexpr int AT1_POINT_LIMIT = 394;     // beyond this index the outline is cut
constexpr int AT1_MAX_CHARSTRING = 809;  // longest charstring taken, lead bytes excluded
constexpr int AT1_NAME_SLOT = 40;        // Encoding name slot
constexpr int AT1_MAX_DEPTH = 10;        // callsubr nesting
constexpr int AT1_MAX_SUBRS = 32767;     // a larger Subrs count is not a font
constexpr int AT1_EOF = ReaderStream::kEOF;

constexpr std::uint16_t EEXEC_KEY = 55665;
constexpr std::uint16_t CHARSTRING_KEY = 4330;

// Problems this reader reports.
enum : int {
  AT1_MSG_OUT_OF_MEMORY = 38,
  AT1_MSG_MORE_FONT_DATA = 61,  // Yes/No question
  AT1_MSG_NOT_PROPERLY = 62,
  AT1_MSG_TOO_COMPLEX = 63,
  AT1_MSG_NESTING = 64,         // a number without a text
  AT1_MSG_PROGRAM_NAME = 20,
};

struct AT1Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct AT1State {
  // The font file and the buffered stream over it.
  plat::HFILE hFile = 0;
  ReaderStream stream;

  // Level 1.
  std::uint8_t bL1State = 0;
  std::uint32_t dwSegmentLeft = 0;  // bytes of the current segment not yet read
  int nPendingLow = 0;              // low half of a binary byte still to deliver
  // Level 2.
  std::uint8_t bL2State = 0;
  std::uint16_t wEexecKey = EEXEC_KEY;
  // Level 3.
  std::uint8_t bL3State = 0;
  int nL3DecodeCount = 0;
  std::uint16_t wCharKey = CHARSTRING_KEY;
  // Level 4: one look-ahead character kept between calls (a blank at start;
  // it is not reset between fonts).
  int nLookAhead = ' ';
  char szToken[AT1_TOKEN_SIZE] = {};

  // Font data.
  int nAT1Units = 0;
  float fAT1Slant = 0.0f;
  float fAT1Aspect = 1.0f;
  int bStdEncoding = 1;
  int nPendingDicts = 1;
  std::int16_t nCurNumber = 0;
  std::int16_t nPrevNumber = 0;
  char szPrevToken[AT1_TOKEN_SIZE] = {};
  char szPrevPrevToken[AT1_TOKEN_SIZE] = {};
  std::uint16_t nAT1Key = 0;

  // Subrs: all subroutines back to back in one block, decrypted and without
  // their lead bytes; per number its offset and its length (32-bit entries,
  // so that Subrs beyond 64 KiB in all are addressed correctly).
  plat::Block hMemSubrs;
  std::uint32_t dwCharDataLen = 0;
  plat::Block hapSubrs;
  plat::Block halSubrs;
  int nNumSubrs = 0;  // declared count

  // Encoding: one 40-byte name slot per code, and each name (a view into
  // its slot) with the lowest code that carries it, made when the Encoding
  // has been read.
  plat::Block hMemNames;
  int nNumNames = 0;
  std::unordered_map<std::string_view, std::uint16_t> aCodesByName;

  // Interpreter.
  std::int16_t nStack[AT1_STACK_SLOTS] = {};
  int iStack = 0;
  AT1Point ptCur;
  AT1Point ptFirst;
  std::int16_t nCurXOffset = 0;
  std::uint16_t wRecurseDepth = 0;
  bool bStackFault = false;  // a command wanted operands the stack did not hold

  // Font list.
  plat::dosfs::DirSearch search;
  char szListText[30] = {};

  void Reset();
};
AT1State& AT1();

// ---- decoding levels (at1_parse.cpp) -------------------------------------
extern const char aHex[17];
int QuickHex(int c);  // value of a hexadecimal digit, 0 for any other character
// One eexec/charstring decryption step.
std::uint8_t Decode(std::uint8_t c, std::uint16_t* r);

// Starts the levels on the font file (stream opened by the caller).
int GetL1Byte();
int GetL2Byte();
int GetL3Byte();
// The next token; "" at end of file.
const char* GetL4Word();
// count level-3 bytes into dest (or dropped when dest is null); bytes past
// the end of the file are left 0.
void ReadL3Bytes(std::uint8_t* dest, long count);

// ---- the charstring interpreter (at1_charstring.cpp) ---------------------
int RunCharString(const std::uint8_t* bytes, int length, plat::Block& points, int index);
int AddAT1Point(plat::Block& points, int index, int kind, int dx, int dy);
int AddAT1Curve(plat::Block& points, int index, int dx1, int dy1, int dx2, int dy2, int dx3,
                int dy3);
int AddAT1Flex(plat::Block& points, int index);
std::uint16_t MapSeacCode(int code);
// Interprets one charstring into a new pentet buffer (left empty when none
// can be had). Returns false when the charstring is broken (it popped more
// than it pushed); the buffer is then freed.
bool BuildAT1Outline(const std::uint8_t* bytes, int length, plat::Block* phPentets,
                     std::int16_t* pWidth);

// ---- the font dictionary (at1.cpp) ---------------------------------------
int ReadAT1Subrs(int count);
int ReadAT1Encoding(int count);
std::uint16_t FindAT1Key(const char* name);
