// The readable PostScript reader over arbitrary bytes: the input is the
// .PFA file (its header picks the flavour), beside a fixed AFM file whose
// glyph names include codes without a standard name. The font list, names
// and style, the character loop (Compress Fonts on for inputs of odd size)
// and the kern step run as a conversion runs them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "converter/core/report.h"
#include "converter/readers/extra_chars.h"
#include "converter/readers/fg.h"
#include "converter/readers/fg_state.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/reader_loop.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

namespace {

const char kAfm[] =
    "StartFontMetrics 2.0\nFontName Fuzz-Regular\nFamilyName Fuzz Family\nWeight Bold\nItalicAngle -9\n"
    "StartCharMetrics 7\nC 32 ; WX 250 ; N space ;\nC 65 ; WX 722.5 ; N A ;\nC 66 ; WX 667 ; N B ;\n"
    "C 11 ; WX 600 ; N ff ;\nC 12 ; WX 550 ; N ffi ;\nC 180 ; WX 333 ; N acute ;\nC -1 ; WX 722 ; N Aacute "
    ";\n"
    "EndCharMetrics\nStartKernData\nStartKernPairs 2\nKPX A B -40\nKPX B A -30\nEndKernPairs\nEndKernData\n"
    "EndFontMetrics\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  fuzzing::ResetConverter();
  FG().Reset();
  Extra().Reset();
  Report().bCompressEnabled = (size & 1) != 0;
  fuzzing::FreshFolder("IN");
  fuzzing::PutInput("IN/F.AFM", reinterpret_cast<const std::uint8_t*>(kAfm), std::strlen(kAfm));
  fuzzing::PutInput("IN/F.PFA", data, size);
  if (!plat::dosfs::ChangeDirectory("C:\\IN")) return 0;
  fuzzing::ListFonts(GetFGFont);

  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\IN\\F.AFM", &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  char name[80] = {};
  std::uint16_t style = 0;
  MakeFGName(h, name, &style);
  std::uint16_t em = 0;
  if (PrepFG(h, &em)) {
    std::vector<FFOFFSETENTRY> entries(QGL_NUM_ENTRIES);
    // Every line may be a character: the file's size bounds the loop.
    fuzzing::ReadCharacters(ParseFG, h, size + 1, fuzzing::Outline::Pentets, entries.data());
    CloseFG(h);
    KernFG(h, entries.data(), 32);
    if (FG().hPfa != 0) __builtin_trap();  // the kern step closes the .PFA
  }
  plat::FileClose(h);
  FG().Reset();
  return 0;
}
