#pragma once
// What the font reader targets share: the converter's state reset as a
// conversion starts, a reader's font list run through, and its character
// loop as a conversion runs it, each outline checked.
#include <cstddef>

#include "converter/core/convert_state.h"

namespace fuzzing {

// The conversion, the keys, the report and the QGL writer back to their start.
void ResetConverter();

// The reader's font list from its first font to its last; the first font
// is then the one selected.
void ListFonts(ShowAvailableFontsFn list);

// What a character's outline block holds.
enum class Outline { Pentets, Tris };

// Reads characters until the reader has no more or `bound` were read (every
// reader ends by itself; the bound turns one that would not into a finding
// rather than a timeout). An outline that claims more than its block holds
// traps. When entries is given, each key read from 32 on is marked there as
// present, for the kern step.
void ReadCharacters(ParseForCharFn parse, plat::HFILE source, std::size_t bound, Outline kind,
                    FFOFFSETENTRY* entries = nullptr);

}  // namespace fuzzing
