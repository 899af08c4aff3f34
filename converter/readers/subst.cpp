// Substitution fonts: AFM character and kern lines over the character
// definitions of a visual QGL font.
#include "converter/readers/subst.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter/core/fields.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/file_image.h"
#include "converter/readers/text_lines.h"
#include "converter/readers/lister.h"
#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

namespace {

constexpr int MSG_CANT_OPEN_QGL = 3;
constexpr int MSG_TOO_MANY_KERNS = 66;
constexpr int MSG_LOADING = 84;
constexpr int MSG_TOO_MANY_POINTS = 112;
constexpr int CHAR_LINE = 79;   // fgets buffer: pieces of at most 78 characters
constexpr int KERN_LINE = 400;  // pieces of at most 399
constexpr int LINE_LIMIT = 300;
constexpr int FIRST_LINE = 31;

struct SubstState {
  plat::OFSTRUCT oVisual;
  plat::HFILE hVisual = 0;
  std::uint32_t dwBlockStart = 0;
  QGLHEADER VisualHead;
  plat::Block hOffsets;  // the block's 1800-byte offset array
  FileImage image;       // the visual font
  std::uint16_t wEm = 0;
  int nLine = FIRST_LINE;
  ReaderStream stream;
  plat::dosfs::DirSearch search;
  char szListText[FACENAME_LEN] = {};
  // Kept from one conversion to the next.
  char szAdobeDLName[SUBST_DLNAME_LEN + 1] = {};
  SubstHooks hooks;
};

SubstState g_sub;

// fgets on the reader's stream: at most size - 1 characters, the line end
// kept; false at the end of the file with nothing read.
bool GetLine(ReaderStream& in, char* buf, int size) {
  int n = 0;
  while (n < size - 1) {
    int c = in.Get();
    if (c == ReaderStream::kEOF) break;
    buf[n++] = char(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  return n > 0;
}

std::uint16_t KeyOfName(const char* name) { return FindOurKey(name); }

// The scanning of sscanf, by hand (a font's kern lines are thousands):
// blanks, a decimal number, a word of at most max characters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
const char* Blanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}
bool Int(const char*& p, int* v) {
  p = Blanks(p);
  const char* q = p;
  bool minus = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  if (*q < '0' || *q > '9') return false;
  long n = 0;
  for (; *q >= '0' && *q <= '9'; ++q)
    if (n < 100000000) n = n * 10 + (*q - '0');
  *v = int(minus ? -n : n);
  p = q;
  return true;
}
bool Word(const char*& p, char* out, int max) {
  p = Blanks(p);
  int n = 0;
  while (*p && !IsBlank(*p)) {
    if (n == max) break;
    out[n++] = *p++;
  }
  out[n] = '\0';
  return n > 0;
}
bool Literal(const char*& p, const char* text) {
  p = Blanks(p);
  for (; *text; ++text, ++p)
    if (*p != *text) return false;
  return true;
}

// "C %*d ; WX %d ; N %29s", a fraction after the width allowed.
bool ScanCharLine(const char* line, int* wx, char* name) {
  const char* p = line;
  int code;
  if (*p++ != 'C' || !Int(p, &code) || !Literal(p, ";") || !Literal(p, "WX") || !Int(p, wx)) return false;
  while (*p == '.' || (*p >= '0' && *p <= '9')) ++p;
  return Literal(p, ";") && Literal(p, "N") && Word(p, name, 29);
}

// "KPX %s %s %d".
bool ScanKernLine(const char* line, char* left, char* right, int max, int* amount) {
  const char* p = line;
  if (std::strncmp(p, "KPX", 3) != 0) return false;
  p += 3;
  return Word(p, left, max) && Word(p, right, max) && Int(p, amount);
}

void CloseVisual() {
  g_sub.image.Clear();
  if (g_sub.hVisual > 0) plat::FileClose(g_sub.hVisual);
  g_sub.hVisual = 0;
}

void FreeCopy() { g_sub.hOffsets.Free(); }

// The em size of the visual font scaling an AFM value.
std::int16_t Scaled(long v) {
  double s = std::floor(double(v) * g_sub.wEm * 0.001 + 0.5);
  return std::int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

bool ReadAt(plat::HFILE h, std::uint32_t pos, void* buf, long size) {
  if (pos > 0x7FFFFFFF || plat::FileSeek(h, long(pos), 0) != long(pos)) return false;
  return plat::FileRead(h, buf, size) == size;
}

}  // namespace

void SetSubstHooks(const SubstHooks& hooks) { g_sub.hooks = hooks; }
const char* AdobeDownloadName() { return g_sub.szAdobeDLName; }

const char* GetAFont(int first) {
  SubstState& s = g_sub;
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  switch (NextListedFile(s.search, first, "*.afm", &fd)) {
    case ListedStep::PageFull: return s.szListText;
    case ListedStep::End: return nullptr;
    case ListedStep::Next: break;
  }
  int i = c.nNumAvailFonts;
  char name[FACENAME_LEN] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    if (const char* v = FindLineEntry(h, "FontName")) CopyCut(name, v, FACENAME_LEN - 1);
    plat::FileClose(h);
  }
  CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  CopyCut(c.szFaceNames[i], name, FACENAME_LEN - 1);
  CopyCut(c.szShortFaceNames[i], name, SHORTFACE_LEN - 1);
  std::memcpy(s.szListText, name, FACENAME_LEN);
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeAFName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  ConvertState& c = Conv();
  name[0] = '\0';
  if (c.iFontSelected >= 0 && c.iFontSelected < MAX_AVAIL_FONTS) {
    CopyCut(name, c.szFontFiles[c.iFontSelected], FONTFILE_LEN - 1);
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
  }
  std::uint16_t style = STYLE_NORMAL;
  if (const char* v = FindLineEntry(source, "Weight")) {
    char weight[64];
    CopyCut(weight, v, sizeof weight - 1);
    for (char* p = weight; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    if (std::strstr(weight, "bold") || std::strstr(weight, "heavy") || std::strstr(weight, "black"))
      style = STYLE_BOLD;
  }
  if (const char* v = FindLineEntry(source, "ItalicAngle"))
    if (std::strtod(v, nullptr) != 0.0) style = std::uint16_t(style * 4);
  *pStyle = style;
  return 1;
}

int PrepAFont(plat::HFILE source, std::uint16_t* pEmSize) {
  SubstState& s = g_sub;
  CloseVisual();
  FreeCopy();
  s.stream.Close(false);
  ConvertState& c = Conv();
  c.nMarkAsResident = 0;

  // 1. Where the visual fonts are.
  std::string dir;
  if (const char* v = s.hooks.GetConfigData ? s.hooks.GetConfigData(SUBST_DIR_KEY) : nullptr) {
    dir = v;
  } else {
    plat::profile::GetProfileString("OrnagrafConfig", "Applic", "", &dir, 128);
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    if (s.hooks.SetConfigData) s.hooks.SetConfigData(SUBST_DIR_KEY, dir.c_str());
  }
  s.oVisual = plat::OFSTRUCT();
  CopyCut(s.oVisual.szPathName, dir.c_str(), sizeof s.oVisual.szPathName - 1);

  // 2. The visual font.
  if (!s.hooks.ChooseVisualFont || !s.hooks.ChooseVisualFont(&s.oVisual)) return 0;

  // 3. The download name: the AFM's name with ".PFB".
  std::string dl;
  if (c.iFontSelected >= 0 && c.iFontSelected < MAX_AVAIL_FONTS)
    dl.assign(c.szFontFiles[c.iFontSelected], strnlen(c.szFontFiles[c.iFontSelected], FONTFILE_LEN));
  if (std::size_t dot = dl.rfind('.'); dot != std::string::npos) dl.resize(dot);
  dl += ".PFB";
  CopyCut(s.szAdobeDLName, dl.c_str(), SUBST_DLNAME_LEN);

  // 4. Dialog 6.
  std::string visual = s.oVisual.szPathName, download = s.szAdobeDLName;
  int resident = 0;
  if (!s.hooks.ConfirmAdobe || !s.hooks.ConfirmAdobe(&visual, &download, &resident)) return 0;
  CopyCut(s.oVisual.szPathName, visual.c_str(), sizeof s.oVisual.szPathName - 1);
  CopyCut(s.szAdobeDLName, download.c_str(), SUBST_DLNAME_LEN);
  c.nMarkAsResident = resident ? 1 : 0;

  // 5. The file to download goes into the header.
  QGLHEADER& head = Qgl().fHead;
  head.set_psFile(s.szAdobeDLName);

  // 6. The visual font again.
  plat::HFILE h = plat::OpenFile(s.oVisual.szPathName, &s.oVisual, plat::OF_READ | plat::OF_REOPEN);
  QGLHEADER first;
  if (h == plat::HFILE_ERROR || !ReadAt(h, 0, first.bytes.data(), QGL_HEADER_SIZE)) {
    if (h != plat::HFILE_ERROR) plat::FileClose(h);
    WeHaveProblem(MSG_CANT_OPEN_QGL);
    return 0;
  }
  s.hVisual = h;

  // 7. Its block of the new font's style, else its last block.
  const std::uint16_t style = head.u16(QGLHEADER::kStyle);
  std::uint32_t pos = 0, chosen = 0;
  for (;;) {
    std::uint32_t next = NextFontInFile(h, pos);
    chosen = pos;
    if (Qgl().fTempHead.u16(QGLHEADER::kStyle) == style || next == 0) break;
    QGLHEADER probe;
    if (!ReadAt(h, next, probe.bytes.data(), QGL_HEADER_SIZE)) break;  // a chain cut short ends here
    pos = next;
  }
  s.dwBlockStart = chosen;
  s.hOffsets = plat::Block::Alloc(QGL_ARRAY_SIZE);
  if (!s.hOffsets) {
    CloseVisual();
    return 0;
  }
  if (!ReadAt(h, chosen, s.VisualHead.bytes.data(), QGL_HEADER_SIZE)) s.VisualHead = first;
  // An array cut short by the end of the file leaves the rest without outlines.
  if (plat::FileSeek(h, long(chosen) + QGL_HEADER_SIZE, 0) == long(chosen) + QGL_HEADER_SIZE)
    plat::FileRead(h, s.hOffsets.data(), QGL_ARRAY_SIZE);
  s.wEm = s.VisualHead.u16(QGLHEADER::kEmSize);
  s.image.Load(h);

  // 8. The AFM up to its character lines.
  Keys().nLastChar = 255;
  s.stream.Open(source);
  s.stream.Rewind();
  char line[CHAR_LINE];
  while (GetLine(s.stream, line, CHAR_LINE))
    if (std::strstr(line, "StartCharMetrics")) break;
  StatusShow("%s", LoadConverterString(MSG_LOADING).c_str());

  // 9.
  s.nLine = FIRST_LINE;
  *pEmSize = s.wEm;
  return 1;
}

namespace {

// Where the visual block holds the key's definition, -1 when it has none.
long DefinitionPos(std::uint16_t key) {
  SubstState& s = g_sub;
  if (!s.hOffsets) return -1;
  int i = int(key) - int(s.VisualHead.u16(QGLHEADER::kFirstChar));
  if (i < 0 || i >= QGL_NUM_ENTRIES) return -1;
  std::uint16_t off = GetLE16(s.hOffsets.data() + std::size_t(i) * QGL_ENTRY_SIZE);
  return off == 0 ? -1 : long(s.dwBlockStart) + off;
}

}  // namespace

int FindOurCharInQgl(plat::HFILE file, std::uint16_t key) {
  long at = DefinitionPos(key);
  return at >= 0 && plat::FileSeek(file, at, 0) == at ? 1 : 0;
}

int ParseAFont(plat::HFILE /*source*/, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  SubstState& s = g_sub;
  if (!s.stream.IsOpen()) return 0;
  for (;;) {
    if (++s.nLine >= LINE_LIMIT) return 0;
    char line[CHAR_LINE];
    if (!GetLine(s.stream, line, CHAR_LINE) || std::strstr(line, "EndCharMetrics")) return 0;
    int wx = 0;
    char name[30] = {};
    // A width with a fraction ("WX 333.33333", as in the Latin Modern
    // files) is taken for its whole part, as the AFM reader takes it.
    if (!ScanCharLine(line, &wx, name)) continue;
    std::uint16_t key = KeyOfName(name);
    if (!key) continue;
    *pKey = key;
    *pWidth = Scaled(wx);
    plat::Block tris = plat::Block::Alloc(SUBST_CHAR_BLOCK);
    const long at = s.hVisual > 0 ? DefinitionPos(key) : -1;
    if (tris && at >= 0) {
      long got = s.image.ReadAt(at, tris.data(), SUBST_CHAR_BLOCK);
      const int room = int(got / TRI_SIZE);
      int n = 0;
      bool ended = false;
      while (n < room && !ended) ended = (tris.data()[TRI_SIZE * n++] & 0x0F) == TRI_END;
      if (!ended) {
        // A definition longer than the copy (or cut by the end of the file)
        // still ends with an end tri.
        WeHaveProblem(MSG_TOO_MANY_POINTS);
        if (n == 0) n = 1;
        std::uint8_t* last = tris.data() + TRI_SIZE * (n - 1);
        last[0] = TRI_END_BYTE, last[1] = 0, last[2] = 0;
      }
      tris.Resize(std::size_t(n) * TRI_SIZE);
      *phOutline = std::move(tris);
    } else {
      *phOutline = plat::Block();
    }
    return 1;
  }
}

void CloseAFont(plat::HFILE /*source*/) { CloseVisual(); }

void KernAFont(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  SubstState& s = g_sub;
  struct Done {
    ~Done() {
      FreeCopy();
      g_sub.stream.Close(false);
    }
  } done;
  s.stream.Open(source);
  s.stream.Rewind();
  char line[KERN_LINE];
  bool found = false;
  while (GetLine(s.stream, line, KERN_LINE))
    if (std::strncmp(line, "StartKernData", 13) == 0) {
      found = true;
      break;
    }
  if (!found) return;
  int count = 0;
  if (!GetLine(s.stream, line, KERN_LINE) || std::sscanf(line, "StartKernPairs %d", &count) != 1) return;
  for (int n = 0; n < count; ++n) {
    if (!GetLine(s.stream, line, KERN_LINE)) return;
    char left[KERN_LINE] = {}, right[KERN_LINE] = {};
    int amount = 0;
    if (!ScanKernLine(line, left, right, KERN_LINE - 1, &amount)) continue;
    std::uint16_t kl = KeyOfName(left), kr = KeyOfName(right);
    if (!kl || !kr || kl < firstKey || kl - firstKey >= QGL_NUM_ENTRIES) continue;
    FFOFFSETENTRY& e = entries[kl - firstKey];
    // The block always ends with a record of key 0.
    std::size_t pairs = e.hKern ? e.hKern.size() / QGL_KERNPAIR_SIZE - 1 : 0;
    bool ok = e.hKern ? e.hKern.Resize((pairs + 2) * QGL_KERNPAIR_SIZE)
                      : bool(e.hKern = plat::Block::Alloc(2 * QGL_KERNPAIR_SIZE));
    if (!ok) {
      e.hKern.Free();
      WeHaveProblem(MSG_TOO_MANY_KERNS);
      return;
    }
    PutKernPair(e.hKern, pairs, {kr, Scaled(amount)});
    PutKernPair(e.hKern, pairs + 1, {0, 0});
  }
}
