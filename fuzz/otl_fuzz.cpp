// The TypeFoundry reader over arbitrary bytes: the font list over a
// directory holding the file, names and style, the character loop and the
// kern step as a conversion runs them, the font file being C:\IN\F.OTL.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "converter/readers/otl.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/reader_loop.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  fuzzing::ResetConverter();
  TF().Reset();
  fuzzing::FreshFolder("IN");
  fuzzing::PutInput("IN/F.OTL", data, size);
  if (!plat::dosfs::ChangeDirectory("C:\\IN")) return 0;
  fuzzing::ListFonts(GetTFFont);

  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\IN\\F.OTL", &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  char name[80] = {};
  std::uint16_t style = 0;
  MakeTFName(h, name, &style);
  std::uint16_t em = 0;
  if (PrepTF(h, &em)) {
    std::vector<FFOFFSETENTRY> entries(QGL_NUM_ENTRIES);
    fuzzing::ReadCharacters(ParseTF, h, 300, fuzzing::Outline::Pentets, entries.data());
    CloseTF(h);
    KernTF(h, entries.data(), 32);
  }
  plat::FileClose(h);
  TF().Reset();
  return 0;
}
