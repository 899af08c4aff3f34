#pragma once
// The AFM reader: advance widths, kern pairs and three vertical metrics of
// the QGL header from an Adobe Font Metrics file, in the caller's units per
// em. Used by the kern steps of the Type 1 and readable PostScript readers.
#include <cstdint>
#include <string_view>

#include "converter/core/qgl_format.h"
#include "platform/files/files.h"

// The AFM file is read through a buffer of this size.
constexpr long AFM_BUFFER_SIZE = 64 * 1024;

// An AFM number v (in thousandths of an em) in units per em:
// floor(v * units * 0.001 + 0.5).
std::int16_t ScaleAFMValue(long v, std::uint16_t units);

// Reads the open AFM file from its start. Widths go into entries[k -
// firstKey].nWidth and kern pairs into kern blocks in entries[k -
// firstKey].hKern (QGLKERNPAIR records ending with right key 0); the
// ascender, ascender plus descender and underline position go into the
// header being written (Qgl().fHead). Glyph names become keys through
// keyOf, by default FindOurKeyOf (names as the file has them, without a
// NUL after them). Returns non-zero when a metrics section was found or a kern
// pair was stored; 0 when neither, or when a kern block could not be made
// (problem 66; nothing more is read). Reports problem 42 when no kern pair
// was stored, outside Convert All. The caller closes the file.
using AFMKeyOfName = std::uint16_t (*)(std::string_view glyphName);
int ReadAFM(plat::HFILE file, FFOFFSETENTRY* entries, std::uint16_t firstKey, std::uint16_t units,
            AFMKeyOfName keyOf = nullptr);
