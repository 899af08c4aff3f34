// The AFM reader over arbitrary bytes, at the units per em of real fonts
// and at the extremes, into a full table of entries.
#include <cstddef>
#include <cstdint>

#include "converter/core/keys.h"
#include "converter/core/qgl_format.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/afm.h"
#include "fuzz/fuzz_env.h"
#include "platform/files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  Keys().Reset();
  Keys().nLastChar = 255;
  Report().Reset();
  Qgl().Reset();
  fuzzing::PutInput("F.AFM", data, size);
  // The first byte picks the units, so the corpus reaches every scale.
  static const std::uint16_t kUnits[] = {1000, 2048, 1, 65535};
  const std::uint16_t units = kUnits[size ? data[0] % 4 : 0];

  static FFOFFSETENTRY entries[QGL_NUM_ENTRIES];
  for (auto& e : entries) e = FFOFFSETENTRY();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\F.AFM", &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  ReadAFM(h, entries, FIRST_NAMED_KEY, units);
  plat::FileClose(h);
  for (auto& e : entries) e = FFOFFSETENTRY();
  return 0;
}
