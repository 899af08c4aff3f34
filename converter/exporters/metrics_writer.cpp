// The AFM and PFM writers.
#include "converter/exporters/metrics_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "converter/core/decimal.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_format.h"
#include "converter/core/report.h"
#include "converter/exporters/export_env.h"
#include "converter/exporters/qgl_reader.h"
#include "converter/exporters/type1_writer.h"

namespace {

constexpr int MSG_DISK_FULL = 53;
constexpr int MSG_MAKING_AFM = 119;
constexpr int MSG_MAKING_PFM = 120;

std::string Line(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Formats one line and ends it with CR LF. The line end is added after the cut to 511 characters,
// so even an overlong name cannot run into the next line. vsnprintf returns the length it wanted
// to write, not what fitted, hence the min; a negative result (failure) gives a blank line.
std::string Line(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) n = 0;
  return std::string(buf, std::size_t(std::min(n, int(sizeof buf) - 1))) + "\r\n";
}

// Hand-made pieces of the metric and kern lines, as "%s" writes them
// (numbers: AppendDecimal): these lines are most of an AFM file.
void Append(std::string* t, const char* s) { t->append(s); }
void Append(std::string* t, const char* s, std::size_t n) { t->append(s, n); }

// Local time in the layout of ctime, such as "Mon Jan  5 09:07:03 1998", but without the newline
// that ctime adds, because Line ends the line.
std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&t, &tmv);
  char buf[32] = {};
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tmv);
  return buf;
}

// Brings a directory into a form fit for comparison: "c:\psfonts" and "C:\PSFONTS\" come out the
// same. The result serves only to compare, while the path that is written to keeps its own
// spelling.
std::string UpperDir(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

// Scaled kern amount, and whether the pair is worth writing.
bool KernValue(std::int16_t amount, int* v) {
  *v = Round(float(amount) * Type1Writer().fScale);
  // The limits are not symmetric: a scaled amount of 1 is kept, while 0 and everything from -1 to
  // -10 is dropped, and -11 is the first negative kept. Both kerning writers go through this test.
  return *v > 0 || *v < -10;
}

// An entry that exists but has offset 0 counts as having no outline, so its kern list is not read.
bool HasOutline(std::uint32_t key) {
  QGLCHARENTRY e;
  return GetQglCharEntry(key, &e) && e.wOffset != 0;
}

// Put16 and Put32 overwrite bytes that must already exist, since nothing checks the offset;
// Append16 and AppendText grow the image. An offset noted before an append therefore stays good,
// where a pointer into the vector might not.
void Put16(std::vector<std::uint8_t>* v, std::size_t at, std::uint16_t x) { PutLE16(v->data() + at, x); }
void Put32(std::vector<std::uint8_t>* v, std::size_t at, std::uint32_t x) { PutLE32(v->data() + at, x); }
void Append16(std::vector<std::uint8_t>* v, std::uint16_t x) {
  v->push_back(std::uint8_t(x));
  v->push_back(std::uint8_t(x >> 8));
}
void AppendText(std::vector<std::uint8_t>* v, const std::string& s) {
  v->insert(v->end(), s.begin(), s.end());
  v->push_back(0);
}

// Writes a finished metric file; a file that cannot be made whole goes.
bool WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(path.c_str(), &of, plat::OF_CREATE | plat::OF_READWRITE);
  if (h == plat::HFILE_ERROR) {
    OutputFailure(MSG_DISK_FULL);
    return false;
  }
  // A short write counts as a failure, just as a refused one does.
  const bool ok = plat::FileWrite(h, data, long(size)) == long(size);
  plat::FileClose(h);
  if (!ok) {
    // The file is closed before it is deleted, and deleted before the failure is reported, so no
    // cut-off metric file is left behind while the message box is up.
    plat::OpenFile(path.c_str(), &of, plat::OF_DELETE);
    OutputFailure(MSG_DISK_FULL);
  }
  return ok;
}

// A scaled header word for a 16-bit PFM field: the word is taken unsigned
// and the result keeps its low 16 bits, as the field holds them.
std::uint16_t Scaled(std::uint16_t v) { return std::uint16_t(Round(float(v) * Type1Writer().fScale)); }

}  // namespace

std::string MetricFilePath(const char* extension) { return MetricFileStem() + extension; }

// Gives the path of the metric files without their extension. If the destination is ATM's PFB
// directory, they go to ATM's PFM directory instead, provided ATM.INI names one; any other
// destination is used as it stands.
std::string MetricFileStem() {
  std::string dir = ExportDestDir();
  const std::string pfbDir = ExportATMConfig("PFB_Dir");
  if (!pfbDir.empty() && UpperDir(dir) == UpperDir(pfbDir)) {
    const std::string pfmDir = ExportATMConfig("PFM_Dir");
    if (!pfmDir.empty()) dir = pfmDir;
  }
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string name = ExportDestFile();
  // Takes off the last four characters, whatever they are, so the field is expected to end in a
  // dot and three letters: "FONT.PFB" gives "FONT". A name shorter than four characters becomes
  // empty.
  name.resize(name.size() >= 4 ? name.size() - 4 : 0);
  return dir + name;
}

// Appends a KPX line for each kept pair to the stream and returns how many there were. The caller
// needs that number for the StartKernPairs line, which comes before these lines. Pairs are taken
// by left key in rising order, and within a key in the order of its kern list.
int DoAfmKerning(plat::HFILE hSource, std::string* stream) {
  const Type1WriterState& s = Type1Writer();
  int count = 0;
  QglKernList list;
  // Every key's glyph name once, with its length: a name is written for
  // each pair it takes part in.
  struct Name {
    const char* text = nullptr;
    std::size_t len = 0;
    char buf[8];
  };
  Name names[256];
  // Looks a name up on first use and keeps it in the slot of its key. Each slot has its own buffer
  // for GlyphName, and the array does not move, so leftName stays valid while right names are
  // being added.
  auto nameOf = [&](std::uint16_t key) -> const Name& {
    Name& n = names[key];
    if (!n.text) {
      n.text = GlyphName(key, s.bStandard, n.buf);
      n.len = std::strlen(n.text);
    }
    return n;
  };
  for (int left = s.nOriginalKey; left <= s.nLastKey && count <= AFM_MAX_PAIRS; ++left) {
    if (!HasOutline(std::uint32_t(left))) continue;
    ReadQglKernList(hSource, std::uint32_t(left), &list);
    int written = 0;
    // "KPX %s %s %d" with the glyph names, "KPX c%d c%d %d" in a symbol font.
    const Name& leftName = nameOf(std::uint16_t(left));
    for (int i = 0; i < list.count && count <= AFM_MAX_PAIRS; ++i) {
      const QGLKERNPAIR& k = list.pairs[i];
      // This keeps the index into names below 256. It ends the whole list of this left key, so
      // pairs after the first such key are not looked at either.
      if (k.wRightKey > 255) break;
      int v;
      if (!KernValue(k.nAmount, &v)) continue;
      const Name& rightName = nameOf(k.wRightKey);
      Append(stream, "KPX ", 4);
      Append(stream, leftName.text, leftName.len);
      Append(stream, " ", 1);
      Append(stream, rightName.text, rightName.len);
      Append(stream, " ", 1);
      AppendDecimal(stream, v);
      Append(stream, "\r\n", 2);
      ++written;
      ++count;
    }
    // A blank line closes the group of a left key, but only if that key wrote a pair.
    if (written) *stream += "\r\n";
  }
  return count;
}

// Builds the whole AFM text in memory: header, character metrics, then kerning. Two counts stand
// before the lines they count. The metric lines are collected in a string of their own first, and
// the kern count is written over blanks afterwards.
std::string AfmText(plat::HFILE hSource) {
  const Type1WriterState& s = Type1Writer();
  const StyleWords sw = StyleInfo(s.wStyle);
  std::string t;
  t.reserve(1 << 16);
  t += Line("StartFontMetrics 2.0");
  t += Line("Comment %s", s.szTavixAdobeName);
  t += Line("Comment Creation Date: %s", Now().c_str());
  t += Line("Comment Creator: Tavix's Kernola");
  t += Line("Comment UniqueID %lu", (unsigned long)s.dwUniqueID);
  t += Line("Comment VMUsage 20000 20000");
  t += Line("FontName %s", s.szTavixAdobeName);
  t += Line("FullName %s", OneLine(s.szTavixFullName).c_str());
  t += Line("FamilyName %s", OneLine(s.szTavixFamlyName).c_str());
  t += Line("Weight %s", sw.weight);
  t += Line("ItalicAngle %d", sw.italicAngle);
  t += Line("IsFixedPitch %s", "false");
  t += Line("FontBBox %d %d %d %d", s.nBBoxXMin, s.nBBoxYMin, s.nBBoxXMax, s.nBBoxYMax);
  t += Line("Underline Position %d", -100);
  t += Line("Underline Thickness %d", 50);
  t += Line("Version 001.00");
  t += Line("Notice %s", WriterNotice().c_str());
  t += Line("EncodingScheme TavixStandardEncoding");
  t += Line("CapHeight %d", s.nCapHeight);
  t += Line("XHeight %d", s.nXHeight);
  t += Line("Ascender %d", s.nAscender);
  t += Line("Descender %d", s.nDescender);
  // "C %d ; WX %d ; N %s ; B %d %d %d %d ;" (the name c%d in a symbol font).
  std::string metrics;
  int lines = 0;
  for (int k = s.nOriginalKey; k <= s.nLastKey; ++k) {
    const AFMCHARMETRIC& m = s.lpAfmCharMetrics[k];
    // A record with key 0 gives no line and is not counted in StartCharMetrics.
    if (m.key == 0) continue;
    char nameBuf[8];
    Append(&metrics, "C ", 2);
    AppendDecimal(&metrics, k);
    Append(&metrics, " ; WX ", 6);
    AppendDecimal(&metrics, m.width);
    Append(&metrics, " ; N ", 5);
    Append(&metrics, GlyphName(std::uint16_t(k), s.bStandard, nameBuf));
    Append(&metrics, " ; B ", 5);
    AppendDecimal(&metrics, m.minX);
    Append(&metrics, " ", 1);
    AppendDecimal(&metrics, m.minY);
    Append(&metrics, " ", 1);
    AppendDecimal(&metrics, m.maxX);
    Append(&metrics, " ", 1);
    AppendDecimal(&metrics, m.maxY);
    Append(&metrics, " ;\r\n", 4);
    ++lines;
  }
  t += Line("StartCharMetrics %d", lines);
  t += metrics;
  t += Line("EndCharMetrics");
  t += Line("StartKernData");
  // The offset of the first of the four blanks that follow the keyword. It remains right while the
  // kern lines are appended, because the text only grows behind it.
  const std::size_t countAt = t.size() + std::strlen("StartKernPairs");
  t += "StartKernPairs    \r\n\r\n";
  const int pairs = DoAfmKerning(hSource, &t);
  t += Line("EndKernPairs");
  t += Line("EndKernData");
  t += Line("StartComposites 0");
  t += Line("EndComposites");
  t += Line("EndFontMetrics");
  // The count goes over the reserved blanks: blank, digits, carriage return.
  const std::string count = " " + std::to_string(pairs) + "\r";
  // Replaces exactly as many characters as it writes, so nothing behind the count moves. With 123
  // pairs the text is five characters long and covers the four blanks and the old carriage return.
  t.replace(countAt, count.size(), count);
  return t;
}

// Returns 1 only if the whole text was written. The handle stays open, and a failure is neither
// reported nor cleaned up here; WriteWhole does both for WriteMetricFiles.
int MakeAfmFile(plat::HFILE hAfm, plat::HFILE hSource) {
  const std::string t = AfmText(hSource);
  return plat::FileWrite(hAfm, t.data(), long(t.size())) == long(t.size()) ? 1 : 0;
}

// Appends the kerning table: a count word, then four bytes per pair, namely left code, right code
// and the amount as a little-endian word. The pairs come out in the order of the source and are
// sorted later by SortPfmKerns.
int DoPfmKerning(plat::HFILE hSource, std::vector<std::uint8_t>* pfm) {
  const Type1WriterState& s = Type1Writer();
  const std::uint16_t first = QglReader().QglHeader.u16(QGLHEADER::kFirstChar);
  const int lastEntry = int(first) + int(QglReader().wNumEntries) - 1;
  const std::size_t countAt = pfm->size();
  // Holds the place of the count, which is known only after the loop.
  Append16(pfm, 0);
  int count = 0;
  QglKernList list;
  for (int c = s.nOriginalKey; c <= s.nLastKey && count < PFM_MAX_PAIRS; ++c) {
    int left = c;
    if (s.bStandard && c > 128) left = awAdobeRemap[c - 128];
    // Keeps the key within the entries of the font. The inner max matters for a font without
    // entries: lastEntry would then be first - 1, and std::clamp must not be given an upper bound
    // below the lower one.
    left = std::clamp(left, int(first), std::max(int(first), lastEntry));
    if (!HasOutline(std::uint32_t(left))) continue;
    ReadQglKernList(hSource, std::uint32_t(left), &list);
    for (int i = 0; i < list.count && count < PFM_MAX_PAIRS; ++i) {
      const QGLKERNPAIR& k = list.pairs[i];
      int v;
      if (!KernValue(k.nAmount, &v)) continue;
      const std::uint16_t low = k.wRightKey & 0xFF;
      int code = low;
      if (s.bStandard && low >= 128) {
        // In a standard font the right key has to be turned back into a Windows code. A key that
        // has none is written as 0xFF, so several such keys can end up under the same code.
        code = KeyToWindowsCode(low);
        if (code < 0) code = 0xFF;
      }
      // The left side is written as the code c, not as the remapped key that was used to find the
      // kern list.
      pfm->push_back(std::uint8_t(c));
      pfm->push_back(std::uint8_t(code));
      Append16(pfm, std::uint16_t(std::int16_t(std::clamp(v, -32768, 32767))));
      ++count;
    }
  }
  Put16(pfm, countAt, std::uint16_t(count));
  return count;
}

// Sorts nPairs entries in place; dwPos is the offset of the first pair, behind the count word.
// With fewer than two pairs, or a table that would reach past the end of the image, nothing is
// touched. The result is 1 in every case.
int SortPfmKerns(std::vector<std::uint8_t>* pfm, std::size_t dwPos, int nPairs) {
  if (nPairs < 2 || dwPos + std::size_t(nPairs) * 4 > pfm->size()) return 1;
  // The order of an insertion sort that moves each pair in front of every
  // pair of the same two keys before it: by the key word, and pairs of one
  // word in the reverse of their order in the table.
  std::uint8_t* p = pfm->data() + dwPos;
  struct Entry {
    std::uint32_t order;  // key word, then the reversed position
    std::uint8_t bytes[4];
  };
  std::vector<Entry> e(static_cast<std::size_t>(nPairs));
  for (int i = 0; i < nPairs; ++i) {
    // The left code is the low byte of the key word, so the right code decides first: left 0x41
    // with right 0x56 gives 0x5641, and as the first pair 0x5641FFFF. The position makes each
    // value unique, so it does not matter that std::sort is not stable. This holds for up to 65536
    // pairs.
    e[std::size_t(i)].order = (std::uint32_t(GetLE16(p + 4 * i)) << 16) | std::uint32_t(0xFFFF - i);
    std::memcpy(e[std::size_t(i)].bytes, p + 4 * i, 4);
  }
  std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (int i = 0; i < nPairs; ++i) std::memcpy(p + 4 * i, e[std::size_t(i)].bytes, 4);
  return 1;
}

// Builds the PFM image front to back. The fixed part is zero-filled up to PFM_DEVICE_OFFSET and
// written by offset; the names, the extent table and the kerning table are then appended. Their
// offsets are noted on the way and stored in the header at the end, when they are known.
std::vector<std::uint8_t> PfmImage(plat::HFILE hSource) {
  const Type1WriterState& s = Type1Writer();
  const QGLHEADER& q = QglReader().QglHeader;
  const bool italic = s.wStyle == STYLE_ITALIC || s.wStyle == STYLE_BOLDITALIC;
  const bool bold = s.wStyle == STYLE_BOLD || s.wStyle == STYLE_BOLDITALIC;
  std::vector<std::uint8_t> v(PFM_DEVICE_OFFSET, 0);

  // Header.
  Put16(&v, 0, 0x0100);
  // The field runs from offset 6 to 65. Cutting at 59 characters leaves at least one zero byte as
  // the terminator and keeps the text off the word at 66.
  const std::string notice = WriterNotice().substr(0, 59);
  std::memcpy(v.data() + 6, notice.data(), notice.size());
  Put16(&v, 66, 0x0081);
  Put16(&v, 68, 10);
  Put16(&v, 70, 300);
  Put16(&v, 72, 300);
  Put16(&v, 74, std::uint16_t(s.nCapHeight));
  Put16(&v, 76, Scaled(q.u16(QGLHEADER::kAscDesc)));
  Put16(&v, 78, Scaled(q.u16(QGLHEADER::kExtLeading)));
  v[80] = italic ? 1 : 0;
  Put16(&v, 83, bold ? 700 : 400);
  v[85] = s.bStandard ? 0 : 2;
  Put16(&v, 88, 1000);
  v[90] = s.bStandard ? 0x01 : 0x51;
  const std::uint16_t avg = Scaled(q.u16(QGLHEADER::kAvgWidth));
  Put16(&v, 91, avg);
  Put16(&v, 93, Scaled(q.u16(QGLHEADER::kMaxWidth)));
  v[95] = std::uint8_t(s.nOriginalKey);
  v[96] = std::uint8_t(s.nLastKey);
  // Stored relative to the first character: default 32 in a font that starts at 32 gives 0.
  v[97] = std::uint8_t(q.bytes[QGLHEADER::kDefaultChar] - s.nOriginalKey);
  Put32(&v, 101, PFM_DEVICE_OFFSET);
  // This offset must agree with the strings appended below: the face name comes after "PostScript"
  // and its NUL, 11 bytes in all.
  Put32(&v, 105, PFM_FACE_OFFSET);

  // Extension.
  const std::size_t ext = PFM_HEADER_SIZE;
  Put16(&v, ext, PFM_EXTENSION_SIZE);
  Put32(&v, ext + 2, PFM_HEADER_SIZE + PFM_EXTENSION_SIZE);

  // Extended text metrics.
  const std::int16_t etm[26] = {52,
                                240,
                                0,
                                1000,
                                3,
                                1000,
                                1000,
                                s.nCapHeight,
                                s.nXHeight,
                                s.nLowerCaseAscent,
                                s.nLowerCaseDescent,
                                std::int16_t(italic ? 150 : 0),
                                -500,
                                250,
                                500,
                                500,
                                98,
                                54,
                                49,
                                98,
                                27,
                                27,
                                500,
                                100,
                                0,
                                0};
  const std::size_t etmAt = PFM_HEADER_SIZE + PFM_EXTENSION_SIZE;
  // The 26 words make up the 52 bytes that the first of them states. Negative values are stored as
  // two's complement, so -500 becomes 65036. Word 24 is 0 for now and receives the number of kern
  // pairs later.
  for (int i = 0; i < 26; ++i) Put16(&v, etmAt + 2 * i, std::uint16_t(etm[i]));

  AppendText(&v, "PostScript");
  AppendText(&v, s.szTavixFamlyName);
  const std::size_t driverInfo = v.size();
  AppendText(&v, s.szTavixAdobeName);

  // Extent table.
  const std::size_t extentAt = v.size();
  const std::uint16_t first = q.u16(QGLHEADER::kFirstChar);
  const int lastEntry = std::max(int(first), int(first) + int(QglReader().wNumEntries) - 1);
  // One word for every code from first to last, without gaps, because a reader finds a width by
  // code minus first code. Skipping a code would shift all the widths behind it.
  for (int c = s.nOriginalKey; c <= s.nLastKey; ++c) {
    int key = c;
    if (s.bStandard && c >= 128) key = awAdobeRemap[c - 128];
    key = std::clamp(key, int(first), lastEntry);
    QGLCHARENTRY e;
    int w = GetQglCharEntry(std::uint32_t(key), &e) ? Round(float(e.nWidth) * s.fScale) : 0;
    // A code without an entry, or with a width that rounds to 0, gets the average width.
    if (w == 0) w = avg;
    Append16(&v, std::uint16_t(w));
  }

  // Kerning table.
  const std::size_t kernAt = v.size();
  const int pairs = DoPfmKerning(hSource, &v);
  Put16(&v, etmAt + 2 * 24, std::uint16_t(pairs));
  // The total size is taken once the kerning table, the last part, is in place. The sort that
  // follows only reorders pairs and leaves the size as it is.
  Put32(&v, 2, std::uint32_t(v.size()));
  Put32(&v, ext + 6, std::uint32_t(extentAt));
  Put32(&v, ext + 14, std::uint32_t(kernAt));
  Put32(&v, ext + 22, std::uint32_t(driverInfo));
  // The 2 steps over the count word, so that only the pairs are sorted.
  SortPfmKerns(&v, kernAt + 2, pairs);
  return v;
}

int MakePfmFile(plat::HFILE hPfm, plat::HFILE hSource) {
  const std::vector<std::uint8_t> v = PfmImage(hSource);
  return plat::FileWrite(hPfm, v.data(), long(v.size())) == long(v.size()) ? 1 : 0;
}

// Writes the .afm, then the .pfm, and returns 1 only if both are whole. The text and the image are
// built from the state held by the Type 1 writer and the QGL reader, so both must be filled for
// the current font before the call. Each is complete in memory before its file is created. If the
// .afm fails the .pfm is not tried; if the .pfm fails the .afm stays.
int WriteMetricFiles(plat::HFILE hSource) {
  // Both files go to the same place: the settings that say where are
  // read once.
  const std::string stem = MetricFileStem();
  // The loaded string is passed as an argument, not as the format, so a percent sign in it is
  // shown as it stands.
  StatusShow("%s", LoadConverterString(MSG_MAKING_AFM).c_str());
  const std::string afm = AfmText(hSource);
  if (!WriteWhole(stem + ".afm", reinterpret_cast<const std::uint8_t*>(afm.data()), afm.size())) return 0;
  StatusShow("%s", LoadConverterString(MSG_MAKING_PFM).c_str());
  const std::vector<std::uint8_t> pfm = PfmImage(hSource);
  if (!WriteWhole(stem + ".pfm", pfm.data(), pfm.size())) return 0;
  return 1;
}
