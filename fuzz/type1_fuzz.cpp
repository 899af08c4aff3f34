// The Type 1 reader over arbitrary bytes: names and style, then the whole
// character loop as a conversion runs it, the font file being C:\F.PFB.
#include <cstddef>
#include <cstdint>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "fuzz/fuzz_env.h"
#include "platform/files/files.h"

namespace {

void ResetConverter() {
  Conv().Reset();
  Keys().Reset();
  Report().Reset();
  Qgl().Reset();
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
    // A font ends within its own tokens; the bound keeps a reader fault
    // from turning into a fuzzer timeout instead of a finding.
    for (int i = 0; i < 5000; ++i) {
      plat::Block outline;
      std::int16_t width = 0;
      std::uint16_t key = 0;
      if (!ParseAT1Font(h, &outline, &width, &key)) break;
      if (outline && std::size_t(PentetCount(outline)) > PentetCapacity(outline)) __builtin_trap();
    }
    CloseAT1Font(h);
  } else {
    plat::FileClose(h);
  }
  AT1().Reset();
  return 0;
}
