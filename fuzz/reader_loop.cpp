/*
 * Drives a font reader through its callbacks as a conversion would, and traps when an outline
 * block contradicts its own size.
 */
#include "fuzz/reader_loop.h"

#include <cstdint>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "platform/memory/block.h"

namespace fuzzing {

void ResetConverter() {
  Conv().Reset();
  Keys().Reset();
  Report().Reset();
  Qgl().Reset();
}

void ListFonts(ShowAvailableFontsFn list) {
  // An argument of 1 starts the list, 0 asks for the next font; null ends it.
  for (const char* t = list(1); t; t = list(0)) {
  }
  Conv().iFontSelected = 0;
}

void ReadCharacters(ParseForCharFn parse, plat::HFILE source, std::size_t bound, Outline kind,
                    FFOFFSETENTRY* entries) {
  for (std::size_t i = 0; i < bound; ++i) {
    plat::Block outline;
    std::int16_t width = 0;
    std::uint16_t key = 0;
    if (!parse(source, &outline, &width, &key)) break;
    if (kind == Outline::Pentets && outline && std::size_t(PentetCount(outline)) > PentetCapacity(outline))
      __builtin_trap();
    if (kind == Outline::Tris && outline.size() % TRI_SIZE) __builtin_trap();
    // Key 65 marks entries[33]; keys below 32 or past the table are skipped.
    if (entries && key >= 32 && key - 32 < QGL_NUM_ENTRIES) entries[key - 32].wOffset = 1;
  }
}

}  // namespace fuzzing
