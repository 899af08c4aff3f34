// The NimbusQ reader: the .FNT header, the character number table, and the
// outline records with their absolute, relative and short commands and
// accented characters made of two others.
#include "converter/readers/nimbusq.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/compress.h"
#include "converter/readers/file_image.h"
#include "platform/dosfs/dosfs.h"

namespace {

constexpr int MSG_TOO_COMPLEX = 116;
constexpr int PENTET_BUFFER_SIZE = 1990;
constexpr int NQ_UNITS = 1000;
// Negative, because 0 is a valid point count: a record may end at once.
constexpr int TOO_COMPLEX = -1;

// Keys for the numbers 201 to 261, indexed by number - 201; a 0 entry means the number has no key.
// The other five tables work alike, with the bases and ranges given in TranslateKey.
const std::uint8_t Matrix1[61] = {
    196, 193, 192, 194, 0,   0,   195, 197, 0,   199, 0,   0,   0, 0, 208, 203, 201, 200, 202, 0,   0,
    0,   0,   0,   0,   207, 205, 204, 206, 0,   0,   0,   0,   0, 0, 209, 214, 211, 210, 212, 213, 0,
    0,   0,   0,   0,   0,   0,   0,   0,   220, 218, 217, 219, 0, 0, 221, 0,   0,   0,   222};
const std::uint8_t Matrix2[12] = {230, 247, 248, 223, 131, 0, 0, 0, 0, 0, 137, 138};
const std::uint8_t Matrix3[61] = {228, 225, 224, 226, 0,   0,   227, 229, 0, 0,   0,   0,   231, 0, 0, 235,
                                  233, 232, 234, 0,   0,   0,   0,   0,   0, 239, 237, 236, 238, 0, 0, 0,
                                  0,   0,   241, 246, 243, 242, 244, 245, 0, 0,   0,   0,   0,   0, 0, 0,
                                  252, 250, 249, 251, 0,   0,   253, 0,   0, 0,   240, 254, 255};
const std::uint8_t Matrix4[16] = {49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 163, 36, 162, 132, 0, 165};
const std::uint8_t Matrix5[66] = {46,  58,  0,   183, 0,   145, 44,  59,  39,  96,  134, 133, 144, 33,
                                  161, 63,  191, 187, 171, 136, 135, 47,  45,  141, 174, 40,  41,  91,
                                  93,  38,  167, 139, 140, 42,  0,   34,  64,  35,  0,   43,  0,   0,
                                  152, 61,  0,   0,   0,   0,   0,   147, 182, 164, 0,   0,   123, 125,
                                  170, 186, 177, 0,   0,   189, 0,   0,   188, 190};
const std::uint8_t Matrix6[10] = {0, 168, 0, 176, 180, 128, 129, 0, 143, 130};

// Shared by the font listing, which uses search and szListText, and by the conversion, which uses
// the rest. The two tables and indirect have nChars entries and share one index.
struct NimbusQState {
  std::uint8_t NQHeader[NQ_HEADER_SIZE] = {};
  std::uint16_t nChars = 0;
  plat::Block hCharIDBuffer;
  plat::Block hCharOffsetArray;
  plat::Block hCharBuffer;
  int nNumChar = 0;
  // The index of each character number (its first entry), and what
  // CheckIndirect found for each index (kUnchecked until asked): a part
  // named again and again is read once.
  std::unordered_map<std::uint16_t, int> indexOfNumber;
  std::vector<int> indirect;
  FileImage image;  // the .FNT file
  plat::dosfs::DirSearch search;
  char szListText[FACENAME_LEN] = {};
  // A conversion's state made new; the font list's search goes on, for
  // "Convert All!" lists its next page after converting this one.
  void Reset() {
    // The search has to be moved out before the assignment, which would otherwise replace it with
    // an empty one.
    plat::dosfs::DirSearch keep = std::move(search);
    *this = NimbusQState();
    search = std::move(keep);
  }
};

// Made on first use: a run that never needs it writes none of its pages.
NimbusQState& NimbusQ() {
  static NimbusQState state;
  return state;
}

// Holds a coordinate to 16 bits when it is stored. The running position in ReadCharPath is a long
// and stays unclamped, so a relative step back from beyond the limit still lands correctly.
std::int16_t Clamp16(long v) { return std::int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// A NUL-terminated text of the header, at most maxChars, within its field.
void HeaderText(const std::uint8_t* head, int at, int field, char* dest, std::size_t maxChars) {
  const char* p = reinterpret_cast<const char*>(head + at);
  // Bounding the scan by the field keeps a text without a NUL from running on into the next field.
  // dest needs room for maxChars + 1 bytes.
  std::size_t n = strnlen(p, std::size_t(field));
  if (n > maxChars) n = maxChars;
  std::memcpy(dest, p, n);
  dest[n] = '\0';
}

void SpacesToUnderscores(char* t) {
  for (; *t; ++t)
    if (*t == ' ') *t = '_';
}

bool ReadHeader(plat::HFILE h, std::uint8_t* head) {
  if (plat::FileSeek(h, 0, 0) != 0) return false;
  return plat::FileRead(h, head, NQ_HEADER_SIZE) == NQ_HEADER_SIZE;
}

// Both words are little-endian, so a matching file starts with the bytes 06 0E 14 01.
bool SignatureOk(const std::uint8_t* head) {
  return GetLE16(head) == NQ_SIGNATURE1 && GetLE16(head + 2) == NQ_SIGNATURE2;
}

// A file of the search whose signature is right; its header in head.
bool NextFont(plat::dosfs::DirSearch& search, bool first, plat::dosfs::FindData* fd, std::uint8_t* head) {
  bool more = first ? search.First(ListPattern("*.fnt"), 0, fd) : search.Next(fd);
  // Files that can't be opened, are shorter than the header or carry another signature are passed
  // over, so one bad file doesn't end the list.
  for (; more; more = search.Next(fd)) {
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile(fd->name.c_str(), &of, plat::OF_READ);
    if (h == plat::HFILE_ERROR) continue;
    std::uint8_t local[NQ_HEADER_SIZE] = {};
    // The look-ahead in GetNQFont passes no head, as it asks just whether another font exists; the
    // header then goes to the local buffer.
    std::uint8_t* into = head ? head : local;
    bool ok = ReadHeader(h, into) && SignatureOk(into);
    plat::FileClose(h);
    if (ok) return true;
  }
  return false;
}

// No range check here or in CharPos: i must be below nChars.
std::uint16_t CharID(int i) { return GetLE16(NimbusQ().hCharIDBuffer.data() + 2 * std::size_t(i)); }
std::uint32_t CharPos(int i) { return GetLE32(NimbusQ().hCharOffsetArray.data() + 4 * std::size_t(i)); }
int IndexOfNumber(std::uint16_t c) {
  auto it = NimbusQ().indexOfNumber.find(c);
  return it == NimbusQ().indexOfNumber.end() ? -1 : it->second;
}
// Differs from TOO_COMPLEX and from any point count, so a part that failed is remembered too and
// isn't read again.
constexpr int kUnchecked = -2;

// The bytes of the record at pos in block (zeroed first); the number of
// words read.
int LoadRecord(plat::HFILE, std::uint32_t pos, plat::Block& block) {
  // Clearing the whole block keeps words of the previously read character out of a record cut
  // short.
  std::memset(block.data(), 0, block.size());
  // A larger position would turn negative where long has 32 bits.
  if (pos > 0x7FFFFFFF) return 0;
  long n = NimbusQ().image.ReadAt(long(pos), block.data(), NQ_RECORD_SIZE);
  // Whole words are counted, so an odd last byte is dropped: 2049 bytes give 1024 words.
  return n > 0 ? int(n / 2) : 0;
}

// A read position over the little-endian words of one record. Next doesn't check the end, so Has
// must be asked first for as many words as will be taken.
struct RecordWords {
  const std::uint8_t* p;
  int count;
  int at = 0;
  bool Has(int n) const { return at + n <= count; }
  // Words come back signed, as coordinates and steps need; SkipTables casts its counts back to
  // unsigned.
  int Next() { return std::int16_t(GetLE16(p + 2 * at++)); }
};

// Word index of the first command: after the two tables of three-word entries.
bool SkipTables(RecordWords& w) {
  if (!w.Has(6)) return false;
  // Word 5 is the entry count of the first table, and the second count follows that table. With
  // counts 2 and 1: word 5 is read, 6 words are skipped, the second count is at word 12, 3 more
  // are skipped, and the commands start at word 16.
  w.at = 5;
  int h = std::uint16_t(w.Next());
  w.at += 3 * h;
  if (!w.Has(1)) return false;
  int k = std::uint16_t(w.Next());
  w.at += 3 * k;
  return w.Has(1);
}

int CountPoints(plat::HFILE h, int i);

// Point count of a character used as part of an accented one, or TOO_COMPLEX. The part needs a
// key, since the outline refers to it by key, and it must be present in this font.
int CheckIndirect(plat::HFILE h, int c) {
  if (TranslateKey(c) == 0) return TOO_COMPLEX;
  // The number arrives sign-extended while the map holds unsigned words, so the cast is needed for
  // a match: -1 is looked up as 65535.
  int i = IndexOfNumber(std::uint16_t(c));
  if (i < 0) return TOO_COMPLEX;
  // The reference stays valid during the call below because CountPoints doesn't touch the vector.
  int& known = NimbusQ().indirect[std::size_t(i)];
  if (known == kUnchecked) known = CountPoints(h, i);
  return known;
}

// Walks a record as ReadCharPath does but stores nothing, so the operand and point counts here
// must stay in step with the cases there.
int CountPoints(plat::HFILE h, int i) {
  // A block of its own is needed: hCharBuffer still holds the accented record whose parts are
  // being checked.
  plat::Block block = plat::Block::Alloc(NQ_RECORD_SIZE);
  if (!block) return TOO_COMPLEX;
  RecordWords w{block.data(), LoadRecord(h, CharPos(i), block)};
  if (!SkipTables(w)) return TOO_COMPLEX;
  int points = 0;
  while (w.Has(1)) {
    int cmd = w.Next();
    // Words taken and points added differ by command: a full curve has three x, y pairs in 6
    // words, while a short one packs each pair into one word and takes 3.
    int operands = 0, adds = 0;
    switch (cmd) {
      case NQ_END:
        return points;
      case NQ_MOVE:
      case NQ_LINE:
        operands = 2, adds = 1;
        break;
      case NQ_CURVE:
        operands = 6, adds = 3;
        break;
      case NQ_VLINE:
      case NQ_HLINE:
      case NQ_SHORTLINE:
        operands = 1, adds = 1;
        break;
      case NQ_SHORTCURVE:
        operands = 3, adds = 3;
        break;
      case NQ_ACCENTED:
        // A part that is itself accented is refused. References therefore go one level deep, and a
        // character naming itself can't cause endless recursion.
        return TOO_COMPLEX;
      default:
        break;
    }
    if (!w.Has(operands)) return TOO_COMPLEX;
    w.at += operands;
    points += adds;
    if (points > NQ_MAX_POINTS) return TOO_COMPLEX;
  }
  // The words ran out before NQ_END, so the record is cut short or damaged.
  return TOO_COMPLEX;
}

// Decodes the record at pos into pentets; the point count, or -1 for a
// character too complex to convert.
int ReadCharPath(plat::HFILE h, std::uint32_t pos, plat::Block& pentets, std::int16_t* pWidth) {
  NimbusQState& s = NimbusQ();
  RecordWords w{s.hCharBuffer.data(), LoadRecord(h, pos, s.hCharBuffer)};
  // Word 0 is the advance width in thousandths of an em. Multiplying by 0.512 and cutting the
  // fraction gives 512ths: 600 becomes 307.2 and then 307.
  if (!w.Has(1)) return TOO_COMPLEX;
  *pWidth = std::int16_t(std::trunc(double(std::int16_t(GetLE16(w.p))) * 0.512));
  if (!SkipTables(w)) return TOO_COMPLEX;
  // The current position, carried from command to command: absolute commands replace it and
  // relative ones add to it.
  long x = 0, y = 0;
  int n = 0;
  auto put = [&](long px, long py, std::uint8_t flag) {
    // Points beyond the guard are counted but not written, and the test at the end of the loop
    // then rejects the character. The worst case is 298 points followed by an accented command: n
    // reaches 302, while the last index written is 300.
    if (n < NQ_MAX_POINTS + 3) PutPentet(pentets, std::size_t(n), {Clamp16(px), Clamp16(py), flag});
    ++n;
  };
  // A short step packs two signed bytes into a word, x in the high one and y in the low one:
  // 0x05FE means x + 5, y - 2.
  auto hi = [](int word) { return long(std::int8_t(std::uint16_t(word) >> 8)); };
  auto lo = [](int word) { return long(std::int8_t(std::uint16_t(word) & 0xFF)); };
  while (w.Has(1)) {
    int cmd = w.Next();
    switch (cmd) {
      case NQ_END:
        // The count goes into the buffer here alone, so after a failure the buffer is unfinished
        // and the caller must drop it.
        SetPentetCount(pentets, std::uint16_t(n));
        return n;
      case NQ_MOVE:
      case NQ_LINE:
        if (!w.Has(2)) return TOO_COMPLEX;
        x = w.Next(), y = w.Next();
        put(x, y, cmd == NQ_MOVE ? PF_MOVETO : PF_LINETO);
        break;
      case NQ_CURVE:
        if (!w.Has(6)) return TOO_COMPLEX;
        for (int k = 0; k < 3; ++k) {
          x = w.Next(), y = w.Next();
          put(x, y, k < 2 ? PF_CONTROL : PF_CURVEEND);
        }
        break;
      case NQ_VLINE:
      case NQ_HLINE:
        if (!w.Has(1)) return TOO_COMPLEX;
        (cmd == NQ_VLINE ? y : x) += w.Next();
        put(x, y, PF_LINETO);
        break;
      case NQ_SHORTLINE: {
        if (!w.Has(1)) return TOO_COMPLEX;
        int d = w.Next();
        x += hi(d), y += lo(d);
        put(x, y, PF_LINETO);
        break;
      }
      case NQ_SHORTCURVE:
        if (!w.Has(3)) return TOO_COMPLEX;
        // Steps run from point to point, not from the start of the curve. From (100, 100) the
        // words 0x0A00, 0x0A0A, 0x000A give (110, 100), (120, 110) and (120, 120).
        for (int k = 0; k < 3; ++k) {
          int d = w.Next();
          x += hi(d), y += lo(d);
          put(x, y, k < 2 ? PF_CONTROL : PF_CURVEEND);
        }
        break;
      case NQ_ACCENTED: {
        if (!w.Has(4)) return TOO_COMPLEX;
        // Initializers run left to right, so the words are taken in file order: first part, x and
        // y offset, second part.
        int b = w.Next(), dx = w.Next(), dy = w.Next(), a = w.Next();
        int nb = CheckIndirect(h, b), na = CheckIndirect(h, a);
        // The limit covers the points of both parts together, although just four pentets are
        // stored for the references.
        if (nb < 0 || na < 0 || nb + na > NQ_MAX_POINTS) return TOO_COMPLEX;
        std::uint16_t kb = TranslateKey(b), ka = TranslateKey(a);
        // A move before each reference gives the place of that part: the first at the origin, the
        // second at its offset. The key travels in the x field of the reference pentet.
        put(0, 0, PF_MOVETO);
        put(kb, 0, PF_REFERENCE);
        put(dx, dy, PF_MOVETO);
        put(ka, 0, PF_REFERENCE);
        break;
      }
      default:
        break;  // the command word alone is passed over
    }
    if (n > NQ_MAX_POINTS) return TOO_COMPLEX;
  }
  return TOO_COMPLEX;
}

// Drops what a conversion loaded but leaves the search and the list text alone. With hCharBuffer
// gone, ParseNQFont returns 0 until the next PrepNQFont.
void FreeAll() {
  NimbusQ().image.Clear();
  NimbusQ().indexOfNumber.clear();
  NimbusQ().indirect.clear();
  NimbusQ().hCharIDBuffer.Free();
  NimbusQ().hCharOffsetArray.Free();
  NimbusQ().hCharBuffer.Free();
}

}  // namespace

std::uint16_t TranslateKey(int number) {
  // Two runs are plain shifts: 101 to 126 become 65 to 90, and 301 to 326 become 97 to 122. The
  // bounds of the table ranges below match the array sizes, so a range and its table must change
  // together.
  if (number >= 101 && number <= 126) return std::uint16_t(number - 36);
  if (number >= 301 && number <= 326) return std::uint16_t(number - 204);
  if (number >= 201 && number <= 261) return Matrix1[number - 201];
  if (number >= 327 && number <= 338) return Matrix2[number - 327];
  if (number >= 401 && number <= 461) return Matrix3[number - 401];
  if (number >= 501 && number <= 516) return Matrix4[number - 501];
  if (number >= 601 && number <= 666) return Matrix5[number - 601];
  if (number >= 750 && number <= 759) return Matrix6[number - 750];
  switch (number) {
    case 127:
      return 198;
    case 128:
      return 215;
    case 129:
      return 216;
    case 575:
      return 185;
    case 576:
      return 178;
    case 577:
      return 179;
    case 698:
      return 37;
    case 699:
      return 146;
    case 700:
      return 92;
    case 711:
      return 184;
    case 795:
      return 169;
    case 796:
      return 175;
    case 1016:
      return 142;
    case 1108:
      return 127;
    case 1111:
      return 60;
    case 1112:
      return 62;
    case 1117:
      return 173;
    case 1151:
      return 94;
    case 1152:
      return 124;
    case 1153:
      return 149;
    case 1154:
      return 95;
    case 2312:
      return 181;
    // A number word of 0xFFFF gets here, as ParseNQFont passes the word on as signed.
    case -1:
      return 32;
    default:
      return 0;
  }
}

const char* GetNQFont(int first) {
  NimbusQState& s = NimbusQ();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  if (first && c.nNumAvailFonts >= MAX_AVAIL_FONTS) {
    // Probing a copy leaves the real search in front of the same file. The text returned is still
    // that of the last font listed; the page and its count don't change.
    plat::dosfs::DirSearch probe = s.search;
    return NextFont(probe, false, &fd, nullptr) ? s.szListText : nullptr;
  }
  if (first) c.nNumAvailFonts = 0;
  std::uint8_t head[NQ_HEADER_SIZE] = {};
  if (!NextFont(s.search, first != 0, &fd, head)) return nullptr;
  // The count is the index of the slot filled below, so it must be in range before any copy.
  if (c.nNumAvailFonts < 0 || c.nNumAvailFonts >= MAX_AVAIL_FONTS) return nullptr;
  int i = c.nNumAvailFonts;
  char shortName[SHORTFACE_LEN] = {};
  char faceName[FACENAME_LEN] = {};
  HeaderText(head, NQ_SHORTNAME, 80, shortName, 24);
  HeaderText(head, NQ_FONTNAME, 80, faceName, FACENAME_LEN - 1);
  SpacesToUnderscores(shortName);
  SpacesToUnderscores(faceName);
  std::strncpy(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  c.szFontFiles[i][FONTFILE_LEN - 1] = '\0';
  std::memcpy(c.szShortFaceNames[i], shortName, SHORTFACE_LEN);
  std::memcpy(c.szFaceNames[i], faceName, FACENAME_LEN);
  // The result points into the state, so it outlives the call but changes with the next font
  // listed.
  std::memcpy(s.szListText, faceName, FACENAME_LEN);
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeNQName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  ConvertState& c = Conv();
  std::uint8_t head[NQ_HEADER_SIZE] = {};
  ReadHeader(source, head);
  char weight[NQ_WEIGHT_SIZE + 1] = {};
  // The array is one byte longer than the field, which leaves room for the terminator strstr
  // needs.
  std::memcpy(weight, head + NQ_WEIGHT, NQ_WEIGHT_SIZE);
  // The weight may fill its field: every byte is searched, NULs as blanks.
  for (char& ch : weight)
    if (ch == '\0') ch = ' ';
  weight[NQ_WEIGHT_SIZE] = '\0';
  std::uint16_t style = STYLE_NORMAL;
  // The comparison is case-sensitive, so just lowercase words in the field count as bold.
  if (std::strstr(weight, "bold") || std::strstr(weight, "heavy") || std::strstr(weight, "black"))
    style = STYLE_BOLD;
  // The angle is an 8-byte little-endian double, put together from two words so that neither
  // alignment nor host byte order matters. A nonzero angle of either sign means italic, which
  // multiplies the style code by 4.
  std::uint64_t bits = std::uint64_t(GetLE32(head + NQ_ITALIC_ANGLE)) |
                       (std::uint64_t(GetLE32(head + NQ_ITALIC_ANGLE + 4)) << 32);
  if (std::bit_cast<double>(bits) != 0.0) style = std::uint16_t(style * 4);
  *pStyle = style;
  // The name stays empty when no font is selected. Otherwise it is the file name up to its first
  // dot, and name must hold FONTFILE_LEN bytes.
  name[0] = '\0';
  if (c.iFontSelected >= 0 && c.iFontSelected < MAX_AVAIL_FONTS) {
    std::strncpy(name, c.szFontFiles[c.iFontSelected], FONTFILE_LEN - 1);
    name[FONTFILE_LEN - 1] = '\0';
    if (char* dot = std::strchr(name, '.')) *dot = '\0';
  }
  return 1;
}

int PrepNQFont(plat::HFILE source, std::uint16_t* pEmSize) {
  NimbusQState& s = NimbusQ();
  FreeAll();
  // The reset must come before the header is read, since it clears NQHeader along with the rest.
  s.Reset();
  if (!ReadHeader(source, s.NQHeader)) return 0;
  s.nChars = GetLE16(s.NQHeader + NQ_COUNT);
  const std::size_t n = s.nChars;
  s.hCharIDBuffer = plat::Block::Alloc(2 * n);
  s.hCharOffsetArray = plat::Block::Alloc(4 * n);
  s.hCharBuffer = plat::Block::Alloc(NQ_RECORD_SIZE);
  if (!s.hCharIDBuffer || !s.hCharOffsetArray || !s.hCharBuffer) {
    FreeAll();
    return 0;
  }
  // Tables cut short by the end of the file leave their missing entries 0:
  // number 0 has no key.
  if (plat::FileSeek(source, NQ_HEADER_SIZE, 0) == NQ_HEADER_SIZE)
    plat::FileRead(source, s.hCharIDBuffer.data(), long(2 * n));
  // The position table directly follows the number table. With 100 characters, the numbers start
  // at byte 590 and the positions at 590 + 200 = 790.
  long at = NQ_HEADER_SIZE + long(2 * n);
  if (plat::FileSeek(source, at, 0) == at) plat::FileRead(source, s.hCharOffsetArray.data(), long(4 * n));
  // Going backwards lets the lowest index overwrite later ones, so a number listed twice resolves
  // to its first entry.
  for (int i = int(n); i-- > 0;) s.indexOfNumber[CharID(i)] = i;
  // LoadRecord takes outlines from this image and not from the handle, so it must be loaded before
  // the first ParseNQFont call.
  s.image.Load(source);
  s.indirect.assign(n, kUnchecked);
  *pEmSize = 512;
  // The ascender is scaled like the widths: 750 thousandths become 384.
  Qgl().fHead.set_i16(
      QGLHEADER::kAscender,
      std::int16_t(std::trunc(double(std::int16_t(GetLE16(s.NQHeader + NQ_ASCENDER))) * 0.512)));
  HeaderText(s.NQHeader, NQ_COPYRIGHT, NQ_FONTNAME - NQ_COPYRIGHT, Conv().szCopyrightNotice, 59);
  s.nNumChar = 0;
  return 1;
}

// Delivers one character per call and returns 0 when none is left. Numbers without a key are
// skipped silently, too complex characters with a message.
int ParseNQFont(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  NimbusQState& s = NimbusQ();
  if (!s.hCharBuffer) return 0;
  while (s.nNumChar < s.nChars) {
    // Advancing before any test means that a skipped or failed character isn't met again on the
    // next pass.
    const int i = s.nNumChar++;
    std::uint16_t key = TranslateKey(std::int16_t(CharID(i)));
    if (key == 0) continue;
    plat::Block pentets = plat::Block::Alloc(PENTET_BUFFER_SIZE);
    if (!pentets) return 0;
    std::int16_t width = 0;
    int n = ReadCharPath(source, CharPos(i), pentets, &width);
    if (n < 0) {
      pentets.Free();
      SetProblemArg(key);
      WeHaveProblem(MSG_TOO_COMPLEX);
      continue;
    }
    // Two bytes for the count and PENTET_SIZE for each point, but at least 10, which an empty
    // outline would not reach.
    std::size_t size = std::size_t(n) * PENTET_SIZE + 2;
    pentets.Resize(size < 10 ? 10 : size);
    // The outline is still in thousandths here, hence NQ_UNITS; the scaling to 512 has to follow.
    // The width was already scaled in ReadCharPath.
    if (Report().bCompressEnabled) CompressPents(&pentets, NQ_UNITS);
    ScalePents(&pentets, NQ_UNITS, 512, 0.0f, 1.0f);
    *phOutline = std::move(pentets);
    *pWidth = width;
    *pKey = key;
    return 1;
  }
  return 0;
}

void CloseNQFont(plat::HFILE /*source*/) { FreeAll(); }

void KernNQFont(plat::HFILE /*source*/, FFOFFSETENTRY* /*entries*/, std::uint16_t /*firstKey*/) {}
