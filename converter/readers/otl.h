#pragma once
// The TypeFoundry OTL reader (conversion type 3): reads an .OTL outline font
// (the layout the OTL writer writes, converter/exporters/otl_writer.h) and
// delivers each character as a pentet buffer in 512 units per em. The
// advance width comes from the character's sector extents, and so do the
// kern pairs: OTL files carry no kern table.
//
// The six functions fill row 3 of the driver's reader table (see the reader
// contract in converter/core/convert_state.h).
//
// OTL files may come from anywhere: the offset table is read for at most 255
// keys, a definition for at most 3000 bytes, and decoding never runs past
// either buffer.
#include <cstdint>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int TF_HEADER_SIZE = 117;
constexpr int TF_DEF_BUFFER = 3000;
constexpr int TF_TABLE_BYTES = 1020;    // 255 entries
constexpr int TF_PENTET_BUFFER = 1990;  // 397 pentets and the count word
constexpr int TF_MAX_PENTETS = (TF_PENTET_BUFFER - 2) / 5;
constexpr int TF_TITLE_READ = 50;
constexpr std::uint16_t TF_EM = 512;

struct TFState {
  std::uint8_t OtlHeader[TF_HEADER_SIZE] = {};
  plat::Block lpDefn;     // 3000 bytes
  plat::Block lpOffsets;  // 1020 bytes
  std::uint16_t wCurrKey = 0;
  int nSectors = 0;                    // header 0x5A & 15
  int nStride = 0;                     // words per sector-table row: (n + 1) * 2
  std::vector<std::int16_t> aSectors;  // (last key + 1) rows, indexed by key
  bool bHaveSectors = false;
  plat::dosfs::DirSearch search;
  char szListText[SHORTFACE_LEN] = {};

  void Reset() { *this = TFState(); }
};
TFState& TF();

const char* GetTFFont(int first);
int MakeTFName(plat::HFILE source, char* name, std::uint16_t* pStyle);
int PrepTF(plat::HFILE source, std::uint16_t* pEmSize);
int ParseTF(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
void CloseTF(plat::HFILE source);
void KernTF(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// Style code from the header's weight and italic words.
std::uint16_t TFStyle(const std::uint8_t* header);
