// The TypeDirector reader over arbitrary bytes: the input is the selected
// .FF file and, when it carries HiQ data, its own complement. The font
// list, names and style, the character loop with its outline decoding and
// the kern step run as a conversion runs them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/typedirector.h"
#include "fuzz/fuzz_env.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  Conv().Reset();
  Keys().Reset();
  Report().Reset();
  Qgl().Reset();
  TD().Reset();
  std::error_code ec;
  std::filesystem::remove_all(fuzzing::HostPath("IN"), ec);
  std::filesystem::create_directories(fuzzing::HostPath("IN"));
  fuzzing::PutInput("IN/F.FF", data, size);
  if (!plat::dosfs::ChangeDirectory("C:\\IN")) return 0;
  for (const char* t = GetTDFont(1); t; t = GetTDFont(0)) {
  }
  Conv().iFontSelected = 0;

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
    for (int i = 0; i < 300; ++i) {
      plat::Block outline;
      std::int16_t width = 0;
      std::uint16_t key = 0;
      if (!ParseTDFont(0, &outline, &width, &key)) break;
      if (outline && std::size_t(PentetCount(outline)) > PentetCapacity(outline)) __builtin_trap();
      if (key >= 32 && key - 32 < QGL_NUM_ENTRIES) entries[key - 32].wOffset = 1;
    }
    CloseTDFont(0);
    KernTDFont(0, entries.data(), 32);
  }
  TD().Reset();
  return 0;
}
