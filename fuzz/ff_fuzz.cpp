// The TypeDirector reader over arbitrary bytes: the input is the selected
// .FF file and, when it carries HiQ data, its own complement. The font
// list, names and style, the character loop with its outline decoding and
// the kern step run as a conversion runs them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "converter/readers/typedirector.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/reader_loop.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  fuzzing::ResetConverter();
  TD().Reset();
  fuzzing::FreshFolder("IN");
  fuzzing::PutInput("IN/F.FF", data, size);
  if (!plat::dosfs::ChangeDirectory("C:\\IN")) return 0;
  fuzzing::ListFonts(GetTDFont);

  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\IN\\F.FF", &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  char name[80] = {};
  std::uint16_t style = 0;
  MakeTDName(h, name, &style);
  std::uint16_t em = 0;
  const int prepared = PrepTDFont(h, &em);
  if (!Conv().bSourceClosedByReader) plat::FileClose(h);
  if (prepared) {
    std::vector<FFOFFSETENTRY> entries(QGL_NUM_ENTRIES);
    // Keys 32 .. 255 and at most 15 extra keys.
    fuzzing::ReadCharacters(ParseTDFont, 0, 300, fuzzing::Outline::Pentets, entries.data());
    CloseTDFont(0);
    KernTDFont(0, entries.data(), 32);
  }
  TD().Reset();
  return 0;
}
