// The Type 1 font writer.
#include "converter/exporters/type1_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>
#include <ctime>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/exporters/export_env.h"
#include "converter/exporters/metrics_writer.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"

namespace {

constexpr int MSG_FONT_EXISTS = 7;
constexpr int MSG_INCLUDE_TOO_COMPLEX = 26;
constexpr int MSG_DATA_MISSING = 44;
constexpr int MSG_DISK_FULL = 53;
constexpr int MSG_REGISTERED = 57;
constexpr int MSG_OUT_OF_MEMORY = 110;
constexpr int MSG_CANT_OPEN_PFB = 115;
constexpr int MSG_TOO_COMPLEX = 116;

constexpr std::uint8_t kAsciiBlock = 1, kBinaryBlock = 2, kEndBlock = 3;
constexpr std::uint8_t kLeadBytes[4] = {0x14, 0x15, 0x16, 0x17};
constexpr int kLineMax = PFB_CHARSTRING_SIZE + 40;  // one glyph's text line

// Charstring commands.
enum : std::uint8_t {
  CS_HSBW = 13,
  CS_CLOSEPATH = 9,
  CS_RMOVETO = 21,
  CS_RLINETO = 5,
  CS_RRCURVETO = 8,
  CS_ENDCHAR = 14,
};

// Made on first use: a run that never needs it writes none of its pages.
Type1WriterState& T1() {
  static Type1WriterState state;
  return state;
}

std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string Format(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return {};
  return std::string(buf, std::size_t(std::min(n, int(sizeof buf) - 1)));
}

std::string Now() {
  std::time_t t = std::time(nullptr);
  char buf[32] = {};
  std::tm tmv{};
  localtime_r(&t, &tmv);
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tmv);  // the ctime form
  return buf;
}

// Writes go through one buffer, handed to the file in large pieces; a short
// write marks the output broken.
constexpr std::size_t kFlushAt = 1 << 16;

bool Flush() {
  Type1WriterState& s = T1();
  if (!s.pending.empty() && !s.bOutputBroken) {
    const long n = long(s.pending.size());
    if (plat::FileWrite(s.hPending, s.pending.data(), n) != n) s.bOutputBroken = true;
  }
  s.pending.clear();
  return !s.bOutputBroken;
}

bool Put(plat::HFILE h, const void* data, long n) {
  Type1WriterState& s = T1();
  if (n <= 0) return !s.bOutputBroken;
  if (s.bOutputBroken) return false;
  if (h != s.hPending) {
    Flush();
    s.hPending = h;
  }
  s.pending.append(static_cast<const char*>(data), std::size_t(n));
  if (s.pending.size() >= kFlushAt) Flush();
  return !s.bOutputBroken;
}
bool Put(plat::HFILE h, const std::string& s) { return Put(h, s.data(), long(s.size())); }

// Room for n more bytes at the end of the buffer bound for h; null when
// the output is broken. Commit() then says how many were written there.
char* Reserve(plat::HFILE h, std::size_t n) {
  Type1WriterState& s = T1();
  if (s.bOutputBroken) return nullptr;
  if (h != s.hPending) {
    Flush();
    s.hPending = h;
  }
  const std::size_t at = s.pending.size();
  s.pending.resize(at + n);
  return &s.pending[at];
}
bool Commit(char* end) {
  Type1WriterState& s = T1();
  s.pending.resize(std::size_t(end - s.pending.data()));
  if (s.pending.size() >= kFlushAt) Flush();
  return !s.bOutputBroken;
}

// eexec encryption of n bytes into out, with the running register.
char* EncryptInto(char* out, const std::uint8_t* data, std::size_t n) {
  std::uint16_t r = T1().rEexec;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = std::uint8_t(data[i] ^ (r >> 8));
    r = std::uint16_t((c + r) * 52845u + 22719u);
    out[i] = char(c);
  }
  T1().rEexec = r;
  return out + n;
}

// eexec-encrypted write with the running register.
bool PutEexec(plat::HFILE h, const std::uint8_t* data, std::size_t n) {
  if (n == 0) return !T1().bOutputBroken;
  char* out = Reserve(h, n);
  if (!out) return false;
  return Commit(EncryptInto(out, data, n));
}
bool PutEexec(plat::HFILE h, const std::string& s) {
  return PutEexec(h, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The file position of what has been written so far, buffer included.
long Position(plat::HFILE h) {
  return plat::FileTell(h) + (h == T1().hPending ? long(T1().pending.size()) : 0);
}

bool Seek(plat::HFILE h, long at) {
  Flush();
  if (plat::FileSeek(h, at, 0) != at) T1().bOutputBroken = true;
  return !T1().bOutputBroken;
}

// Puts n bytes at offset at of what has been written: into the buffer
// where it still holds that part, else over it in the file and back to the
// end.
bool PutAt(plat::HFILE h, std::uint32_t at, const std::uint8_t* b, std::size_t n) {
  Type1WriterState& s = T1();
  if (s.bOutputBroken) return false;
  if (h == s.hPending) {
    const long base = plat::FileTell(h);
    if (long(at) >= base && long(at) + long(n) <= base + long(s.pending.size())) {
      std::memcpy(&s.pending[std::size_t(long(at) - base)], b, n);
      return true;
    }
  }
  if (!Flush()) return false;
  const long end = plat::FileTell(h);
  return Seek(h, long(at)) && Put(h, b, long(n)) && Flush() && Seek(h, end);
}

// A segment's 6-byte header, over the room left for it at offset at.
bool WriteSegmentHeader(plat::HFILE h, std::uint32_t at, std::uint8_t type, std::uint32_t length) {
  std::uint8_t b[6] = {0x80, type};
  PutLE32(b + 2, length);
  return PutAt(h, at, b, 6);
}

// The room for a segment header, filled when the segment's length is known.
bool PutHeaderRoom(plat::HFILE h) {
  const std::uint8_t room[6] = {};
  return Put(h, room, 6);
}

bool ReportDiskFull() {
  // In a batch the box is shown all the same and the batch stops.
  OutputFailure(MSG_DISK_FULL);
  return false;
}

std::int16_t Clamp16(long v) { return std::int16_t(std::clamp(v, -32768L, 32767L)); }

int ScaledWidth(std::int16_t width) {
  int w = Round(float(width) * T1().fScale);
  if (w == 0) w = Round(float(QglReader().QglHeader.u16(QGLHEADER::kAvgWidth)) * T1().fScale);
  return w;
}

bool LongFaceNameUsable() {
  const std::string fam = QglReader().QglHeader.family();
  return !fam.empty() && fam[0] != ' ';
}

// Decodes a key's outline into lpCharBuffer; its count, or 0. With keep,
// the outline is kept for TakeKey.
int DecodeKey(plat::HFILE hSource, std::uint16_t key, bool keep = false) {
  Type1WriterState& s = T1();
  Type1WriterState::Decoded* d = keep && key < 256 ? &s.decoded[key] : nullptr;
  if (d) *d = Type1WriterState::Decoded();
  if (!SeekToCharDefn(key, hSource)) {
    if (d) d->kept = true;
    return 0;
  }
  const int n = ReadCharDefn(hSource, s.lpCharBuffer);
  if (d) {
    const std::size_t size = std::min(CharDefSize(std::size_t(n)), s.lpCharBuffer.size());
    d->kept = d->sought = true;
    d->refused = QglReader().bIncludeRefused;
    d->count = n;
    d->at = std::uint32_t(s.decodedBytes.size());
    d->size = std::uint32_t(size);
    s.decodedBytes.insert(s.decodedBytes.end(), s.lpCharBuffer.data(), s.lpCharBuffer.data() + size);
  }
  return n;
}

// A key's outline into lpCharBuffer as DecodeKey gives it, from what the
// bounding box pass kept where it has it.
int TakeKey(plat::HFILE hSource, std::uint16_t key) {
  Type1WriterState& s = T1();
  if (key >= 256 || !s.decoded[key].kept) return DecodeKey(hSource, key);
  const Type1WriterState::Decoded& d = s.decoded[key];
  if (!d.sought) return 0;
  std::memcpy(s.lpCharBuffer.data(), s.decodedBytes.data() + d.at, d.size);
  QglReader().bIncludeRefused = d.refused;
  return d.count;
}

// The charstring of one outline, from lpCharBuffer (already scaled).
// False when it does not fit the charstring buffer.
bool BuildCharString(int minX, int width, int* pLen) {
  std::uint8_t* out = T1().lpPfbCharDefn.data();
  const int cap = int(T1().lpPfbCharDefn.size());
  int len = 0;
  auto room = [&](int more) { return len + more <= cap; };
  auto num = [&](long v) {
    if (!room(5)) return false;
    MakeByteArray(out, &len, std::int32_t(v));
    return true;
  };
  auto cmd = [&](std::uint8_t c) {
    if (!room(1)) return false;
    out[len++] = c;
    return true;
  };
  std::memcpy(out, kLeadBytes, 4);
  len = 4;
  if (!num(minX) || !num(width) || !cmd(CS_HSBW)) return false;

  // The outline's contours, as their points give them: a start point and
  // segments (a line, or a curve with its two controls). Control points
  // wait for their curve end: a damaged outline whose controls do not come
  // in pairs before an end point is drawn with lines; controls not followed
  // by their end point draw nothing.
  struct Segment {
    bool curve;
    long x1, y1, x2, y2, x, y;
  };
  struct Contour {
    long x, y;
    std::vector<Segment> segments;
  };
  // The contours of one outline after another in the same vectors.
  static std::vector<Contour> pool;
  std::size_t used = 0;
  auto startContour = [&](long x, long y) {
    if (used == pool.size()) pool.emplace_back();
    Contour& c = pool[used++];
    c.x = x, c.y = y;
    c.segments.clear();
  };
  {
    plat::Block& b = T1().lpCharBuffer;
    const int n = CharDefCount(b);
    CharPoints pts = CharDefPoints(b);
    const std::uint8_t* flags = CharDefFlags(b);
    long ctlX[2] = {}, ctlY[2] = {};
    int pending = 0;
    auto line = [&](long x, long y) {
      if (used == 0) startContour(minX, 0);  // drawing before any move starts at the origin
      pool[used - 1].segments.push_back({false, 0, 0, 0, 0, x, y});
    };
    auto flush = [&]() {
      for (int k = 0; k < pending; ++k) line(ctlX[k], ctlY[k]);
      pending = 0;
    };
    for (int i = 0; i + 1 < n; ++i) {
      const std::uint8_t kind = flags[i] & PF_KINDMASK;
      if (kind == PF_MOVETO) {
        while (i + 2 < n && (flags[i + 1] & PF_KINDMASK) == PF_MOVETO) ++i;
        pending = 0;
        startContour(pts.x(i), pts.y(i));
      } else if (kind == PF_LINETO) {
        flush();
        line(pts.x(i), pts.y(i));
      } else if (kind == PF_CONTROL) {
        if (pending == 2) flush();
        ctlX[pending] = pts.x(i), ctlY[pending] = pts.y(i);
        ++pending;
      } else if (pending != 2) {  // PF_CURVEEND without its two controls
        flush();
        line(pts.x(i), pts.y(i));
      } else {
        if (used == 0) startContour(minX, 0);
        pool[used - 1].segments.push_back({true, ctlX[0], ctlY[0], ctlX[1], ctlY[1], pts.x(i), pts.y(i)});
        pending = 0;
      }
    }
    flush();
  }

  // QGL outlines run their outer contours clockwise; Type 1 outlines run
  // them counter-clockwise (and their holes the other way), so every
  // contour goes out reversed: from its start point along its closing edge
  // (where it does not end where it began), then back through its segments.
  // The last of them ends at the start point again; a line there is left to
  // closepath.
  long curX = minX, curY = 0;
  auto lineTo = [&](long x, long y) {
    bool ok = num(x - curX) && num(y - curY) && cmd(CS_RLINETO);
    curX = x, curY = y;
    return ok;
  };
  auto curveTo = [&](long x1, long y1, long x2, long y2, long x, long y) {
    bool ok = num(x1 - curX) && num(y1 - curY) && num(x2 - x1) && num(y2 - y1) && num(x - x2) &&
              num(y - y2) && cmd(CS_RRCURVETO);
    curX = x, curY = y;
    return ok;
  };
  bool open = false;
  for (std::size_t ci = 0; ci < used; ++ci) {
    const Contour& c = pool[ci];
    if (open && !cmd(CS_CLOSEPATH)) return false;
    if (!num(c.x - curX) || !num(c.y - curY) || !cmd(CS_RMOVETO)) return false;
    curX = c.x, curY = c.y;
    open = !c.segments.empty();
    const std::vector<Segment>& sg = c.segments;
    if (sg.empty()) continue;
    if ((sg.back().x != c.x || sg.back().y != c.y) && !lineTo(sg.back().x, sg.back().y)) return false;
    for (std::size_t j = sg.size(); j-- > 0;) {
      const long px = j > 0 ? sg[j - 1].x : c.x, py = j > 0 ? sg[j - 1].y : c.y;
      if (sg[j].curve) {
        if (!curveTo(sg[j].x2, sg[j].y2, sg[j].x1, sg[j].y1, px, py)) return false;
      } else if (j > 0 && !lineTo(px, py)) {
        return false;
      }
    }
  }
  if (!cmd(CS_CLOSEPATH) || !cmd(CS_ENDCHAR)) return false;
  *pLen = len;
  return true;
}

// "/name len RD <charstring> ND\r\n", the charstring under its own register,
// the whole line eexec-encrypted.
void WriteGlyph(plat::HFILE hPfb, const char* name, const std::uint8_t* cs, int len) {
  // The line is made straight into the output buffer, each byte through
  // eexec as it is made; the charstring's bytes go through both registers
  // in the one loop, so that the two chains of steps overlap.
  const std::size_t nameLen = std::strlen(name);
  char* out = Reserve(hPfb, nameLen + std::size_t(len) + 24);
  if (!out) return;
  std::uint8_t* p = reinterpret_cast<std::uint8_t*>(out);
  std::uint16_t re = T1().rEexec;
  auto put = [&](std::uint8_t b) {
    const std::uint8_t c = std::uint8_t(b ^ (re >> 8));
    re = std::uint16_t((c + re) * 52845u + 22719u);
    *p++ = c;
  };
  put('/');
  for (std::size_t i = 0; i < nameLen; ++i) put(std::uint8_t(name[i]));
  put(' ');
  char digits[12];
  int nd = 0;
  unsigned v = unsigned(len);
  do {
    digits[nd++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (nd) put(std::uint8_t(digits[--nd]));
  for (char c : {' ', 'R', 'D', ' '}) put(std::uint8_t(c));
  std::uint16_t r = CHARSTRING_R;
  for (int i = 0; i < len; ++i) {
    const std::uint8_t c = std::uint8_t(cs[i] ^ (r >> 8));
    r = std::uint16_t((c + r) * 52845u + 22719u);
    put(c);
  }
  for (char c : {' ', 'N', 'D', '\r', '\n'}) put(std::uint8_t(c));
  T1().rEexec = re;
  Commit(reinterpret_cast<char*>(p));
}

void ShowRegistered(std::uint16_t key) {
  StatusShow("%s", RegisteredText(T1().szRegistered, key & 0xFF, key, T1().bRegisteredPlain).c_str());
}

bool WriteHeaderLines(plat::HFILE hPfb, plat::HFILE hSource) {
  Type1WriterState& s = T1();
  const StyleWords sw = StyleInfo(s.wStyle);
  const std::string adobe = s.szTavixAdobeName;  // already a safe literal name
  std::string qglName;
  if (Conv().iFontSelected >= 0 && Conv().iFontSelected < MAX_AVAIL_FONTS)
    qglName = Conv().szFontFiles[Conv().iFontSelected];
  if (qglName.empty()) {
    qglName = plat::FilePath(hSource);
    std::size_t slash = qglName.find_last_of('\\');
    if (slash != std::string::npos) qglName.erase(0, slash + 1);
  }
  // The clear-text part goes out with the start of the encrypted one, in
  // one write checked at the end of PrepTavix2Font: a full disk ends the
  // preparation there, as it would at any of these lines.
  auto verified = [&](const std::string& line) {
    if (!Put(hPfb, line)) return ReportDiskFull();
    return true;
  };
  if (!verified(Format("%%!PS-AdobeFont-1.0: %s 001.003\r", adobe.c_str()))) return false;
  std::string text;
  text += Format("%%CreationDate: %s\r", Now().c_str());
  text += "%%Creator: Tavix's Kernola\r";
  text += Format("%%BasedOn: %s %d\r", OneLine(qglName).c_str(), int(s.wStyle));
  text += "%%DesignSize: 720\r";
  text += Format("%%%%VMusage: %ld %ld\r", 38000L, 40000L);
  text += "%% " + WriterNotice() + "\r";
  text += "11 dict begin\r";
  text += "/FontInfo 8 dict dup begin\r";
  text += "/version (001.003) readonly def\r";
  text += Format("/FullName (%s) readonly def\r", PSStringBody(s.szTavixFullName).c_str());
  text += Format("/FamilyName (%s) readonly def\r", PSStringBody(s.szTavixFamlyName).c_str());
  text += Format("/Weight (%s) readonly def\r", sw.weight);
  text += Format("/ItalicAngle %d def\r", sw.italicAngle);
  text += Format("/isFixedPitch %s def\r", "false");
  text += Format("/UnderlinePosition %d def\r", -100);
  text += Format("/UnderlineThickness %d def\r", 50);
  text += "end readonly def\r";
  text += Format("/FontName /%s def\r", adobe.c_str());
  text += Format("/PaintType %d def\r", 0);
  text += Format("/FontType %d def\r", 1);
  text += Format("/FontMatrix [%f 0 0 %f 0 0] readonly def\r", 0.001, 0.001);
  if (s.bStandard) {
    text += "/Encoding StandardEncoding def\r";
  } else {
    text += "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\r";
    for (int i = 32; i <= 255; ++i) {
      const std::string n = std::to_string(i);
      text.append("dup ").append(n).append(" /c").append(n).append(" put\r");
    }
    text += "readonly def\r";
  }
  text +=
      Format("/FontBBox {%d %d %d %d} readonly def\r", s.nBBoxXMin, s.nBBoxYMin, s.nBBoxXMax, s.nBBoxYMax);
  Put(hPfb, text);
  if (!verified(Format("/UniqueID %lu def\r", (unsigned long)s.dwUniqueID))) return false;
  Put(hPfb, std::string("currentdict end\r") + "currentfile eexec\r");
  if (T1().bOutputBroken) return ReportDiskFull();
  return true;
}

bool WriteEncryptedStart(plat::HFILE hPfb) {
  Type1WriterState& s = T1();
  s.rEexec = EEXEC_R;
  // Room for every glyph: the keys, .notdef and the quotesingle copy.
  int glyphs = std::max(int(s.nLastKey) - int(s.nOriginalKey), 0) + 2 + (s.bQuoteSingle ? 1 : 0);
  const std::string lines[] = {
      "{Q.0dup /Private 9 dict dup begin\r",
      "/RD {string currentfile exch readstring pop} executeonly def\r",
      "/ND {noaccess def} executeonly def\r",
      "/NP {noaccess put} executeonly def\r",
      "/BlueValues [] def\r",
      "/MinFeature {16 16} def\r",
      "/password 5839 def\r",
      Format("/UniqueID %lu def\r", (unsigned long)s.dwUniqueID),
      "/OtherSubrs\r",
      "[{} {} {} {}\r",
      "] noaccess def\r",
      "/Subrs 4 array\r",
      "dup 0 4 RD AAAA NP\r",
      "dup 1 4 RD AAAA NP\r",
      "dup 2 4 RD AAAA NP\r",
      "dup 3 4 RD AAAA NP\r",
      "ND\r",
      Format("2 index /CharStrings %d dict dup begin\r", glyphs),
  };
  for (const std::string& l : lines)
    if (!PutEexec(hPfb, l)) return ReportDiskFull();
  // What is written so far goes to the file now, so that a full disk ends
  // the preparation. The encrypted part stays in the buffer as well, from
  // its segment header on: the rest of the file follows it there and goes
  // out over it in one write at the close, its header filled in by then.
  const long base = plat::FileTell(hPfb);
  std::string again;
  if (long(s.dwStartSecondBlock) >= base &&
      std::size_t(long(s.dwStartSecondBlock) - base) <= s.pending.size())
    again = s.pending.substr(std::size_t(long(s.dwStartSecondBlock) - base));
  if (!Flush()) return ReportDiskFull();
  if (!again.empty()) {
    if (!Seek(hPfb, long(s.dwStartSecondBlock))) return ReportDiskFull();
    s.hPending = hPfb;
    s.pending.append(again);
  }
  return true;
}

// Deletes a file that must not be left looking complete.
void Discard(const plat::OFSTRUCT& of) {
  plat::OFSTRUCT tmp = of;
  plat::OpenFile(of.szPathName, &tmp, plat::OF_DELETE);
}

}  // namespace

void Type1WriterState::Reset() { *this = Type1WriterState(); }
Type1WriterState& Type1Writer() { return T1(); }

StyleWords StyleInfo(std::uint16_t style) {
  switch (style) {
    case STYLE_BOLD:
      return {"-Bold", "bold", 0};
    case STYLE_ITALIC:
      return {"-Italic", "normal", 1};
    case STYLE_BOLDITALIC:
      return {"-BoldItalic", "bold", 1};
    default:
      return {"-Normal", "normal", 0};
  }
}

std::string GlyphName(std::uint16_t key, bool standard) {
  char buf[8];
  return GlyphName(key, standard, buf);
}

const char* GlyphName(std::uint16_t key, bool standard, char* buf) {
  if (standard) {
    const char* n = KeyName(key);
    if (n && *n) return n;
  }
  char digits[6];
  int n = 0;
  unsigned v = key;
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  char* p = buf;
  *p++ = 'c';
  while (n) *p++ = digits[--n];
  *p = '\0';
  return buf;
}

std::string PSLiteralName(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    const bool delimiter = std::strchr("()<>[]{}/%", c) != nullptr;
    out += (c > 0x20 && c < 0x7F && !delimiter) ? char(c) : '_';
  }
  return out.empty() ? std::string("Untitled") : out;
}

std::string PSStringBody(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char oct[5];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string OneLine(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::uint32_t CalculateUniqueID() {
  std::uint32_t sum = 999999, weight = 20000;
  for (const char* p = T1().szTavixAdobeName; *p; ++p) {
    sum += std::uint32_t(static_cast<unsigned char>(*p)) * weight;
    weight += 15000;
  }
  return sum & 0x00FFFFFFu;
}

void ReplaceDashBySpaces(char* s) {
  for (; *s; ++s)
    if (*s == '-') *s = ' ';
}

std::string FontNameFromIni(const std::string& iniPath, const std::string& fileName) {
  // The section's key lines, read once: the key list is what
  // GetPrivateProfileString gives for a null key into 10000 characters
  // (each key followed by a NUL, cut to 9998 and a NUL when longer), and
  // each listed key's value as it would give it (the first line of that
  // key, "?" for none, at most 80 characters).
  const auto lines = plat::profile::GetPrivateProfileSectionKeys("OrnagrafFonts", iniPath.c_str());
  constexpr std::size_t kListChars = 10000;
  std::string keys;
  for (const auto& l : lines) {
    keys += l.first;
    keys += '\0';
  }
  if (keys.size() + 1 > kListChars) {
    keys.resize(kListChars - 2);
    keys += '\0';
  }
  std::string want = fileName;
  for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  auto sameName = [&](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != upper(b[i])) return false;
    return true;
  };
  auto valueOf = [&](const std::string& key) {
    std::size_t b = 0, e = key.size();
    while (b < e && (key[b] == ' ' || key[b] == '\t')) ++b;
    while (e > b && (key[e - 1] == ' ' || key[e - 1] == '\t')) --e;
    const std::string k = key.substr(b, e - b);
    for (const auto& l : lines)
      if (sameName(l.first, k)) return l.second.substr(0, 80);
    return std::string("?");
  };
  std::size_t pos = 0;
  while (pos < keys.size() && keys[pos] != '\0') {
    std::size_t end = keys.find('\0', pos);
    if (end == std::string::npos) end = keys.size();
    const std::string key = keys.substr(pos, end - pos);
    pos = end + 1;
    const std::string value = valueOf(key);
    char first[81] = {}, second[81] = {};
    if (std::sscanf(value.c_str(), "%80s %80s", first, second) < 2) continue;
    for (char* p = second; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    if (want == second) return key;
  }
  return {};
}

void MakeTavixAdobeName(int iFont, std::uint16_t style, plat::HFILE hSource) {
  Type1WriterState& s = T1();
  std::string fileName;
  if (iFont >= 0 && iFont < MAX_AVAIL_FONTS) fileName = Conv().szFontFiles[iFont];
  if (fileName.empty()) {
    fileName = plat::FilePath(hSource);
    std::size_t slash = fileName.find_last_of('\\');
    if (slash != std::string::npos) fileName.erase(0, slash + 1);
  }
  const std::string dir = ExportOrnagrafDir();
  std::string base = FontNameFromIni(dir + "ORNAGRAF.INI", fileName);
  if (base.empty()) base = FontNameFromIni(dir + "KERNOLA.INI", fileName);
  if (base.empty() && LongFaceNameUsable()) base = QglReader().QglHeader.family();
  if (base.empty()) base = fileName.substr(0, fileName.find('.'));

  const std::string suffix = StyleInfo(style).suffix;
  if (base.size() > PFB_NAME_SIZE - 1 - suffix.size()) base.resize(PFB_NAME_SIZE - 1 - suffix.size());
  const std::string full = base + suffix;
  std::snprintf(s.szTavixAdobeName, PFB_NAME_SIZE, "%s", PSLiteralName(full).c_str());
  std::snprintf(s.szTavixFamlyName, PFB_NAME_SIZE, "%s", base.c_str());
  std::snprintf(s.szTavixFullName, PFB_NAME_SIZE, "%s", full.c_str());
  ReplaceDashBySpaces(s.szTavixFamlyName);
  ReplaceDashBySpaces(s.szTavixFullName);
}

void SetScaleFactors(plat::HFILE hSource) {
  Type1WriterState& s = T1();
  int maxX = -10000, minX = 10000, maxY = -10000, minY = 10000;
  bool any = false;
  s.decodedBytes.clear();
  // Room for outlines of about 60 points a key, so that the kept outlines
  // are seldom moved while they are collected.
  if (s.nLastKey >= s.nOriginalKey)
    s.decodedBytes.reserve(std::size_t(s.nLastKey - s.nOriginalKey + 1) * CharDefSize(60));
  for (int k = s.nOriginalKey; k <= s.nLastKey; ++k) {
    const int n = DecodeKey(hSource, std::uint16_t(k), true);
    if (n == 0 || n > QGL_MAX_USABLE_POINTS) continue;
    std::int16_t hi, lo, hiY, loY;
    if (!FindMinMaxXY(s.lpCharBuffer, &hi, &lo, &hiY, &loY, 1)) continue;
    maxX = std::max<int>(maxX, hi), minX = std::min<int>(minX, lo);
    maxY = std::max<int>(maxY, hiY), minY = std::min<int>(minY, loY);
    any = true;
  }
  std::uint16_t em = QglReader().QglHeader.u16(QGLHEADER::kEmSize2);
  if (em == 0) em = 512;  // a damaged header: take the converter's usual em
  s.fScale = 1000.0f / float(em);
  if (!any) maxX = minX = maxY = minY = 0;
  s.nBBoxXMin = Clamp16(Round(float(minX) * s.fScale));
  s.nBBoxYMin = Clamp16(Round(float(minY) * s.fScale));
  s.nBBoxXMax = Clamp16(Round(float(maxX) * s.fScale));
  s.nBBoxYMax = Clamp16(Round(float(maxY) * s.fScale));
}

plat::HFILE OpenPfb(plat::OFSTRUCT* pOfs, plat::HFILE hSource) {
  Type1WriterState& s = T1();
  const bool wasBatch = Report().fConvertAll;
  s.Reset();
  std::string dir = ExportDestDir();
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  const std::string path = dir + ExportDestFile();
  plat::OFSTRUCT of;
  if (plat::OpenFile(path.c_str(), &of, plat::OF_EXIST) != plat::HFILE_ERROR) {
    if (AskUser(MSG_FONT_EXISTS, MSG_WARNING_TITLE, plat::ui::MB_YESNO) != plat::ui::IDYES) return 0;
  }
  plat::HFILE h = plat::OpenFile(path.c_str(), &of, plat::OF_CREATE | plat::OF_READWRITE);
  if (h == plat::HFILE_ERROR) {
    OutputFailure(MSG_CANT_OPEN_PFB);
    return 0;
  }
  (void)wasBatch;
  s.ofPfb = of;
  if (pOfs) *pOfs = of;
  if (!ReadSelectedHeader(hSource)) {
    WeHaveProblem(MSG_DATA_MISSING);
    plat::FileClose(h);
    Discard(of);
    return 0;
  }
  return h;
}

int PrepTavix2Font(plat::HFILE hSource, plat::HFILE hPfb) {
  Type1WriterState& s = T1();
  const QGLHEADER& head = QglReader().QglHeader;
  auto fail = [&](int msg) {
    if (msg) WeHaveProblem(msg);
    s.lpCharBuffer.Free();
    s.lpPfbCharDefn.Free();
    FreeQglCharEntries();
    // The driver closes the file; what was written of it is no font.
    s.bOutputBroken = true;
    Discard(s.ofPfb);
    return 0;
  };
  if (!LoadQglCharEntries(hSource)) return fail(MSG_OUT_OF_MEMORY);
  const std::uint16_t first = head.u16(QGLHEADER::kFirstChar);
  const std::uint16_t last = head.u16(QGLHEADER::kLastChar);
  s.nCharKey = std::max<std::uint16_t>(first, 32);
  s.nOriginalKey = s.nCharKey;
  // Keys beyond the loaded entries have no character.
  const int lastLoaded = int(first) + int(QglReader().wNumEntries) - 1;
  s.nLastKey = std::uint16_t(std::clamp(std::min<int>(last, lastLoaded), 0, 255));
  s.lpCharBuffer = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  s.lpPfbCharDefn = plat::Block::Alloc(PFB_CHARSTRING_SIZE);
  if (!s.lpCharBuffer || !s.lpPfbCharDefn) return fail(MSG_OUT_OF_MEMORY);
  for (AFMCHARMETRIC& m : s.lpAfmCharMetrics) m = AFMCHARMETRIC();
  s.szRegistered = LoadConverterString(MSG_REGISTERED);
  s.bRegisteredPlain = RegisteredTextIsPlain(s.szRegistered);
  s.wStyle = head.u16(QGLHEADER::kStyle);
  s.bStandard = head.bytes[QGLHEADER::kStdEncoding] != 0;
  s.bQuoteSingle = s.bStandard && LongFaceNameUsable();

  SetScaleFactors(hSource);

  s.hPending = hPfb;
  s.pending.reserve(kFlushAt + 2 * std::size_t(kLineMax));  // never moved while a font is written
  if (!Seek(hPfb, 0) || !PutHeaderRoom(hPfb)) return fail(MSG_DISK_FULL);
  MakeTavixAdobeName(Conv().iFontSelected, s.wStyle, hSource);
  s.dwUniqueID = CalculateUniqueID();

  if (!WriteHeaderLines(hPfb, hSource)) return fail(0);
  s.dwStartFirstBlock = 0;
  s.dwStartSecondBlock = std::uint32_t(Position(hPfb));
  if (!WriteSegmentHeader(hPfb, 0, kAsciiBlock, s.dwStartSecondBlock - 6) || !PutHeaderRoom(hPfb)) {
    ReportDiskFull();
    return fail(0);
  }
  if (!WriteEncryptedStart(hPfb)) return fail(0);
  s.nCapHeight = 500;
  s.nXHeight = s.nAscender = s.nDescender = s.nLowerCaseAscent = s.nLowerCaseDescent = 0;
  return 1;
}

void WriteNullDefinition(plat::HFILE hPfb, bool bNotdef) {
  Type1WriterState& s = T1();
  std::uint8_t cs[16];
  int len = 4;
  std::memcpy(cs, kLeadBytes, 4);
  MakeByteArray(cs, &len, 0);
  char nameBuf[8];
  const char* name = nullptr;
  int width = 250;
  if (bNotdef) {
    name = ".notdef";
  } else {
    QGLCHARENTRY e;
    GetQglCharEntry(s.nCharKey, &e);
    width = ScaledWidth(e.nWidth);
    name = GlyphName(s.nCharKey, s.bStandard, nameBuf);
    if (s.nCharKey <= 255) {
      AFMCHARMETRIC& m = s.lpAfmCharMetrics[s.nCharKey];
      m = AFMCHARMETRIC();
      m.key = std::int16_t(s.nCharKey);
      m.width = Clamp16(width);
    }
  }
  MakeByteArray(cs, &len, width);
  cs[len++] = CS_HSBW;
  cs[len++] = CS_ENDCHAR;
  WriteGlyph(hPfb, name, cs, len);
  ShowRegistered(s.nCharKey);
}

int ParseTavix2Font(plat::HFILE hSource, plat::HFILE hPfb) {
  Type1WriterState& s = T1();
  if (s.bOutputBroken) return 0;
  if (s.nCharKey == s.nOriginalKey) WriteNullDefinition(hPfb, true);
  if (s.nCharKey > s.nLastKey || s.nCharKey > 255) return 0;
  const std::uint16_t key = s.nCharKey;
  QGLCHARENTRY e;
  const bool haveEntry = GetQglCharEntry(key, &e);
  if (!haveEntry || e.wOffset == 0) {
    if ((haveEntry && e.nWidth != 0) || key == 32) WriteNullDefinition(hPfb, false);
  } else {
    const int n = TakeKey(hSource, key);
    if (QglReader().bIncludeRefused) {
      SetProblemArg(GlyphName(key, s.bStandard).c_str());
      WeHaveProblem(MSG_INCLUDE_TOO_COMPLEX);
    }
    int len = 0;
    bool ok = n != 0 && n <= QGL_MAX_USABLE_POINTS;
    std::int16_t maxX = 0, minX = 0, maxY = 0, minY = 0;
    int width = 0;
    if (ok) {
      CheckCharDefinition(s.lpCharBuffer);
      CharPoints pts = CharDefPoints(s.lpCharBuffer);
      for (int i = 0; i < n; ++i)
        pts.set(i, Clamp16(Round(float(pts.x(i)) * s.fScale)), Clamp16(Round(float(pts.y(i)) * s.fScale)));
      FindMinMaxXY(s.lpCharBuffer, &maxX, &minX, &maxY, &minY, 1);
      width = ScaledWidth(e.nWidth);
      ok = BuildCharString(minX, width, &len);
    }
    if (!ok) {
      SetProblemArg(key);
      WeHaveProblem(MSG_TOO_COMPLEX);
      WriteNullDefinition(hPfb, false);
    } else {
      switch (key) {
        case 'H':
        case 'X':
          s.nCapHeight = std::max(s.nCapHeight, maxY);
          break;
        case 'x':
          s.nXHeight = maxY;
          break;
        case 'A':
          s.nAscender = maxY;
          break;
        case 'y':
          s.nDescender = minY;
          break;
        case 'd':
          s.nLowerCaseAscent = maxY;
          break;
        case 'p':
          s.nLowerCaseDescent = minY;
          break;
        default:
          break;
      }
      AFMCHARMETRIC& m = s.lpAfmCharMetrics[key];
      m.key = std::int16_t(key);
      m.width = Clamp16(width);
      m.minX = minX, m.maxX = maxX, m.minY = minY, m.maxY = maxY;
      char nameBuf[8];
      const char* name = GlyphName(key, s.bStandard, nameBuf);
      if (s.bStandard && std::strcmp(name, "quoteright") == 0 && s.bQuoteSingle)
        WriteGlyph(hPfb, "quotesingle", s.lpPfbCharDefn.data(), len);
      WriteGlyph(hPfb, name, s.lpPfbCharDefn.data(), len);
      ShowRegistered(key);
    }
  }
  s.nCharKey = std::uint16_t(s.nCharKey + 1);
  return s.bOutputBroken ? 0 : 1;
}

int CloseTavix2Font(plat::HFILE hPfb, plat::HFILE hSource) {
  Type1WriterState& s = T1();
  s.bSucceeded = false;
  s.lpCharBuffer.Free();
  s.lpPfbCharDefn.Free();
  if (!s.bOutputBroken) {
    for (const char* l : {"end\r", "end\r", "readonly put\r", "noaccess put\r",
                          "dup /FontName get exch definefont pop\r", "mark currentfile closefile\r"})
      PutEexec(hPfb, l);
    // The rest of the file in one write, then the encrypted segment's
    // header over the room left for it.
    s.dwStartThirdBlock = std::uint32_t(Position(hPfb));
    PutHeaderRoom(hPfb);
    std::string trailer;
    for (int i = 0; i < 64; ++i) trailer += "00000000\r\n";
    trailer += "cleartomark\r\n";
    Put(hPfb, trailer);
    s.dwStartFourthBlock = std::uint32_t(Position(hPfb));
    const std::uint8_t end[2] = {0x80, kEndBlock};
    Put(hPfb, end, 2);
    WriteSegmentHeader(hPfb, s.dwStartThirdBlock, kAsciiBlock,
                       s.dwStartFourthBlock - s.dwStartThirdBlock - 6);
    WriteSegmentHeader(hPfb, s.dwStartSecondBlock, kBinaryBlock,
                       s.dwStartThirdBlock - s.dwStartSecondBlock - 6);
    Flush();
  }
  // The .PFB's buffer and the kept outlines are done with: their memory
  // goes back for the metric files' texts to take.
  std::string().swap(s.pending);
  std::vector<std::uint8_t>().swap(s.decodedBytes);
  for (Type1WriterState::Decoded& d : s.decoded) d = Type1WriterState::Decoded();
  plat::FileClose(hPfb);
  if (s.bOutputBroken) {
    Discard(s.ofPfb);
    ReportDiskFull();
    FreeQglCharEntries();
    return 0;
  }
  s.bSucceeded = WriteMetricFiles(hSource) != 0;
  FreeQglCharEntries();
  return s.bSucceeded ? 1 : 0;
}

bool Tavix2FontSucceeded() { return T1().bSucceeded; }

const std::string& WriterNotice() {
  // Never empty once read: without a setting it is the default notice.
  if (T1().szNotice.empty()) T1().szNotice = ExportCopyrightNotice();
  return T1().szNotice;
}
