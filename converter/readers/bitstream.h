#pragma once
// The Bitstream reader (conversion type 0): a font is three files side by
// side, the text description (.TDF) the user picks, the outlines (.BEZ,
// every byte XOR-ed with BEZ_XOR, numbers big-endian) and the kerning
// (.BCO, little-endian). Bitstream numbers its characters itself; the data
// file "kernola.csd" in the drawing application's directory maps keys to
// those numbers. Outlines, widths and kern values come in 512 units per em.
//
// The six functions below fill row 0 of the driver's reader table.
#include <cstdint>
#include <string>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

// The one-byte value every .BEZ byte is XOR-ed with (the same for all files).
constexpr std::uint8_t BEZ_XOR = 0x5A;
constexpr int BEZ_HEADER_SIZE = 508;
constexpr int BEZ_WORK_SIZE = 4000;
constexpr int BEZ_MAX_POINTS = 397;  // what a 1990-byte pentet buffer holds
// Components nested deeper than this are not followed (a character that
// refers to itself would otherwise never end).
constexpr int BEZ_MAX_NESTING = 8;
// At most this many component definitions are read for one character.
constexpr int BEZ_MAX_COMPONENTS = 256;
// kernola.csd: 300 little-endian character numbers from byte 132; entry i
// belongs to key 32 + i, 0 = no Bitstream character.
constexpr int CSD_SKIP = 132;
constexpr int CSD_ENTRIES = 300;
constexpr char CSD_FILE_NAME[] = "kernola.csd";
// Record codes of a .BEZ character definition.
enum : int {
  BEZ_WIDTH = 0,
  BEZ_UNUSED = 1,
  BEZ_MOVE = 2,
  BEZ_LINE = 3,
  BEZ_CURVE = 4,
  BEZ_COMPONENT = 5,
  BEZ_END = 15,
  BEZ_END2 = -1,
};

const char* GetTDF(int first);
// "bits" and the first three characters of "bitsfamily"; the style from
// "bitsweight" and "italic". 0 when the .TDF has no "bitsfamily".
int MakeBcoName(plat::HFILE source, char* name, std::uint16_t* pStyle);
// Opens the .BEZ file the .TDF names, reads its header and character
// arrays and the key map of kernola.csd.
int PrepBez(plat::HFILE source, std::uint16_t* pEmSize);
int ParseBez(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
void CloseBez(plat::HFILE source);
// Kern pairs of the .BCO file the .TDF names; its copyright notice.
void KernBco(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// What the reader needs of the application: opening a file the way a
// missing source file is looked for (its remembered directory, the current
// one, then the user), and the drawing application's settings file.
struct BitstreamHooks {
  plat::HFILE (*OpenConfirm)(plat::OFSTRUCT* of, const char* fileName, const char* configKey) = nullptr;
  std::string (*OrnagrafIni)() = nullptr;
};
void SetBitstreamHooks(const BitstreamHooks& hooks);

// The content of the kernola.csd this build installs: the character number
// of each key (0 for none), as the 732 bytes of the file.
std::string KernolaCsdBytes();
// The Bitstream character number of a key in that file (0 for none).
std::uint16_t BitstreamNumberOfKey(std::uint16_t key);
