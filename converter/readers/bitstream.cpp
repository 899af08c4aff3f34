// The Bitstream reader: .TDF lines, the XOR-ed big-endian .BEZ outlines with
// their components, the .BCO kern table, and the key map of kernola.csd.
#include "converter/readers/bitstream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "converter/core/fields.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/readers/file_image.h"
#include "converter/readers/text_lines.h"
#include "converter/readers/lister.h"
#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

namespace {

constexpr int MSG_BEZ_NAME = 78;      // "got the bez filename %s"
constexpr int MSG_CHAR_MISSING = 79;  // "problem finding the char %c in the font"
constexpr int MSG_INDIRECTION = 80;   // "got char indirection %c"
constexpr int MSG_CANT_OPEN_BEZ = 28;
constexpr int MSG_BEZ_UNKNOWN = 29;
constexpr int MSG_NO_CSD = 32;
constexpr int MSG_TOO_MANY_POINTS = 112;
constexpr int PROBLEM_NO_BCO = 33;
constexpr int PROBLEM_BAD_COMPONENT = 332;
constexpr int PENTET_BUFFER_SIZE = 1990;
constexpr int BCO_HEAD_SIZE = 294;
constexpr int BCO_NOTICE = 172;
constexpr int BCO_EM = 250;
constexpr int BCO_TABLE = 272;
constexpr std::uint16_t LAST_NEW_KEY = 300;
constexpr std::uint16_t KEY_WHEN_FULL = 46;

struct BitstreamState {
  plat::HFILE hBez = 0;
  plat::OFSTRUCT oBez;
  std::uint16_t nChars = 0;  // n of the .BEZ header
  std::uint16_t wEm = 0;     // its units per em
  plat::Block hKeys;         // n character numbers, then n offsets (file order, XOR undone)
  long fpCharDefnStart = 0;
  plat::Block hCsd;  // the key map: entry i belongs to key 32 + i
  std::uint16_t nCurrKey = 32;
  std::uint16_t nLastKey = 255;
  plat::Block hWork;
  std::string szBcoName;
  std::unordered_map<std::uint16_t, int> indexOfNumber;
  FileImage image;  // the .BEZ file
  plat::dosfs::DirSearch search;
  char szListText[FACENAME_LEN] = {};
  // A conversion's state made new; the font list's search goes on, for
  // "Convert All!" lists its next page after converting this one.
  void Reset() {
    plat::dosfs::DirSearch keep = std::move(search);
    *this = BitstreamState();
    search = std::move(keep);
  }
};

// The hooks stay from one conversion to the next; set at start-up, they are
// kept apart from the state, which is made only when a Bitstream font is.
BitstreamHooks g_hooks;

// Made on first use: a run that never needs it writes none of its pages.
BitstreamState& Bitstream() {
  static BitstreamState state;
  return state;
}

std::uint16_t GetBE16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t GetBE32(const std::uint8_t* p) { return (std::uint32_t(GetBE16(p)) << 16) | GetBE16(p + 2); }

// Reads count bytes of the .BEZ file at pos and undoes the XOR; the bytes read.
long XRead(long pos, std::uint8_t* buf, long count) {
  long n = Bitstream().image.ReadAt(pos, buf, count);
  for (long i = 0; i < n; ++i) buf[i] ^= BEZ_XOR;
  return n;
}

// A file name the .TDF gives for one of its companions: only its name is
// taken, so that a font's own text cannot send the reader to another
// directory.
std::string CompanionName(const char* value) {
  std::string v = value ? value : "";
  std::size_t cut = v.find_last_of("\\/:");
  if (cut != std::string::npos) v = v.substr(cut + 1);
  std::size_t end = v.find_first_of(" \t");
  if (end != std::string::npos) v.resize(end);
  return v;
}

plat::HFILE OpenCompanion(plat::OFSTRUCT* of, const std::string& name, const char* key) {
  if (name.empty() || name == "." || name == "..") return plat::HFILE_ERROR;
  if (g_hooks.OpenConfirm) return g_hooks.OpenConfirm(of, name.c_str(), key);
  return plat::OpenFile(name.c_str(), of, plat::OF_READ);
}

std::uint16_t CharNumber(std::uint16_t i) { return GetBE16(Bitstream().hKeys.data() + 2 * std::size_t(i)); }
std::uint32_t CharOffset(std::uint16_t i) {
  return GetBE32(Bitstream().hKeys.data() + 2 * std::size_t(Bitstream().nChars) + 4 * std::size_t(i));
}
// Index of character number c in the .BEZ list (its first entry), -1 when
// absent.
int IndexOfNumber(std::uint16_t c) {
  auto it = Bitstream().indexOfNumber.find(c);
  return it == Bitstream().indexOfNumber.end() ? -1 : it->second;
}

std::uint16_t MapEntry(std::uint16_t key) {
  if (!Bitstream().hCsd || key < 32 || key - 32 >= CSD_ENTRIES) return 0;
  return GetLE16(Bitstream().hCsd.data() + 2 * std::size_t(key - 32));
}

// The first key from 32 to nLastKey whose map entry is c, or 0.
std::uint16_t FindOurIndex(std::uint16_t c) {
  if (c == 0) return 0;
  for (std::uint16_t k = 32; k <= Bitstream().nLastKey; ++k)
    if (MapEntry(k) == c) return k;
  return 0;
}

std::uint16_t AddNewIndex(std::uint16_t c) {
  if (Bitstream().nLastKey >= LAST_NEW_KEY) return KEY_WHEN_FULL;
  ++Bitstream().nLastKey;
  PutLE16(Bitstream().hCsd.data() + 2 * std::size_t(Bitstream().nLastKey - 32), c);
  return Bitstream().nLastKey;
}

std::int16_t Clamp16(double v) {
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return std::int16_t(v);
}

// A value in em units in 512 units.
std::int16_t To512(int v, std::uint16_t em) { return Clamp16(std::floor(double(v) / em * 512.0 + 0.5)); }

// One definition in the work block: words from `at`, never past `words`.
struct Words {
  const std::uint8_t* p;
  int count;
  int at = 0;
  bool Has(int n) const { return at + n <= count; }
  int Next() { return std::int16_t(GetBE16(p + 2 * at++)); }
};

// Reads the definition of the character at index i into block: 4000 bytes
// from its place, XOR undone. False when it cannot be reached.
bool LoadDefinition(std::uint16_t i, plat::Block& block) {
  long at = Bitstream().fpCharDefnStart + 2 * long(CharOffset(i));
  if (at < 0) return false;
  std::memset(block.data(), 0, block.size());
  XRead(at, block.data(), long(block.size()));
  return true;
}

struct Outline {
  plat::Block* buf;
  int count = 0;
  bool full = false;
  int components = 0;  // definitions read for this character's components
  // Room for n more points; problem 112 (once) when there is none.
  bool Room(int n) {
    if (full) return false;
    if (count + n <= BEZ_MAX_POINTS) return true;
    WeHaveProblem(MSG_TOO_MANY_POINTS);
    full = true;
    return false;
  }
  void Put(int x, int y, std::uint8_t flag) {
    PutPentet(*buf, std::size_t(count++), {Clamp16(x), Clamp16(y), flag});
  }
};

// The points of component c scaled by sx/256, sy/256 and placed at (dx, dy)
// (512 units), appended to out. Returns the number of points added.
int ReadAndParseIndirect(std::uint16_t c, int sx, int sy, int dx, int dy, std::uint16_t em, Outline& out,
                         int depth) {
  int i = IndexOfNumber(c);
  // Components of components that add no points could otherwise make a
  // character read its definitions without end.
  if (i < 0 || depth > BEZ_MAX_NESTING || ++out.components > BEZ_MAX_COMPONENTS) return 0;
  plat::Block block = plat::Block::Alloc(BEZ_WORK_SIZE);
  if (!block || !LoadDefinition(std::uint16_t(i), block)) return 0;
  const int before = out.count;
  auto X = [&](int x) { return dx + int(std::floor(double(x) * sx / em * 2.0 + 0.5)); };
  auto Y = [&](int y) { return dy + int(std::floor(double(y) * sy / em * 2.0 + 0.5)); };
  Words w{block.data(), BEZ_WORK_SIZE / 2};
  while (w.Has(1) && !out.full) {
    int code = w.Next();
    if (code == BEZ_END || code == BEZ_END2) break;
    if (code == BEZ_WIDTH) {
      if (!w.Has(1)) break;
      w.Next();
    } else if (code == BEZ_UNUSED) {
      if (!w.Has(4)) break;
      w.at += 4;
    } else if (code == BEZ_MOVE || code == BEZ_LINE) {
      if (!w.Has(2) || !out.Room(1)) break;
      int x = w.Next(), y = w.Next();
      out.Put(X(x), Y(y), code == BEZ_MOVE ? PF_MOVETO : PF_LINETO);
    } else if (code == BEZ_CURVE) {
      if (!w.Has(6) || !out.Room(3)) break;
      for (int k = 0; k < 3; ++k) {
        int x = w.Next(), y = w.Next();
        out.Put(X(x), Y(y), k < 2 ? PF_CONTROL : PF_CURVEEND);
      }
    } else if (code == BEZ_COMPONENT) {
      if (!w.Has(5)) break;
      unsigned sx2 = std::uint16_t(w.Next()), sy2 = std::uint16_t(w.Next());
      int cdx = w.Next(), cdy = w.Next();
      std::uint16_t cc = std::uint16_t(w.Next());
      int nsx = int(std::uint16_t((std::uint16_t(sx) * sx2) / 256));
      int nsy = int(std::uint16_t((std::uint16_t(sy) * sy2) / 256));
      ReadAndParseIndirect(cc, nsx, nsy, X(cdx), Y(cdy), em, out, depth + 1);
    } else {
      SetProblemArg(PROBLEM_BAD_COMPONENT);
      WeHaveProblem(PROBLEM_BAD_COMPONENT);
      break;
    }
  }
  return out.count - before;
}

// Decodes the definition at pos into the pentet buffer.
int ReadAndParse(long pos, plat::Block& pentets, std::int16_t* pWidth, std::uint16_t em) {
  BitstreamState& s = Bitstream();
  std::memset(s.hWork.data(), 0, s.hWork.size());
  XRead(pos, s.hWork.data(), BEZ_WORK_SIZE);
  Outline out{&pentets};
  Words w{s.hWork.data(), BEZ_WORK_SIZE / 2};
  while (w.Has(1) && !out.full) {
    int code = w.Next();
    if (code == BEZ_END || code == BEZ_END2) break;
    if (code == BEZ_WIDTH) {
      if (!w.Has(1)) break;
      *pWidth = To512(w.Next(), em);
    } else if (code == BEZ_UNUSED) {
      if (!w.Has(4)) break;
      w.at += 4;
    } else if (code == BEZ_MOVE || code == BEZ_LINE) {
      if (!w.Has(2) || !out.Room(1)) break;
      int x = w.Next(), y = w.Next();
      out.Put(To512(x, em), To512(y, em), code == BEZ_MOVE ? PF_MOVETO : PF_LINETO);
    } else if (code == BEZ_CURVE) {
      if (!w.Has(6) || !out.Room(3)) break;
      for (int k = 0; k < 3; ++k) {
        int x = w.Next(), y = w.Next();
        out.Put(To512(x, em), To512(y, em), k < 2 ? PF_CONTROL : PF_CURVEEND);
      }
    } else if (code == BEZ_COMPONENT) {
      if (!w.Has(5)) break;
      int sx = w.Next(), sy = w.Next();
      int dx = To512(w.Next(), em), dy = To512(w.Next(), em);
      std::uint16_t c = std::uint16_t(w.Next());
      if (sx == 256 && sy == 256) {
        if (!out.Room(2)) break;
        std::uint16_t key = FindOurIndex(c);
        if (!key) key = AddNewIndex(c);
        out.Put(dx, dy, PF_MOVETO);
        out.Put(key & 0xFF, key >> 8, PF_REFERENCE);
      } else {
        ReadAndParseIndirect(c, sx, sy, dx, dy, em, out, 1);
      }
      StatusShow("%s", FormatProblem(LoadConverterString(MSG_INDIRECTION),
                                     {ProblemArg::Kind::Number, s.nCurrKey - 1, {}})
                           .c_str());
    } else {
      // A record this reader does not know: the character has no points.
      out.count = 0;
      break;
    }
  }
  SetPentetCount(pentets, std::uint16_t(out.count));
  return out.count;
}

void FreeAll() {
  BitstreamState& s = Bitstream();
  s.hKeys.Free();
  s.hCsd.Free();
  s.hWork.Free();
  s.image.Clear();
  if (s.hBez > 0) plat::FileClose(s.hBez);
  s.hBez = 0;
}

}  // namespace

void SetBitstreamHooks(const BitstreamHooks& hooks) { g_hooks = hooks; }

std::uint16_t BitstreamNumberOfKey(std::uint16_t key) {
  if (key < 32 || key > 255 || !*KeyName(key)) return 0;
  return std::uint16_t(1000 + key);
}

std::string KernolaCsdBytes() {
  std::string b(CSD_SKIP, '\0');
  const char head[] = "KERNOLA character set data: Bitstream character number of keys 32 to 331\r\n\x1a";
  std::memcpy(b.data(), head, sizeof head - 1);
  for (int i = 0; i < CSD_ENTRIES; ++i) {
    std::uint16_t n = BitstreamNumberOfKey(std::uint16_t(32 + i));
    b += char(n & 0xFF);
    b += char(n >> 8);
  }
  return b;
}

const char* GetTDF(int first) {
  BitstreamState& s = Bitstream();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  switch (NextListedFile(s.search, first, "*.tdf", &fd)) {
    case ListedStep::PageFull:
      return s.szListText;
    case ListedStep::End:
      return nullptr;
    case ListedStep::Next:
      break;
  }
  int i = c.nNumAvailFonts;
  char shortName[SHORTFACE_LEN] = {};
  char faceName[FACENAME_LEN] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    if (const char* v = FindLineEntry(h, "shortface")) CopyCut(shortName, v, SHORTFACE_LEN - 1);
    if (const char* v = FindLineEntry(h, "fontname")) CopyCut(faceName, v, FACENAME_LEN - 1);
    plat::FileClose(h);
  }
  // A .TDF without those lines is listed under its file name.
  if (!shortName[0]) {
    CopyCut(shortName, fd.name.c_str(), SHORTFACE_LEN - 1);
    if (char* dot = std::strchr(shortName, '.')) *dot = '\0';
  }
  if (!faceName[0]) CopyCut(faceName, shortName, FACENAME_LEN - 1);
  CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  std::memcpy(c.szShortFaceNames[i], shortName, SHORTFACE_LEN);
  std::memcpy(c.szFaceNames[i], faceName, FACENAME_LEN);
  std::memcpy(s.szListText, faceName, FACENAME_LEN);
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeBcoName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  std::uint16_t style = STYLE_NORMAL;
  if (const char* v = FindLineEntry(source, "bitsweight"))
    if (std::atoi(v) > 9) style = STYLE_BOLD;
  if (const char* v = FindLineEntry(source, "italic"))
    if (v[0] != '0') style = std::uint16_t(style * 4);
  *pStyle = style;
  const char* family = FindLineEntry(source, "bitsfamily");
  if (!family) return 0;
  char three[4] = {};
  CopyCut(three, family, 3);
  std::strcpy(name, "bits");
  std::strcat(name, three);
  return 1;
}

int PrepBez(plat::HFILE source, std::uint16_t* pEmSize) {
  BitstreamState& s = Bitstream();
  FreeAll();
  s.Reset();
  s.szBcoName = CompanionName(FindLineEntry(source, "font"));
  std::string bez = CompanionName(FindLineEntry(source, "bez"));
  StatusShow("%s",
             FormatProblem(LoadConverterString(MSG_BEZ_NAME), {ProblemArg::Kind::Text, 0, bez}).c_str());
  plat::HFILE h = OpenCompanion(&s.oBez, bez, "BezFiles");
  if (h == plat::HFILE_ERROR || h <= 0) {
    WeHaveProblem(MSG_CANT_OPEN_BEZ);
    return 0;
  }
  s.hBez = h;
  s.image.Load(h);
  std::uint8_t head[BEZ_HEADER_SIZE] = {};
  bool sound = XRead(0, head, BEZ_HEADER_SIZE) == BEZ_HEADER_SIZE && head[0] == 'B' && head[1] == 'Z';
  if (sound) {
    s.nChars = GetBE16(head + 280);
    s.wEm = GetBE16(head + 282);
    s.fpCharDefnStart = BEZ_HEADER_SIZE + 6 * long(s.nChars);
    const std::size_t arrays = 6 * std::size_t(s.nChars);
    s.hKeys = plat::Block::Alloc(arrays ? arrays : 2);
    // Without units per em no coordinate can be scaled; arrays cut short
    // would give characters offsets that were never written.
    sound = s.wEm != 0 && s.hKeys && XRead(BEZ_HEADER_SIZE, s.hKeys.data(), long(arrays)) == long(arrays);
  }
  if (!sound) {
    WeHaveProblem(MSG_BEZ_UNKNOWN);
    FreeAll();
    return 0;
  }
  s.nCurrKey = 32;
  for (std::uint16_t i = s.nChars; i-- > 0;) s.indexOfNumber[CharNumber(i)] = i;

  std::string applic;
  std::string ini = g_hooks.OrnagrafIni ? g_hooks.OrnagrafIni() : std::string("ORNAGRAF.INI");
  plat::profile::GetPrivateProfileString("OrnagrafConfig", "Applic", "?", &applic, 128, ini.c_str());
  if (applic.empty() || applic.back() != '\\') applic += '\\';
  std::string csdPath = applic + CSD_FILE_NAME;
  plat::OFSTRUCT of;
  plat::HFILE csd = plat::OpenFile(csdPath.c_str(), &of, plat::OF_READ);
  if (csd == plat::HFILE_ERROR) {
    SetProblemArg(csdPath.c_str());
    WeHaveProblem(MSG_NO_CSD);
    FreeAll();
    return 0;
  }
  s.hCsd = plat::Block::Alloc(2 * CSD_ENTRIES);
  s.hWork = plat::Block::Alloc(BEZ_WORK_SIZE);
  if (!s.hCsd || !s.hWork) {
    plat::FileClose(csd);
    WeHaveProblem(38);
    FreeAll();
    return 0;
  }
  if (plat::FileSeek(csd, CSD_SKIP, 0) == CSD_SKIP) plat::FileRead(csd, s.hCsd.data(), 2 * CSD_ENTRIES);
  plat::FileClose(csd);
  s.nLastKey = 255;
  *pEmSize = 512;
  return 1;
}

int ParseBez(plat::HFILE /*source*/, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  BitstreamState& s = Bitstream();
  if (!s.hBez || !s.hKeys || !s.hCsd || !s.hWork) return 0;
  for (;;) {
    std::uint16_t key = s.nCurrKey;
    if (key > s.nLastKey) return 0;
    ++s.nCurrKey;
    std::uint16_t number = MapEntry(key);
    if (!number) continue;
    int i = IndexOfNumber(number);
    if (i < 0) {
      StatusShow(
          "%s",
          FormatProblem(LoadConverterString(MSG_CHAR_MISSING), {ProblemArg::Kind::Number, key, {}}).c_str());
      continue;
    }
    plat::Block pentets = plat::Block::Alloc(PENTET_BUFFER_SIZE);
    if (!pentets) return 0;
    std::int16_t width = 0;
    int count = 0;
    long at = s.fpCharDefnStart + 2 * long(CharOffset(std::uint16_t(i)));
    if (at >= 0)
      count = ReadAndParse(at, pentets, &width, s.wEm);
    else
      SetPentetCount(pentets, 0);
    std::size_t size = std::size_t(count) * PENTET_SIZE + 2;
    pentets.Resize(size < 10 ? 10 : size);
    *phOutline = std::move(pentets);
    *pWidth = width;
    *pKey = key;
    return 1;
  }
}

void CloseBez(plat::HFILE /*source*/) {
  BitstreamState& s = Bitstream();
  s.hWork.Free();
  s.image.Clear();
  if (s.hBez > 0) plat::FileClose(s.hBez);
  s.hBez = 0;
}

void KernBco(plat::HFILE /*source*/, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  BitstreamState& s = Bitstream();
  s.nLastKey = 255;
  plat::OFSTRUCT of;
  plat::HFILE h = OpenCompanion(&of, s.szBcoName, "BcoFiles");
  if (h == plat::HFILE_ERROR || h <= 0) {
    SetProblemArg(PROBLEM_NO_BCO);
    WeHaveProblem(PROBLEM_NO_BCO);
    s.hCsd.Free();
    s.hKeys.Free();
    return;
  }
  std::uint8_t head[BCO_HEAD_SIZE] = {};
  long got = plat::FileRead(h, head, BCO_HEAD_SIZE);
  if (got > BCO_NOTICE) {
    char notice[BCO_HEAD_SIZE - BCO_NOTICE + 1] = {};
    std::memcpy(notice, head + BCO_NOTICE, std::size_t(got - BCO_NOTICE));
    CopyCut(Conv().szCopyrightNotice, notice, COPYRIGHT_LEN - 1);
  }
  std::uint16_t em = GetLE16(head + BCO_EM);
  long table = 2 * long(GetLE32(head + BCO_TABLE));
  std::uint8_t th[8] = {};
  std::uint16_t pairs = 0;
  if (got == BCO_HEAD_SIZE && em != 0 && table >= 0 && plat::FileSeek(h, table, 0) == table &&
      plat::FileRead(h, th, 8) == 8)
    pairs = GetLE16(th + 6);
  plat::Block list = plat::Block::Alloc(std::size_t(pairs) * 6 + 2);
  long have = list ? plat::FileRead(h, list.data(), long(pairs) * 6) : 0;
  if (have < 0) have = 0;
  bool refused[QGL_NUM_ENTRIES] = {};
  for (long p = 0; p + 6 <= have; p += 6) {
    std::uint16_t i1 = GetLE16(list.data() + p), i2 = GetLE16(list.data() + p + 2);
    std::int16_t v = std::int16_t(GetLE16(list.data() + p + 4));
    if (i1 >= s.nChars || i2 >= s.nChars) continue;
    std::uint16_t k1 = FindOurIndex(CharNumber(i1)), k2 = FindOurIndex(CharNumber(i2));
    if (!k1 || !k2 || k1 < firstKey || k2 < firstKey) continue;
    std::size_t e = k1 - firstKey;
    if (e >= std::size_t(QGL_NUM_ENTRIES) || refused[e]) continue;
    plat::Block& b = entries[e].hKern;
    std::size_t n = b ? b.size() / QGL_KERNPAIR_SIZE : 0;
    bool grown = b ? b.Resize((n + 1) * QGL_KERNPAIR_SIZE) : bool(b = plat::Block::Alloc(QGL_KERNPAIR_SIZE));
    if (!grown) {
      b.Free();
      refused[e] = true;
      continue;
    }
    PutKernPair(b, n, {k2, To512(v, em)});
  }
  plat::FileClose(h);
  s.hCsd.Free();
  s.hKeys.Free();
}
