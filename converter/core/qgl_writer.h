#pragma once
// The QGL writer: appends a new font block to a QGL file, replacing the block
// of the same style, and the walks along a file's chain of font blocks.
//
// Calling order for one conversion: OpenQgl; RegisterChar once per delivered
// character; the reader's kern step fills the kern blocks of FFOffsetArray;
// DumpKerns; DumpInFFOffsetArray; CloseQgl. OpenQgl's handle is a
// replacement of the file: nothing reaches the file before CloseQgl puts the
// whole new file in its place, so an abort only closes the handle.
#include <cstdint>
#include <string>

#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr std::uint32_t QGL_FIXED_SIZE = QGL_HEADER_SIZE + QGL_ARRAY_SIZE;  // 2056
// The growth allowed after header and array: checked by the driver after
// every character and by DumpKerns after every kern record.
constexpr std::uint32_t QGL_GROWTH_LIMIT = 65000;
// Offsets and the block length word are 16 bits: no block may reach 64 KiB.
constexpr std::uint32_t QGL_MAX_BLOCK = 0xFFFF;
constexpr std::size_t QGL_MAX_PATH = 80;

// Results of RegisterChar.
enum : int {
  REGCHAR_DONE = 1,
  REGCHAR_DROPPED = 0,     // key outside nFirstChar..300
  REGCHAR_WRITEFAIL = -1,  // message 53 shown
  REGCHAR_TOOLARGE = -2,   // nothing written: the block would pass 0xFFFF;
                           // the driver aborts as for the growth limit (message 111)
};
// Results of DumpKerns.
enum : int {
  DUMPKERNS_DONE = 1,
  DUMPKERNS_TOOLARGE = 0,    // growth limit or 16-bit edge: abort with message 111
  DUMPKERNS_WRITEFAIL = -1,  // message 53 shown: abort without message 111
};

// The writer's state: one conversion at a time, overwritten by the next.
struct QglWriterState {
  QGLHEADER fHead;                               // header being built
  FFOFFSETENTRY FFOffsetArray[QGL_NUM_ENTRIES];  // entry i: key nFirstChar + i
  std::uint32_t dwFontStartPos = 0;              // file position of the new block's header
  std::uint32_t dwHoldPos = 0;                   // the same, for the later steps
  std::uint32_t dwSizeQglFile = 0;               // file length after OpenQgl wrote header and array
  std::uint8_t cFontsInFile = 0;                 // OR of the style codes in the file
  QGLHEADER fTempHead;                           // header last read by NextFontInFile

  bool bBlockFull = false;  // a write was refused at the 16-bit edge

  // The destination OpenQgl returned and its end as the writer's own
  // writes have made it, so that the growth check after every character
  // needs no call to the file system.
  plat::HFILE hTracked = 0;
  long dwTrackedEnd = 0;

  void Reset();
};
QglWriterState& Qgl();

// Seeks to pos and reads 256 bytes into fTempHead. Returns 0 when nothing
// could be read or the length word is 0, else pos + length. A partial read
// counts as nothing read (fTempHead keeps what it held).
std::uint32_t NextFontInFile(plat::HFILE file, std::uint32_t pos);

// 1 when some block of the file has this style code. The name is not
// compared: within one file a font is identified by its style alone.
int IsFontInFile(plat::HFILE file, const char* name, std::uint16_t style);

// Results of CollapseFontFile.
enum : int {
  COLLAPSE_DONE = 1,        // removed, or nothing to remove
  COLLAPSE_NOMEMORY = 0,    // problem 34 shown; the file is as it was
  COLLAPSE_WRITEFAIL = -1,  // a move or cut failed: the file may be damaged
};
// Removes every block of this style, moving later blocks down. Returns a
// COLLAPSE_ value. Leaves the file position at the end of the file.
int CollapseFontFile(plat::HFILE file, const char* name, std::uint16_t style);

// Opens a replacement of the destination dir + "\" + fileName (cut to 80
// characters), a copy of the file or empty when there is none; removes a
// block of fHead's style (asking message 7 first unless a batch runs), chains the new block after the last
// one and writes fHead and an empty offset array at the end of the file. dir and fileName are the texts of
// the destination-directory and file-name fields. Fills *of (its full path is used later) and *pBlockStart;
// sets dwFontStartPos, dwHoldPos, cFontsInFile and dwSizeQglFile. Returns the open handle, or 0 when the
// conversion must not go on (the message has been shown).
plat::HFILE OpenQgl(const std::string& dir, const std::string& fileName, plat::OFSTRUCT* of,
                    std::uint32_t* pBlockStart);

// Encodes one character's outline (pentets; tris for the substitution type),
// appends it and records offset and width in FFOffsetArray. Takes ownership
// of hOutline and frees it. Returns a REGCHAR_ value.
int RegisterChar(plat::HFILE file, plat::Block hOutline, std::int16_t width, std::uint16_t key);

// True when the block has outgrown what a conversion may write: more than
// 65000 bytes since OpenQgl, or a write refused at the 16-bit edge. The
// driver tests it after every character.
bool QglGrowthExceeded(plat::HFILE file);

// Writes the kern blocks held in FFOffsetArray, frees them and stores the
// lists' offsets. Returns a DUMPKERNS_ value.
int DumpKerns(plat::HFILE file, std::uint32_t blockStart);

// Completes the header (last key, em size, default key, average width,
// copyright notice from the conversion state) and rewrites header and offset
// array at blockStart. 1 when done, 0 after a short write (message 53 shown).
int DumpInFFOffsetArray(plat::HFILE file, std::uint32_t blockStart, std::uint16_t emSize);

// Puts the new file in the old one's place and closes the handle. 1 when
// done; 0 after message 53, the file as it was before OpenQgl.
int CloseQgl(plat::HFILE file);

// The header image of the block at pos (for callers that walk a chain).
bool ReadQglHeader(plat::HFILE file, std::uint32_t pos, QGLHEADER* out);
