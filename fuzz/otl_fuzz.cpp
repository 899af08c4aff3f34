// The TypeFoundry reader over arbitrary bytes: the font list over a
// directory holding the file, names and style, the character loop and the
// kern step as a conversion runs them, the font file being C:\IN\F.OTL.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/otl.h"
#include "fuzz/fuzz_env.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  Conv().Reset();
  Keys().Reset();
  Report().Reset();
  Qgl().Reset();
  TF().Reset();
  std::error_code ec;
  std::filesystem::remove_all(fuzzing::HostPath("IN"), ec);
  std::filesystem::create_directories(fuzzing::HostPath("IN"));
  fuzzing::PutInput("IN/F.OTL", data, size);
  if (!plat::dosfs::ChangeDirectory("C:\\IN")) return 0;
  for (const char* t = GetTFFont(1); t; t = GetTFFont(0)) {
  }
  Conv().iFontSelected = 0;

  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\IN\\F.OTL", &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  char name[80] = {};
  std::uint16_t style = 0;
  MakeTFName(h, name, &style);
  std::uint16_t em = 0;
  if (PrepTF(h, &em)) {
    std::vector<FFOFFSETENTRY> entries(QGL_NUM_ENTRIES);
    for (int i = 0; i < 300; ++i) {
      plat::Block outline;
      std::int16_t width = 0;
      std::uint16_t key = 0;
      if (!ParseTF(h, &outline, &width, &key)) break;
      if (outline && std::size_t(PentetCount(outline)) > PentetCapacity(outline)) __builtin_trap();
      if (key >= 32 && key - 32 < QGL_NUM_ENTRIES) entries[key - 32].wOffset = 1;
    }
    CloseTF(h);
    KernTF(h, entries.data(), 32);
  }
  plat::FileClose(h);
  TF().Reset();
  return 0;
}
