// The DigiFont, NimbusQ, Bitstream and substitution readers over arbitrary
// bytes, each through names, style and the whole character and kern loop
// as a conversion runs them. The first byte picks the reader and what the
// rest is: a .DFI, an .FNT, a .BEZ (the .BCO being the same bytes), the
// AFM of a substitution font over a small visual font, or the visual QGL
// font under a small AFM.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/bitstream.h"
#include "converter/readers/digifont.h"
#include "converter/readers/nimbusq.h"
#include "converter/readers/subst.h"
#include "fuzz/fuzz_env.h"
#include "fuzz/reader_loop.h"
#include "platform/files/files.h"

namespace {

void Put(const char* name, const std::string& bytes) {
  fuzzing::PutInput(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A visual QGL font of one block: 'A' a square, 'B' including 'A'.
std::string SmallQgl() {
  std::string b(QGL_HEADER_SIZE + QGL_ARRAY_SIZE, '\0');
  b[4] = 101;
  b[QGLHEADER::kStyle] = 1;
  b[QGLHEADER::kEmSize] = char(0xE8), b[QGLHEADER::kEmSize + 1] = 3;
  b[QGLHEADER::kFirstChar] = 32;
  auto def = [&](int key, const std::string& tris) {
    std::size_t at = QGL_HEADER_SIZE + std::size_t(key - 32) * QGL_ENTRY_SIZE;
    b[at] = char(b.size() & 0xFF), b[at + 1] = char(b.size() >> 8);
    b += tris;
  };
  def('A', std::string("\x80\x00\x00\x81\x64\x00\x81\x00\x64\x89\x00\x00", 12));
  def('B', std::string("\x88\x41\x00\x89\x00\x00", 6));
  return b;
}

const char kSmallAfm[] =
    "FontName Fuzz\nWeight Bold\nItalicAngle -12\nStartCharMetrics 3\nC 65 ; WX 600 ; N A ;\n"
    "C 66 ; WX 333.5 ; N B ;\nC 67 ; WX 10 ; N C ;\nEndCharMetrics\nStartKernData\nStartKernPairs 2\n"
    "KPX A B -50\nKPX B A 20\nEndKernPairs\n";

struct Reader {
  const char* file;
  ReaderRow row;
};
const Reader kReaders[] = {
    {"F.DFI", {GetDgiFont, MakeDgiName, PrepDgi, ParseDgi, CloseDgi, KernDgi}},
    {"F.FNT", {GetNQFont, MakeNQName, PrepNQFont, ParseNQFont, CloseNQFont, KernNQFont}},
    {"F.TDF", {GetTDF, MakeBcoName, PrepBez, ParseBez, CloseBez, KernBco}},
    {"F.AFM", {GetAFont, MakeAFName, PrepAFont, ParseAFont, CloseAFont, KernAFont}},
    {"F.AFM", {GetAFont, MakeAFName, PrepAFont, ParseAFont, CloseAFont, KernAFont}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzzing::FreshRoot();
  fuzzing::ResetConverter();
  Report().bCompressEnabled = data[0] & 0x80;
  const int which = data[0] % 5;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const Reader& r = kReaders[which];
  switch (which) {
    case 0:
      Put("F.DFI", rest);
      break;
    case 1:
      Put("F.FNT", rest);
      break;
    case 2:
      Put("F.TDF",
          "shortface=F\r\nfontname=Fuzz\r\nfont=F.BCO\r\nbez=F.BEZ\r\nbitsweight=10\r\nbitsfamily=Fz\r\n");
      Put("F.BEZ", rest);
      Put("F.BCO", rest);
      Put("ORNAGRAF.INI", "[OrnagrafConfig]\r\nApplic=C:\\\r\n");
      Put("kernola.csd", KernolaCsdBytes());
      break;
    case 3:
      Put("F.AFM", rest), Put("V.QGL", SmallQgl());
      break;
    default:
      Put("F.AFM", kSmallAfm), Put("V.QGL", rest);
      break;
  }
  BitstreamHooks bh;
  bh.OrnagrafIni = [] { return std::string("C:\\ORNAGRAF.INI"); };
  SetBitstreamHooks(bh);
  SubstHooks sh;
  sh.ChooseVisualFont = [](plat::OFSTRUCT* of) {
    std::strcpy(of->szPathName, "C:\\V.QGL");
    return 1;
  };
  sh.ConfirmAdobe = [](std::string*, std::string*, int* resident) {
    *resident = 1;
    return 1;
  };
  SetSubstHooks(sh);

  // The lister reads the file's names, the name maker its style.
  if (r.row.ShowAvailableFonts(1)) Conv().iFontSelected = 0;
  plat::OFSTRUCT of;
  std::string path = std::string("C:\\") + r.file;
  plat::HFILE h = plat::OpenFile(path.c_str(), &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  char name[128] = {};
  std::uint16_t style = 0;
  r.row.MakeAutoFileName(h, name, &style);
  Qgl().fHead.set_u16(QGLHEADER::kStyle, STYLE_NORMAL);
  std::uint16_t em = 0;
  if (r.row.PrepParse(h, &em)) {
    // The substitution reader delivers tris, the others pentets.
    fuzzing::ReadCharacters(r.row.ParseForChar, h, 3000,
                            which < 3 ? fuzzing::Outline::Pentets : fuzzing::Outline::Tris);
    r.row.CloseParse(h);
    static FFOFFSETENTRY entries[QGL_NUM_ENTRIES];
    r.row.ParseForKerns(h, entries, FIRST_NAMED_KEY);
    for (auto& e : entries) e = FFOFFSETENTRY();
  }
  plat::FileClose(h);
  SetBitstreamHooks(BitstreamHooks());
  SetSubstHooks(SubstHooks());
  return 0;
}
