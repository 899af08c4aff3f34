// The Type 1 reader over arbitrary bytes: names and style, then the whole
// character loop as a conversion runs it, the font file being C:\F.PFB.
#include <cstddef>
#include <cstdint>

#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/reader_loop.h"
#include "platform/files/files.h"

namespace {

void ResetConverter() {
  fuzzing::ResetConverter();
  AT1().Reset();
  SetAT1OpenConfirm(nullptr);
}

plat::HFILE OpenInput() {
  plat::OFSTRUCT of;
  return plat::OpenFile("C:\\F.PFB", &of, plat::OF_READ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  ResetConverter();
  fuzzing::PutInput("F.PFB", data, size);

  plat::HFILE h = OpenInput();
  if (h == plat::HFILE_ERROR) return 0;
  char name[64] = {};
  std::uint16_t style = 0;
  MakeAT1Name(h, name, &style);
  plat::FileClose(h);

  h = OpenInput();
  if (h == plat::HFILE_ERROR) return 0;
  std::uint16_t em = 0;
  if (PrepAT1Font(h, &em)) {
    // A font ends within its own tokens.
    fuzzing::ReadCharacters(ParseAT1Font, h, 5000, fuzzing::Outline::Pentets);
    CloseAT1Font(h);
  } else {
    plat::FileClose(h);
  }
  AT1().Reset();
  return 0;
}
