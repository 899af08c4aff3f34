// The QGL reader over arbitrary bytes, the way the exports use it: the
// font list over a directory holding the file, the style union, and every
// block exported as a Type 1 font with its .AFM and .PFM (the Type 1
// writer reads every character definition and kern list of the block).
#include <cstddef>
#include <cstdint>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_writer.h"
#include "converter/exporters/qgl_reader.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/reader_loop.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "tests/converter/exporters/exp_convert.h"

namespace {

void ResetConverter() {
  fuzzing::ResetConverter();
  QglReader().Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  ResetConverter();
  fuzzing::FreshFolder("IN");
  fuzzing::FreshFolder("OUT");
  fuzzing::PutInput("IN/F.QGL", data, size);

  // The font list of the directory.
  if (plat::dosfs::ChangeDirectory("C:\\IN")) {
    int listed = 0;
    for (const char* name = GetTavixFont(1); name && listed < 16; name = GetTavixFont(0)) ++listed;
  }
  QglReader().Reset();

  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\IN\\F.QGL", &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  SetWeight(h);
  plat::FileClose(h);

  // A file holds at most four blocks; a fifth finds the chain's end.
  for (int block = 0; block < 5; ++block) {
    // A fresh output folder, so no export stops at the overwrite question.
    fuzzing::FreshFolder("OUT");
    ResetConverter();
    exptest::ExportQglToType1("C:\\IN", "F.QGL", block, "C:\\OUT", "F.PFB");
  }
  QglReader().Reset();
  return 0;
}
