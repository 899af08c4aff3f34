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

// fgets over a file handle, a buffer at a time: each line (or piece of a
// line) is found with memchr and copied whole. The source's thousands of
// kern lines go through here.
class LineReader {
 public:
  void Open(plat::HFILE h) {
    h_ = h;
    pos_ = len_ = 0;
    eof_ = false;
  }
  bool IsOpen() const { return h_ > 0; }
  void Rewind() {
    if (h_ > 0) plat::FileSeek(h_, 0, 0);
    pos_ = len_ = 0;
    eof_ = false;
  }
  void Close() { Open(0); }
  // At most size - 1 characters, the line end kept; false at the end of
  // the file with nothing read.
  bool Get(char* buf, int size) {
    std::size_t n = 0;
    const std::size_t most = std::size_t(size - 1);
    while (n < most) {
      if (pos_ >= len_ && !Fill()) break;
      const std::uint8_t* from = buf_ + pos_;
      std::size_t take = std::size_t(len_ - pos_);
      if (take > most - n) take = most - n;
      const void* lf = std::memchr(from, '\n', take);
      if (lf) take = std::size_t(static_cast<const std::uint8_t*>(lf) - from) + 1;
      std::memcpy(buf + n, from, take);
      n += take;
      pos_ += long(take);
      if (lf) break;
    }
    buf[n] = '\0';
    return n > 0;
  }

 private:
  bool Fill() {
    if (eof_ || h_ <= 0) return false;
    const long n = plat::FileRead(h_, buf_, long(sizeof buf_));
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    pos_ = 0;
    len_ = n;
    return true;
  }

  plat::HFILE h_ = 0;
  std::uint8_t buf_[8192] = {};
  long pos_ = 0, len_ = 0;
  bool eof_ = false;
};

struct SubstState {
  plat::OFSTRUCT oVisual;
  plat::HFILE hVisual = 0;
  std::uint32_t dwBlockStart = 0;
  QGLHEADER VisualHead;
  plat::Block hOffsets;  // the block's 1800-byte offset array
  FileImage image;       // the visual font
  std::uint16_t wEm = 0;
  int nLine = FIRST_LINE;
  LineReader stream;
  plat::dosfs::DirSearch search;
  char szListText[FACENAME_LEN] = {};
  // Kept from one conversion to the next.
  char szAdobeDLName[SUBST_DLNAME_LEN + 1] = {};
};

// Set at start-up; kept apart from the state, which is made only when a
// substitution font is.
SubstHooks g_hooks;

// Made on first use: a run that never needs it writes none of its pages.
SubstState& Sub() {
  static SubstState state;
  return state;
}

bool GetLine(LineReader& in, char* buf, int size) { return in.Get(buf, size); }

std::uint16_t KeyOfName(const char* name) { return FindOurKey(name); }

// The scanning of sscanf, by hand (a font's kern lines are thousands):
// blanks, a decimal number, a word of at most max characters.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// Where a word ends: a blank or the end of the text.
struct WordEnds {
  bool at[256] = {};
  constexpr WordEnds() {
    for (unsigned char c : {'\0', ' ', '\t', '\r', '\n', '\v', '\f'}) at[c] = true;
  }
};
constexpr WordEnds kWordEnds;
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
  const char* q = p;
  while (!kWordEnds.at[static_cast<unsigned char>(*q)]) ++q;
  std::size_t n = std::size_t(q - p);
  if (n > std::size_t(max)) n = std::size_t(max);
  std::memcpy(out, p, n);
  out[n] = '\0';
  p += n;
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
  Sub().image.Clear();
  if (Sub().hVisual > 0) plat::FileClose(Sub().hVisual);
  Sub().hVisual = 0;
}

void FreeCopy() { Sub().hOffsets.Free(); }

// The em size of the visual font scaling an AFM value.
std::int16_t Scaled(long v) {
  double s = std::floor(double(v) * Sub().wEm * 0.001 + 0.5);
  return std::int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
}

// The "FontName" value that FindLineEntry finds, for the font list: the
// file's lines are first looked at in its first bytes only (the name is
// near the top of an AFM file), in the same pieces, white space and value
// as FindLineEntry takes them; only when no whole line there is the
// name's does FindLineEntry search the whole file.
constexpr long kHeadBytes = 1024;
constexpr int kEntryLine = 59;

bool FontNameInHead(plat::HFILE h, char* out, std::size_t outSize) {
  char head[kHeadBytes];
  if (plat::FileSeek(h, 0, 0) != 0) return false;
  const long got = plat::FileRead(h, head, kHeadBytes);
  if (got <= 0) return false;
  const bool whole = got < kHeadBytes;  // the end of the file lies in what was read
  static const char kKey[] = "FontName";
  const std::size_t keyLen = sizeof kKey - 1;
  long i = 0;
  for (;;) {
    while (i < got && IsTextWhite(static_cast<unsigned char>(head[i]))) ++i;
    if (i == got) return false;  // the next line, if any, starts later
    char line[kEntryLine + 1];
    int n = 0;
    while (i < got && head[i] != '\r' && head[i] != '\n' && n < kEntryLine) line[n++] = head[i++];
    // A piece that may go on beyond what was read is left to the search
    // of the whole file.
    if (i == got && n < kEntryLine && !whole) return false;
    line[n] = '\0';
    if (n > int(keyLen) && std::memcmp(line, kKey, keyLen) == 0 && std::strchr("= \t", line[keyLen])) {
      char* v = line + keyLen;
      while (*v == ' ' || *v == '\t' || *v == '=') ++v;
      StripCR(v);
      CopyCut(out, v, outSize - 1);
      return true;
    }
  }
}

}  // namespace

void SetSubstHooks(const SubstHooks& hooks) { g_hooks = hooks; }
const char* AdobeDownloadName() { return Sub().szAdobeDLName; }

const char* GetAFont(int first) {
  SubstState& s = Sub();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  switch (NextListedFile(s.search, first, "*.afm", &fd)) {
    case ListedStep::PageFull:
      return s.szListText;
    case ListedStep::End:
      return nullptr;
    case ListedStep::Next:
      break;
  }
  int i = c.nNumAvailFonts;
  char name[FACENAME_LEN] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    if (!FontNameInHead(h, name, sizeof name))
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
  // Both lines in one reading of the file: each key's first line, as the
  // line finder takes them one at a time (a line without a value reads as
  // no line).
  static const char* const kKeys[2] = {"Weight", "ItalicAngle"};
  std::string values[2];
  FindLineEntries(source, kKeys, 2, "= \t", -1, values);
  {
    char weight[64];
    CopyCut(weight, values[0].c_str(), sizeof weight - 1);
    for (char* p = weight; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    if (std::strstr(weight, "bold") || std::strstr(weight, "heavy") || std::strstr(weight, "black"))
      style = STYLE_BOLD;
  }
  if (std::strtod(values[1].c_str(), nullptr) != 0.0) style = std::uint16_t(style * 4);
  *pStyle = style;
  return 1;
}

int PrepAFont(plat::HFILE source, std::uint16_t* pEmSize) {
  SubstState& s = Sub();
  CloseVisual();
  FreeCopy();
  s.stream.Close();
  ConvertState& c = Conv();
  c.nMarkAsResident = 0;

  // 1. Where the visual fonts are.
  std::string dir;
  if (const char* v = g_hooks.GetConfigData ? g_hooks.GetConfigData(SUBST_DIR_KEY) : nullptr) {
    dir = v;
  } else {
    plat::profile::GetProfileString("OrnagrafConfig", "Applic", "", &dir, 128);
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    if (g_hooks.SetConfigData) g_hooks.SetConfigData(SUBST_DIR_KEY, dir.c_str());
  }
  s.oVisual = plat::OFSTRUCT();
  CopyCut(s.oVisual.szPathName, dir.c_str(), sizeof s.oVisual.szPathName - 1);

  // 2. The visual font.
  if (!g_hooks.ChooseVisualFont || !g_hooks.ChooseVisualFont(&s.oVisual)) return 0;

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
  if (!g_hooks.ConfirmAdobe || !g_hooks.ConfirmAdobe(&visual, &download, &resident)) return 0;
  CopyCut(s.oVisual.szPathName, visual.c_str(), sizeof s.oVisual.szPathName - 1);
  CopyCut(s.szAdobeDLName, download.c_str(), SUBST_DLNAME_LEN);
  c.nMarkAsResident = resident ? 1 : 0;

  // 5. The file to download goes into the header.
  QGLHEADER& head = Qgl().fHead;
  head.set_psFile(s.szAdobeDLName);

  // 6. The visual font again, taken whole in one read: the chain of its
  // blocks, the chosen header and offset array and the definitions come
  // from there.
  plat::HFILE h = plat::OpenFile(s.oVisual.szPathName, &s.oVisual, plat::OF_READ | plat::OF_REOPEN);
  if (h != plat::HFILE_ERROR) s.image.Load(h);
  QGLHEADER first;
  if (h == plat::HFILE_ERROR || s.image.ReadAt(0, first.bytes.data(), QGL_HEADER_SIZE) != QGL_HEADER_SIZE) {
    s.image.Clear();
    if (h != plat::HFILE_ERROR) plat::FileClose(h);
    WeHaveProblem(MSG_CANT_OPEN_QGL);
    return 0;
  }
  s.hVisual = h;

  // 7. Its block of the new font's style, else its last block. The header
  // last looked at stays the writer's last one read, as the chain's walk
  // leaves it.
  const std::uint16_t style = head.u16(QGLHEADER::kStyle);
  std::uint32_t pos = 0;
  QGLHEADER at = first;
  for (;;) {
    Qgl().fTempHead = at;
    const std::uint16_t len = at.u16(QGLHEADER::kBlockLength);
    const std::uint64_t next =
        len == 0 || std::uint64_t(pos) + len > 0x7FFFFFFFu ? 0 : std::uint64_t(pos) + len;
    if (at.u16(QGLHEADER::kStyle) == style || next == 0) break;
    QGLHEADER probe;
    if (s.image.ReadAt(long(next), probe.bytes.data(), QGL_HEADER_SIZE) != QGL_HEADER_SIZE)
      break;  // a chain cut short ends here
    pos = std::uint32_t(next);
    at = probe;
  }
  s.dwBlockStart = pos;
  s.hOffsets = plat::Block::Alloc(QGL_ARRAY_SIZE);
  if (!s.hOffsets) {
    CloseVisual();
    return 0;
  }
  s.VisualHead = at;
  // An array cut short by the end of the file leaves the rest without outlines.
  s.image.ReadAt(long(pos) + QGL_HEADER_SIZE, s.hOffsets.data(), QGL_ARRAY_SIZE);
  s.wEm = s.VisualHead.u16(QGLHEADER::kEmSize);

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
  SubstState& s = Sub();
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
  SubstState& s = Sub();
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
    // The definition up to its end tri, at most the 2000 bytes of a copy,
    // is found first and then copied alone.
    const long at = s.hVisual > 0 ? DefinitionPos(key) : -1;
    if (at < 0) {
      *phOutline = plat::Block();
      return 1;
    }
    std::uint8_t def[SUBST_CHAR_BLOCK];
    const long got = s.image.ReadAt(at, def, SUBST_CHAR_BLOCK);
    const int room = int(got / TRI_SIZE);
    int n = 0;
    bool ended = false;
    while (n < room && !ended) ended = (def[TRI_SIZE * n++] & 0x0F) == TRI_END;
    if (!ended) {
      // A definition longer than the copy (or cut by the end of the file)
      // still ends with an end tri.
      WeHaveProblem(MSG_TOO_MANY_POINTS);
      if (n == 0) n = 1;
      std::uint8_t* last = def + TRI_SIZE * (n - 1);
      last[0] = TRI_END_BYTE, last[1] = 0, last[2] = 0;
    }
    plat::Block tris = plat::Block::Alloc(std::size_t(n) * TRI_SIZE);
    if (tris) std::memcpy(tris.data(), def, std::size_t(n) * TRI_SIZE);
    *phOutline = std::move(tris);
    return 1;
  }
}

void CloseAFont(plat::HFILE /*source*/) { CloseVisual(); }

void KernAFont(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  SubstState& s = Sub();
  struct Done {
    ~Done() {
      FreeCopy();
      Sub().stream.Close();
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
  // A font's kern lines come by left character: its key is looked up once
  // for the lines that follow with the same name.
  char lastLeft[KERN_LINE] = {};
  std::uint16_t lastKey = 0;
  for (int n = 0; n < count; ++n) {
    if (!GetLine(s.stream, line, KERN_LINE)) return;
    char left[KERN_LINE], right[KERN_LINE];
    int amount = 0;
    if (!ScanKernLine(line, left, right, KERN_LINE - 1, &amount)) continue;
    if (!lastLeft[0] || std::strcmp(left, lastLeft) != 0) {
      std::strcpy(lastLeft, left);
      lastKey = KeyOfName(left);
    }
    std::uint16_t kl = lastKey, kr = KeyOfName(right);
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
