// The TypeFoundry OTL writer.
#include "converter/exporters/otl_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/exporters/export_env.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/ui/ui.h"

const std::uint8_t cNullDefinition[26] = {0x02, 0x00, 0xB4, 0x01, 0x22, 0xFF, 0xB4, 0x01, 0x22,
                                          0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x01,
                                          0x01, 0x01, 0x04, 0x00, 0x1E, 0xB6, 0x64, 0x43};

namespace {

constexpr int MSG_FONT_EXISTS = 7;
constexpr int MSG_DATA_MISSING = 44;
constexpr int MSG_DISK_FULL = 53;
constexpr int MSG_REGISTERED = 57;
constexpr int MSG_CANT_OPEN_OTL = 114;
constexpr int kPathMax = 80;
constexpr int kTitleChars = 59;
constexpr std::uint16_t kCapKey = 'A', kDescKey = 'y', kCapX = 'X', kSmallX = 'x';
constexpr int kDefaultCapHeight = 400;

// One entry of a CHARDEFBLOCK, unpacked.
struct Entry {
  int x, y;
  std::uint8_t flag;
};

std::vector<Entry> Unpack(plat::Block& b) {
  std::vector<Entry> v;
  if (!CharDefFits(b)) return v;
  const int n = CharDefCount(b);
  CharPoints pts = CharDefPoints(b);
  const std::uint8_t* flags = CharDefFlags(b);
  v.reserve(std::size_t(n) + 16);
  for (int i = 0; i < n; ++i) v.push_back({pts.x(i), pts.y(i), flags[i]});
  return v;
}

bool Pack(const std::vector<Entry>& v, plat::Block& b) {
  const std::size_t need = CharDefSize(v.size());
  if (need > b.size() && !b.Resize(need)) return false;
  SetCharDefCount(b, std::uint16_t(v.size()));
  CharPoints pts = CharDefPoints(b);
  std::uint8_t* flags = CharDefFlags(b);
  for (std::size_t i = 0; i < v.size(); ++i) {
    pts.set(int(i), std::int16_t(v[i].x), std::int16_t(v[i].y));
    flags[i] = v[i].flag;
  }
  return true;
}

int KindAt(const std::vector<Entry>& v, std::size_t i) { return i < v.size() ? v[i].flag & PF_KINDMASK : -1; }
bool IsMove(const std::vector<Entry>& v, std::size_t i) { return KindAt(v, i) == PF_MOVETO; }
bool IsLine(const std::vector<Entry>& v, std::size_t i) { return KindAt(v, i) == PF_LINETO; }
bool IsCtl(const std::vector<Entry>& v, std::size_t i) { return KindAt(v, i) == PF_CONTROL; }
bool IsEnd(const std::vector<Entry>& v, std::size_t i) { return KindAt(v, i) == PF_CURVEEND; }

// The curve starting at entry i becomes two at its middle (de Casteljau at
// t = 1/2 in integers). The new middle point takes the old end point's marks
// but not its contour-end mark, which stays with the contour's last entry.
void Split(std::vector<Entry>& v, std::size_t i) {
  const Entry p0 = v[i], c1 = v[i + 1], c2 = v[i + 2], e = v[i + 3];
  auto mid = [&](auto f) {
    return std::array<int, 5>{(f(p0) + f(c1)) / 2, (f(p0) + 2 * f(c1) + f(c2)) / 4,
                              (f(p0) + 3 * f(c1) + 3 * f(c2) + f(e)) / 8, (f(c1) + 2 * f(c2) + f(e)) / 4,
                              (f(c2) + f(e)) / 2};
  };
  const auto xs = mid([](const Entry& p) { return p.x; });
  const auto ys = mid([](const Entry& p) { return p.y; });
  std::uint8_t mFlag = std::uint8_t((e.flag & ~PF_KINDMASK) | PF_CURVEEND);
  if (mFlag & PF_CONTOUREND) mFlag = std::uint8_t((mFlag & ~PF_CONTOUREND) | PF_INSIDE);
  const Entry added[6] = {{xs[0], ys[0], c1.flag},    {xs[1], ys[1], c2.flag},    {xs[2], ys[2], mFlag},
                          {xs[3], ys[3], PF_CONTROL}, {xs[4], ys[4], PF_CONTROL}, e};
  v.insert(v.begin() + long(i) + 4, 3, Entry{});
  for (int k = 0; k < 6; ++k) v[i + 1 + std::size_t(k)] = added[k];
}

bool PatternB(const std::vector<Entry>& v, std::size_t i) {
  return IsCtl(v, i + 1) && IsCtl(v, i + 2) && IsEnd(v, i + 3) && IsCtl(v, i + 4) && IsCtl(v, i + 5) &&
         IsEnd(v, i + 6) && IsMove(v, i + 7);
}

void ScanEntries(std::vector<Entry>& v) {
  if (v.size() <= 3) return;
  std::size_t i = 0;
  while (i < v.size()) {
    if (!IsMove(v, i)) {
      ++i;
      continue;
    }
    const std::size_t n = v.size();
    const bool a = IsCtl(v, i + 1) && IsCtl(v, i + 2) && IsEnd(v, i + 3) &&
                   (IsMove(v, i + 4) || i + 4 == n || (IsLine(v, i + 4) && (IsMove(v, i + 5) || i + 5 == n)));
    const bool a2 = !a && IsLine(v, i + 1) && IsCtl(v, i + 2) && IsCtl(v, i + 3) && IsEnd(v, i + 4) &&
                    (IsMove(v, i + 5) || i + 5 == n);
    std::size_t at = i;
    if (a || a2) {
      at = a ? i : i + 1;
      Split(v, at);
    }
    if (PatternB(v, at)) {
      Split(v, at);
      i = at + 10;
    } else {
      i = at + 1;
    }
  }
}

int OtlKind(std::uint8_t flag) {
  switch (flag & PF_KINDMASK) {
    case PF_MOVETO:
      return OTL_KIND_MOVE;
    case PF_LINETO:
      return OTL_KIND_LINE;
    default:
      return OTL_KIND_CURVE;
  }
}

std::uint8_t* Header() { return OtlWriter().OtlHeader; }
void H8(int off, int v) { Header()[off] = std::uint8_t(v); }
void H16(int off, int v) { PutLE16(Header() + off, std::uint16_t(v)); }
void H32(int off, std::uint32_t v) { PutLE32(Header() + off, v); }
std::uint32_t HGet32(int off) { return GetLE32(Header() + off); }
std::int16_t HGet16(int off) { return std::int16_t(GetLE16(Header() + off)); }

// The progress line: our own string 57 with the key as a character and as a
// number.
void ShowRegistered(std::uint16_t key) { StatusShowKey(OtlWriter().szRegistered, key); }

// The file is built in memory and handed to the host in one write when it
// is complete (a font is a few hundred kilobytes at most): a write per
// character cost more than the rest of the export.
void Write(const void* data, long n) {
  if (n > 0) OtlWriter().image.append(static_cast<const char*>(data), std::size_t(n));
}
std::uint32_t Position() { return std::uint32_t(OtlWriter().image.size()); }

void FreeAll() {
  OtlWriter().lpCharBuffer.Free();
  OtlWriter().lpCharDefn.Free();
  OtlWriter().lpOtlCharOffsetArray.Free();
  FreeQglCharEntries();
}

// Decodes a key of the QGL font into lpCharBuffer; its count, or 0.
int DecodeKey(plat::HFILE hSource, std::uint16_t key) {
  if (!SeekToCharDefn(key, hSource)) return 0;
  return ReadCharDefn(hSource, OtlWriter().lpCharBuffer);
}

// Top of a key's outline (control points included) in QGL units; false when
// the key has no usable outline.
bool TopOf(plat::HFILE hSource, std::uint16_t key, std::int16_t* top, int maxPoints = OTL_MAX_QGL_POINTS) {
  const int n = DecodeKey(hSource, key);
  if (n < 1 || n > maxPoints) return false;
  std::int16_t lo = 0;
  return FindMinMax(OtlWriter().lpCharBuffer, top, &lo, 1, 0) != 0;
}

void SetEntry(std::uint16_t key, std::uint32_t v) {
  const std::uint32_t i = std::uint32_t(key) - OtlWriter().nFirstProcessedChar;
  if (i < OtlWriter().nEntries) PutLE32(OtlWriter().lpOtlCharOffsetArray.data() + 4 * i, v);
}

std::string QglFileBase(plat::HFILE hSource) {
  std::string name = plat::FilePath(hSource);
  const std::size_t slash = name.find_last_of("\\:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

void OtlWriterState::Reset() { *this = OtlWriterState(); }

// Made on first use: a run that never needs it writes none of its pages.
OtlWriterState& OtlWriter() {
  static OtlWriterState state;
  return state;
}

bool SplitCurveAtMiddle(plat::Block& block, int i) {
  std::vector<Entry> v = Unpack(block);
  if (i < 0 || std::size_t(i) + 3 >= v.size()) return false;
  Split(v, std::size_t(i));
  return Pack(v, block);
}

int ScanForPattern() {
  std::vector<Entry> v = Unpack(OtlWriter().lpCharBuffer);
  const std::size_t before = v.size();
  ScanEntries(v);
  if (v.size() == before) return 1;
  return Pack(v, OtlWriter().lpCharBuffer) ? 1 : 0;
}

std::string BuildOtlPointData(const plat::Block& block, int hw) {
  std::string out;
  const int n = CharDefCount(block);
  out.reserve(std::size_t(n) * 4 + 1);
  const std::uint8_t* pts = block.data() + 4;
  const std::uint8_t* flags = pts + 4 * std::size_t(n);
  if (n > 0) {
    int prevKind = OtlKind(flags[0]);
    for (int i = 0; i < n; ++i) {
      const int kind = OtlKind(flags[i]);
      // Of moves in a row only the last is a point of the outline; the
      // closing entry never is, unless the block holds nothing else.
      if (kind == OTL_KIND_MOVE &&
          !((i + 1 < n && OtlKind(flags[i + 1]) != OTL_KIND_MOVE) || (i == 0 && n <= 2)))
        continue;
      if (kind != prevKind) out += char(OTL_MARKER | kind);
      std::uint8_t rec[3];
      PutOtlPoint(rec, std::int16_t(GetLE16(pts + 4 * i)) - hw, std::int16_t(GetLE16(pts + 4 * i + 2)));
      out.append(reinterpret_cast<const char*>(rec), 3);
      prevKind = kind;
    }
  }
  // A marker is written only together with its point, so none is left
  // without one before the end byte.
  out += char(OTL_END_BYTE);
  return out;
}

plat::HFILE OpenOtl(plat::OFSTRUCT* pOfs, plat::HFILE hSource) {
  OtlWriter().Reset();
  std::string path = ExportDestDir();
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += ExportDestFile();
  if (path.size() > kPathMax) path.resize(kPathMax);
  plat::OFSTRUCT of;
  if (plat::OpenFile(path.c_str(), &of, plat::OF_EXIST) != plat::HFILE_ERROR &&
      AskUser(MSG_FONT_EXISTS, MSG_WARNING_TITLE, plat::ui::MB_YESNO) != plat::ui::IDYES)
    return 0;
  // The new file takes the old one's place only when it is complete.
  plat::HFILE h = plat::OpenReplacement(path.c_str(), &of, false);
  if (h == plat::HFILE_ERROR) {
    OutputFailure(MSG_CANT_OPEN_OTL);
    return 0;
  }
  OtlWriter().ofOtl = of;
  if (pOfs) *pOfs = of;
  if (!ReadSelectedHeader(hSource)) {
    WeHaveProblem(MSG_DATA_MISSING);
    plat::FileClose(h);
    return 0;
  }
  const QGLHEADER& q = QglReader().QglHeader;
  H16(OTL_H_MAGIC, 4);
  // The copyright notice stands behind the NUL of the PostScript font name.
  const std::size_t nameLen = q.psName().size();
  std::string notice;
  if (nameLen + 1 < std::size_t(QGLHEADER::kPSNameSize))
    notice = q.text(QGLHEADER::kPSName + int(nameLen) + 1, QGLHEADER::kPSNameSize - int(nameLen) - 1);
  if (notice.size() > OTL_COPYRIGHT_SIZE - 1) notice.resize(OTL_COPYRIGHT_SIZE - 1);
  std::memcpy(Header() + OTL_H_COPYRIGHT, notice.data(), notice.size());
  H8(0x43, 2);
  H16(0x44, 0);
  H16(0x46, 1);
  H16(0x48, 1);
  H16(0x4C, 0);
  H16(OTL_H_LEADING, q.u16(QGLHEADER::kExtLeading));
  const std::uint16_t style = q.u16(QGLHEADER::kStyle);
  H16(OTL_H_ITALIC, style == STYLE_ITALIC || style == STYLE_BOLDITALIC ? 1 : 0);
  H8(0x52, 0);
  H16(OTL_H_WEIGHT, style == STYLE_BOLD || style == STYLE_BOLDITALIC ? 700 : 300);
  H8(0x55, 0);
  H16(0x56, 0);
  H16(OTL_H_UNITS, OTL_UNITS);
  H8(OTL_H_SECTORS, 0x20 | OTL_SECTORS);
  const std::uint16_t first = q.u16(QGLHEADER::kFirstChar), last = q.u16(QGLHEADER::kLastChar);
  H16(OTL_H_CAP_KEY, std::min(kCapKey, last));
  H16(OTL_H_DESC_KEY, kDescKey);
  H8(OTL_H_FIRST, first);
  H8(OTL_H_LAST, std::min<int>(last, 255));
  H8(OTL_H_DEFAULT, q.u16(QGLHEADER::kDefaultChar) & 0xFF);
  H8(0x62, 32);
  H8(0x63, 0);
  H8(0x64, 0);
  H32(OTL_H_METRICS_POS, 557);
  H32(0x6D, 0);
  return h;
}

void MakeScaleFactor(plat::HFILE hSource) {
  const QGLHEADER& q = QglReader().QglHeader;
  std::int16_t top = 0;
  const std::uint16_t ref = GetLE16(Header() + OTL_H_CAP_KEY);
  if (!TopOf(hSource, ref, &top, OTL_MAX_QGL_POINTS - 1)) top = 0;
  if (top == 0) top = kDefaultCapHeight;
  std::uint16_t em = q.u16(QGLHEADER::kEmSize2);
  if (em == 0) em = 512;  // a damaged header: the converter's usual em
  OtlWriter().fScale = 500.0f / float(em);
  int scaled = int(float(top) * OtlWriter().fScale);
  // Every sector byte is divided by it: a cap height that scales to nothing
  // is kept at one unit.
  if (scaled == 0) scaled = top < 0 ? -1 : 1;
  // The sector bytes are signed: a scale too small for the widest character
  // (the big delimiters of a math extension font, whose 'A' barely rises
  // above the baseline) would wrap its extents into nonsense. It is raised
  // just enough to hold them.
  int widest = 0;
  const std::uint16_t first = q.u16(QGLHEADER::kFirstChar);
  for (int i = 0; i < QglReader().wNumEntries; ++i) {
    QGLCHARENTRY e;
    if (GetQglCharEntry(std::uint32_t(first + i), &e))
      widest = std::max(widest, std::abs(int(float(e.nWidth / 2) * OtlWriter().fScale)));
  }
  const int need = (widest * 64 + 126) / 127;
  if (std::abs(scaled) < need) scaled = scaled < 0 ? -need : need;
  H16(OTL_H_SECTOR_SCALE, scaled);
  H16(OTL_H_UNITS, OTL_UNITS);
  H16(OTL_H_LEADING, int(OtlWriter().fScale * float(q.u16(QGLHEADER::kExtLeading))));
}

int SetIntStructure(plat::HFILE hSource) {
  const QGLHEADER& q = QglReader().QglHeader;
  const float s = OtlWriter().fScale;
  std::int16_t* m = OtlWriter().nMysteryInts;
  std::fill(m, m + 16, std::int16_t(0));
  std::int16_t capTop = 0, xTop = 0;
  const bool measured = q.u16(QGLHEADER::kLastChar) >= kSmallX && q.u16(QGLHEADER::kFirstChar) <= kCapX &&
                        TopOf(hSource, kCapX, &capTop) && TopOf(hSource, kSmallX, &xTop);
  if (measured) {
    m[0] = std::int16_t(double(capTop) * double(s) * -0.6);
    m[1] = std::int16_t(double(xTop) * double(s) * 0.5);
    m[2] = std::int16_t(float(xTop) * s);
    m[3] = std::int16_t(float(capTop) * s);
    m[4] = std::int16_t(double(capTop) * double(s) * 1.4);
  } else {
    const int defaults[5] = {-250, 200, 300, 400, 500};
    for (int i = 0; i < 5; ++i) m[i] = std::int16_t(float(defaults[i]) * s);
  }
  OtlWriter().bMetricsMeasured = measured;
  return measured ? 1 : 0;
}

int PrepTavixFont(plat::HFILE hSource, plat::HFILE /*hOtl*/) {
  OtlWriterState& s = OtlWriter();
  auto fail = [&](int msg) {
    if (msg) OutputFailure(msg);
    FreeAll();
    // The driver closes the file, which throws the unfinished replacement
    // away.
    s.bOutputBroken = true;
    return 0;
  };
  if (!LoadQglCharEntries(hSource)) return fail(0);
  const QGLHEADER& q = QglReader().QglHeader;
  const std::uint16_t first = q.u16(QGLHEADER::kFirstChar);
  // Keys beyond the entries the block holds have no character.
  const int lastLoaded = int(first) + int(QglReader().wNumEntries) - 1;
  s.nLastKey = std::uint16_t(std::max(std::min<int>(q.u16(QGLHEADER::kLastChar), lastLoaded), 0));

  std::uint16_t written = first;
  if (first < 32) {
    bool empty = true;
    for (std::uint16_t k = first; k < 32 && empty; ++k) {
      QGLCHARENTRY e;
      if (GetQglCharEntry(k, &e) && (e.wOffset || e.nWidth || e.wKern)) empty = false;
    }
    if (empty) written = 32;
  }
  s.nFirstProcessedChar = written;
  s.nCharKey = written;
  s.nEntries = s.nLastKey >= written && QglReader().wNumEntries ? std::uint32_t(s.nLastKey - written + 1) : 0;
  H8(OTL_H_FIRST, written);
  H32(OTL_H_DEFS_POS, OTL_HEADER_SIZE + 4 * s.nEntries + OTL_TITLE_SIZE + OTL_METRICS_SIZE);

  s.lpCharBuffer = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  s.lpCharDefn = plat::Block::Alloc(OTL_CHARDEF_BUFFER);
  if (!s.lpCharBuffer || !s.lpCharDefn) return fail(0);

  MakeScaleFactor(hSource);
  SetIntStructure(hSource);

  s.lpOtlCharOffsetArray = plat::Block::Alloc(std::max<std::size_t>(4 * s.nEntries, 4));
  if (!s.lpOtlCharOffsetArray) return fail(0);

  // The title: the family name, or the QGL file's name up to its dot.
  QGLHEADER& qh = QglReader().QglHeader;
  if (qh.family().empty()) qh.set_family(QglFileBase(hSource));
  std::uint8_t title[OTL_TITLE_SIZE] = {};
  const std::string fam = qh.family().substr(0, kTitleChars);
  std::memcpy(title, fam.data(), fam.size());
  std::uint8_t metrics[OTL_METRICS_SIZE] = {};
  for (int i = 0; i < 16; ++i) PutLE16(metrics + 2 * i, std::uint16_t(s.nMysteryInts[i]));

  const long tablePos = OTL_HEADER_SIZE;
  H32(OTL_H_TITLE_POS, std::uint32_t(tablePos + 4 * long(s.nEntries)));
  H32(OTL_H_METRICS_POS, std::uint32_t(tablePos + 4 * long(s.nEntries) + OTL_TITLE_SIZE));
  s.image.clear();
  Write(Header(), OTL_HEADER_SIZE);
  Write(s.lpOtlCharOffsetArray.data(), 4 * long(s.nEntries));
  Write(title, OTL_TITLE_SIZE);
  Write(metrics, OTL_METRICS_SIZE);
  s.szRegistered = LoadConverterString(MSG_REGISTERED);
  return 1;
}

int ParseTavixFont(plat::HFILE hSource, plat::HFILE /*hOtl*/) {
  OtlWriterState& s = OtlWriter();
  if (s.bOutputBroken) return 0;
  const std::uint16_t k = s.nCharKey;
  if (k > s.nLastKey || std::uint32_t(k - s.nFirstProcessedChar) >= s.nEntries) return 0;
  s.nCharKey = std::uint16_t(k + 1);
  const std::uint32_t defsPos = HGet32(OTL_H_DEFS_POS);
  QGLCHARENTRY e;
  if (!GetQglCharEntry(k, &e)) e = QGLCHARENTRY();
  if (e.wOffset == 0) {
    if (e.nWidth == 0 && e.wKern == 0) {
      SetEntry(k, OTL_ABSENT);
      return 1;
    }
    SetEntry(k, Position() - defsPos);
    Write(cNullDefinition, sizeof cNullDefinition);
    return 1;
  }
  const int n = DecodeKey(hSource, k);
  if (n == 0 || n > OTL_MAX_QGL_POINTS || !ScanForPattern()) {
    SetEntry(k, OTL_ABSENT);
    return 1;
  }
  plat::Block& b = s.lpCharBuffer;
  CheckCharDefinition(b);
  const int count = CharDefCount(b);
  CharPoints pts = CharDefPoints(b);
  for (int i = 0; i < count; ++i)
    pts.set(i, std::int16_t(float(pts.x(i)) * s.fScale), std::int16_t(float(pts.y(i)) * s.fScale));
  std::int16_t maxX = 0, minX = 0, maxY = 0, minY = 0;
  FindMinMaxXY(b, &maxX, &minX, &maxY, &minY, 0);
  const int hw = int(float(e.nWidth / 2) * s.fScale);

  const std::string data = BuildOtlPointData(b, hw);
  const std::size_t total = OTL_DEF_HEAD + data.size();
  if (total > s.lpCharDefn.size() && !s.lpCharDefn.Resize(total)) {
    SetEntry(k, OTL_ABSENT);
    return 1;
  }
  std::uint8_t* d = s.lpCharDefn.data();
  PutLE16(d, 3);
  PutLE16(d + 2, std::uint16_t(minX - hw));
  PutLE16(d + 4, std::uint16_t(minY));
  PutLE16(d + 6, std::uint16_t(maxX - hw));
  PutLE16(d + 8, std::uint16_t(maxY));
  const std::int32_t sectorScale = HGet16(OTL_H_SECTOR_SCALE);
  const std::uint8_t extent = std::uint8_t(sectorScale ? (std::int32_t(hw) * 64) / sectorScale : 0);
  std::memset(d + 10, extent, 2 * OTL_SECTORS);
  PutLE16(d + 20, std::uint16_t(data.size()));
  std::memcpy(d + OTL_DEF_HEAD, data.data(), data.size());
  SetEntry(k, Position() - defsPos);
  Write(d, long(total));
  ShowRegistered(k);
  return 1;
}

int CloseTavixFont(plat::HFILE hOtl, plat::HFILE /*hSource*/) {
  OtlWriterState& s = OtlWriter();
  if (!s.bOutputBroken && s.image.size() >= std::size_t(OTL_HEADER_SIZE) + 4 * s.nEntries) {
    H32(OTL_H_LENGTH, std::uint32_t(s.image.size()));
    std::memcpy(s.image.data(), Header(), OTL_HEADER_SIZE);
    std::memcpy(s.image.data() + OTL_HEADER_SIZE, s.lpOtlCharOffsetArray.data(), 4 * std::size_t(s.nEntries));
    const long n = long(s.image.size());
    bool ok = plat::FileSeek(hOtl, 0, 0) == 0 && plat::FileWrite(hOtl, s.image.data(), n) == n &&
              plat::FileTruncate(hOtl, n);
    if (ok) {
      ok = plat::FileCommit(hOtl);  // closes the handle, committed or not
      hOtl = 0;
    }
    if (!ok) {
      s.bOutputBroken = true;
      OutputFailure(MSG_DISK_FULL);
    }
  }
  // Closed without its commit, a replacement leaves the old file as it was.
  if (hOtl) plat::FileClose(hOtl);
  FreeAll();
  s.image.clear();
  s.image.shrink_to_fit();
  return s.bOutputBroken ? 0 : 1;
}
