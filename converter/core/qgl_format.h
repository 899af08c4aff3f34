#pragma once
// QGL, the drawing application's outline font format: the records of a font
// block and the tri commands of a character definition. All numbers in the
// file are little-endian; offsets inside a block count from its header.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/memory/block.h"

// Sizes of the fixed parts of a font block.
constexpr int QGL_HEADER_SIZE = 256;
constexpr int QGL_NUM_ENTRIES = 300;
constexpr int QGL_ENTRY_SIZE = 6;
constexpr int QGL_ARRAY_SIZE = QGL_NUM_ENTRIES * QGL_ENTRY_SIZE;  // 1800
constexpr int QGL_FORMAT = 101;

// Style codes; a QGL file holds at most one font per style.
enum : std::uint16_t { STYLE_NORMAL = 1, STYLE_BOLD = 2, STYLE_ITALIC = 4, STYLE_BOLDITALIC = 8 };

// Little-endian helpers over a byte image. On a little-endian host a value
// is its bytes: one load or store (every point of every outline goes
// through these).
inline std::uint16_t GetLE16(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return std::uint16_t(p[0] | (p[1] << 8));
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 2);
    return;
  }
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  PutLE16(p, std::uint16_t(v));
  PutLE16(p + 2, std::uint16_t(v >> 16));
}

// The 256-byte font block header, kept as its file image so that bytes this
// program does not know survive a read, edit and rewrite.
struct QGLHEADER {
  std::array<std::uint8_t, QGL_HEADER_SIZE> bytes{};

  std::uint16_t u16(int off) const { return GetLE16(&bytes[off]); }
  void set_u16(int off, std::uint16_t v) { PutLE16(&bytes[off], v); }
  std::int16_t i16(int off) const { return std::int16_t(u16(off)); }
  void set_i16(int off, std::int16_t v) { set_u16(off, std::uint16_t(v)); }

  // Field offsets.
  enum : int {
    kBlockLength = 0x00,  // distance to the next block; 0 in the last block
    kFormat = 0x04,
    kStyle = 0x42,
    kEmSize = 0x46,
    kEmSize2 = 0x48,  // the copy the exporters read
    kAscender = 0x4A,
    kAscDesc = 0x4C,  // ascender plus descender
    kExtLeading = 0x4E,
    kUnderline = 0x51,  // int8
    kSlantWord = 0x53,  // 600 for italic styles, else 300
    kAvgWidth = 0x5B,
    kMaxWidth = 0x5D,
    kStdEncoding = 0x5F,  // uint8
    kFirstChar = 0x60,
    kLastChar = 0x62,
    kDefaultChar = 0x64,
    kFamily = 0x6C,  // char[48]
    kPSName = 0x9C,  // char[80]: name, NUL, copyright notice; 0xEB always 0
    kPSFile = 0xEC,  // char[16], not necessarily NUL-terminated
  };
  enum : int { kFamilySize = 48, kPSNameSize = 80, kPSFileSize = 16 };

  // Text fields: the getters stop at the first NUL or the field's end; the
  // setters cut the text to fit (leaving room for the NUL where the field
  // has one) and clear the rest of the field.
  std::string family() const { return text(kFamily, kFamilySize); }
  void set_family(const std::string& s) { set_text(kFamily, kFamilySize, s, true); }
  std::string psName() const { return text(kPSName, kPSNameSize); }
  void set_psName(const std::string& s) { set_text(kPSName, kPSNameSize, s, true); }
  std::string psFile() const { return text(kPSFile, kPSFileSize); }
  void set_psFile(const std::string& s) { set_text(kPSFile, kPSFileSize, s, false); }

  std::string text(int off, int size) const {
    const char* p = reinterpret_cast<const char*>(&bytes[off]);
    return std::string(p, strnlen(p, size));
  }
  void set_text(int off, int size, const std::string& s, bool nulTerminated) {
    std::size_t room = std::size_t(nulTerminated ? size - 1 : size);
    std::size_t n = s.size() < room ? s.size() : room;
    std::memset(&bytes[off], 0, size);
    std::memcpy(&bytes[off], s.data(), n);
  }
};

// One entry of the character offset array as it stands in the file.
struct QGLCHARENTRY {
  std::uint16_t wOffset = 0;  // definition offset from the block start; 0 = no outline
  std::int16_t nWidth = 0;    // advance width in design units
  std::uint16_t wKern = 0;    // kern list offset from the block start; 0 = none
};

// The writer's in-memory entry: while a font is being written the kern word
// holds the kern block the reader built (a sequence of QGLKERNPAIR records
// ending with right key 0); DumpKerns writes and frees it.
struct FFOFFSETENTRY {
  std::uint16_t wOffset = 0;
  std::int16_t nWidth = 0;
  plat::Block hKern;
  std::uint16_t wKern = 0;  // the list's offset in the file, once DumpKerns has written it
};

// A kern pair: 4 bytes in the file and in a kern block.
struct QGLKERNPAIR {
  std::uint16_t wRightKey = 0;  // 0 ends a list
  std::int16_t nAmount = 0;     // in design units
};
constexpr int QGL_KERNPAIR_SIZE = 4;

// Kern block helpers: records are stored little-endian, 4 bytes each.
inline QGLKERNPAIR GetKernPair(const plat::Block& b, std::size_t i) {
  const std::uint8_t* p = b.data() + i * QGL_KERNPAIR_SIZE;
  return {GetLE16(p), std::int16_t(GetLE16(p + 2))};
}
inline void PutKernPair(plat::Block& b, std::size_t i, QGLKERNPAIR k) {
  std::uint8_t* p = b.data() + i * QGL_KERNPAIR_SIZE;
  PutLE16(p, k.wRightKey);
  PutLE16(p + 2, std::uint16_t(k.nAmount));
}

// Tris: 3 bytes each. Byte 0 holds the X range code (bits 7-6), the Y range
// code (bits 5-4) and the command (bits 3-0); bytes 1 and 2 the folded deltas.
constexpr int TRI_SIZE = 3;
enum : std::uint8_t {
  TRI_MOVETO = 0,
  TRI_LINETO = 1,
  TRI_LINETO_MARK1 = 2,
  TRI_LINETO_MARK2 = 3,  // accepted by readers, never written
  TRI_CURVEEND = 4,
  TRI_CURVEEND_MARK1 = 5,
  TRI_CURVEEND_MARK2 = 6,  // accepted by readers, never written
  TRI_CONTROL = 7,
  TRI_INCLUDE = 8,  // whole type byte 0x88; bytes 1-2: key, little-endian
  TRI_END = 9,      // whole type byte 0x89; bytes 1-2: 0
};
constexpr std::uint8_t TRI_INCLUDE_BYTE = 0x88;
constexpr std::uint8_t TRI_END_BYTE = 0x89;
