/*
 * Drives both directions of a font conversion step by step for the tests. The import opens a Type
 * 1 font, fills a fresh QGL header, then moves each parsed character into the QGL writer before
 * kerning and the offset array go out. The export selects one block of a QGL file and runs the
 * Type 1 writer's open, prepare, parse and close steps on it. Both work through shared converter
 * state such as Conv(), and the export also reads its destination from globals in this namespace,
 * so calls must not overlap.
 */
#include "exp_convert.h"

#include <cstring>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/exporters/export_env.h"
#include "converter/exporters/qgl_reader.h"
#include "converter/exporters/type1_writer.h"
#include "converter/readers/at1.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

namespace exptest {

namespace {
std::string g_destDir, g_destFile;
std::string DestDir() { return g_destDir; }
std::string DestFile() { return g_destFile; }
std::string g_atmPfb, g_atmPfm;
// Keys other than the two directory names give an empty string, as do both names until
// SetTestATMDirs has set them.
std::string Atm(const char* key) {
  return std::string(key) == "PFB_Dir" ? g_atmPfb : std::string(key) == "PFM_Dir" ? g_atmPfm : "";
}
std::string OrnDir() { return "C:\\ORNAGRAF\\"; }
}  // namespace

// *why is written on failure only; after a success it keeps what the caller had in it.
bool ConvertType1ToQgl(const std::string& dir, const std::string& pfbName, const std::string& qglDir,
                       std::string* why) {
  ConvertState& c = Conv();
  // The comma expression stores the message and yields false. The directory is made current
  // because the name stored next carries no path.
  if (!plat::dosfs::ChangeDirectory(dir)) return *why = "no directory", false;
  std::strncpy(c.szFontFiles[0], pfbName.c_str(), FONTFILE_LEN - 1);
  c.iFontSelected = 0;
  c.nNumAvailFonts = 1;
  plat::OFSTRUCT of;
  plat::HFILE src = plat::OpenFile((dir + "\\" + pfbName).c_str(), &of, plat::OF_READ);
  if (src == plat::HFILE_ERROR) return *why = "cannot open the font", false;
  char base[80] = {};
  std::uint16_t style = STYLE_NORMAL;
  MakeAT1Name(src, base, &style);

  Keys().Reset();
  QGLHEADER& h = Qgl().fHead;
  // The header lives in shared writer state, so a new one is assigned to drop the fields of an
  // earlier font.
  h = QGLHEADER();
  h.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
  h.set_u16(QGLHEADER::kStyle, style);
  h.set_u16(QGLHEADER::kSlantWord, style == 4 || style == 8 ? 600 : 300);
  h.set_u16(QGLHEADER::kEmSize, 512);
  h.set_u16(QGLHEADER::kEmSize2, 512);
  h.bytes[QGLHEADER::kStdEncoding] = 1;
  h.set_u16(QGLHEADER::kFirstChar, 32);
  h.set_u16(QGLHEADER::kLastChar, 33);
  h.set_u16(QGLHEADER::kDefaultChar, 46);
  h.set_family(base);
  h.set_psName(base);
  h.set_psFile(pfbName);
  c.szCopyrightNotice[0] = 0;

  std::uint16_t em = 512;
  // MakeAT1Name has already used this handle, so preparation starts again from the first byte.
  plat::FileSeek(src, 0, 0);
  if (!PrepAT1Font(src, &em)) {
    plat::FileClose(src);
    return *why = "reader preparation failed", false;
  }
  std::uint32_t start = 0;
  plat::OFSTRUCT qof;
  // The name is cut at its first dot: ALPHA.PFB gives ALPHA.QGL. Without a dot the whole name is
  // kept and .QGL added.
  const std::string qglName = pfbName.substr(0, pfbName.find('.')) + ".QGL";
  plat::HFILE dst = OpenQgl(qglDir, qglName, &qof, &start);
  if (!dst) {
    CloseAT1Font(src);
    return *why = "cannot open the QGL file", false;
  }
  Qgl().dwSizeQglFile = std::uint32_t(plat::FileLength(dst));
  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  bool tooLarge = false;
  for (int guard = 0; guard < 5000; ++guard) {
    plat::Block outline;
    std::int16_t width = 0;
    std::uint16_t key = 0;
    if (!ParseAT1Font(src, &outline, &width, &key)) break;
    // This must come before RegisterChar, which takes the outline over by move. A character
    // without an outline skips the check but is still registered with its width.
    if (outline && work) CheckPents(outline, work);
    int r = RegisterChar(dst, std::move(outline), width, key);
    if (r < 0 || QglGrowthExceeded(dst)) {
      tooLarge = true;
      break;
    }
  }
  CloseAT1Font(src);  // closes the source
  if (tooLarge) {
    plat::FileClose(dst);  // uncommitted: the file stays as it was
    return *why = "the font outgrew a QGL block", false;
  }
  KernAT1Font(src, Qgl().FFOffsetArray, Keys().nFirstChar);
  if (DumpKerns(dst, start) != DUMPKERNS_DONE) {
    plat::FileClose(dst);
    return *why = "the kerning outgrew a QGL block", false;
  }
  // An array entry holds the offsets of a character's definition and kern list, so the array is
  // written after both have their places.
  DumpInFFOffsetArray(dst, start, em);
  if (!CloseQgl(dst)) return *why = "the QGL file could not be put in place", false;
  return true;
}

bool ExportQglToType1(const std::string& qglDir, const std::string& qglName, int block,
                      const std::string& outDir, const std::string& pfbName) {
  ConvertState& c = Conv();
  std::strncpy(c.szFontFiles[0], qglName.c_str(), FONTFILE_LEN - 1);
  c.iFontSelected = 0;
  // The environment takes functions rather than strings, so the destination reaches them through
  // these globals.
  g_destDir = outDir;
  g_destFile = pfbName;
  ExportEnv env;
  env.DestDir = DestDir;
  env.DestFile = DestFile;
  env.ATMConfig = Atm;
  env.OrnagrafDir = OrnDir;
  SetExportEnv(env);
  plat::OFSTRUCT of;
  plat::HFILE src = plat::OpenFile((qglDir + "\\" + qglName).c_str(), &of, plat::OF_READ);
  if (src == plat::HFILE_ERROR) return false;
  RedoFileParams(block, 0, src);
  plat::OFSTRUCT pof;
  plat::HFILE out = OpenPfb(&pof, src);
  if (!out) {
    plat::FileClose(src);
    return false;
  }
  if (!PrepTavix2Font(src, out)) {
    plat::FileClose(src);
    plat::FileClose(out);
    return false;
  }
  // The parse call in the condition does the work; the guard ends the loop after 1000 calls even
  // if the writer keeps returning true.
  for (int guard = 0; guard < 1000 && ParseTavix2Font(src, out); ++guard) {
  }
  CloseTavix2Font(out, src);
  plat::FileClose(src);
  SetExportEnv(ExportEnv());
  return Tavix2FontSucceeded();
}

}  // namespace exptest

namespace exptest {
// Atm reads these when it is called, so they must be set before the export and stay in force until
// set again.
void SetTestATMDirs(const std::string& pfbDir, const std::string& pfmDir) {
  g_atmPfb = pfbDir;
  g_atmPfm = pfmDir;
}
}  // namespace exptest
