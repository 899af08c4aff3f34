// The DigiFont reader: header and character table, the byte-coded outline
// records with their tension curves, and the per-character kern lists.
#include "converter/readers/digifont.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/compress.h"
#include "converter/readers/file_image.h"
#include "converter/readers/lister.h"
#include "platform/dosfs/dosfs.h"
#include "platform/ui/ui.h"

namespace {

// Reads .dfi fonts and delivers outlines, widths and kern pairs in 512 units per em. GetDgiFont
// lists the files and MakeDgiName derives a name and style from the header. For a conversion
// PrepDgi loads the header, character table and file image into the shared state, then each
// ParseDgi call decodes, reduces and scales the next usable character. KernDgi has to come after
// that, since it uses the table and the units left by the last character, and it frees the table
// and image when done.
constexpr int PROBLEM_COMPONENT = 2;
constexpr int MSG_NO_KERNING = 42;
constexpr int RECORD_EXTRA = 11;  // a record of n is n + 11 bytes long
// Byte offsets within a record: the units per em at 8, the command stream from 10 on.
constexpr int RECORD_UNITS = 8;
constexpr int RECORD_COMMANDS = 10;

// Codes 161..193 (index code - 160; entry 0 unused).
const std::uint8_t DgiToQglHi[34] = {0,   248, 216, 133, 134, 167, 140, 141, 173, 161, 191, 148,
                                     130, 176, 128, 180, 143, 0,   0,   168, 129, 171, 163, 187,
                                     184, 139, 183, 223, 230, 247, 198, 215, 162, 131};

// The conversion state shared by the reader functions. Table, header and units must survive from
// PrepDgi through the ParseDgi calls to KernDgi.
struct DigiFontState {
  std::uint8_t DgiFontHeader[DGI_HEADER_SIZE] = {};
  plat::Block lpCharTable;
  int nEntries = 0;
  // Advanced before an entry is examined, so skipped entries are not visited again by the next
  // ParseDgi call.
  int iNextEntry = 0;
  unsigned nCode = 0;
  std::uint16_t nKey = 0;
  std::uint16_t wUnits = 0;  // of the last character read: the kern step scales with it
  FileImage image;           // the .dfi file
  plat::dosfs::DirSearch search;
  // GetDgiFont returns a pointer to this buffer, so its text lasts only until the next listed font
  // overwrites it.
  char szListText[FACENAME_LEN] = {};
  // A conversion's state made new; the font list's search goes on, for
  // "Convert All!" lists its next page after converting this one.
  void Reset() {
    plat::dosfs::DirSearch keep = std::move(search);
    *this = DigiFontState();
    search = std::move(keep);
  }
};

// Made on first use: a run that never needs it writes none of its pages.
DigiFontState& DigiFont() {
  static DigiFontState state;
  return state;
}

std::int16_t Clamp16(long v) { return std::int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

bool ReadHeader(plat::HFILE h, std::uint8_t* head) {
  // Cleared first, so a file that is too short leaves zeros instead of old bytes for callers that
  // go on without checking the result.
  std::memset(head, 0, DGI_HEADER_SIZE);
  if (plat::FileSeek(h, 0, 0) != 0) return false;
  return plat::FileRead(h, head, DGI_HEADER_SIZE) == DGI_HEADER_SIZE;
}

std::string FaceName(const std::uint8_t* head) {
  const char* p = reinterpret_cast<const char*>(head + DGI_FACENAME);
  // The length is bounded by the next header field, because a name filling its field has no
  // terminator.
  return std::string(p, strnlen(p, DGI_BLANK - DGI_FACENAME));
}

std::int32_t Int32(const std::uint8_t* p) { return std::int32_t(GetLE32(p)); }

const std::uint8_t* Entry(int i) { return DigiFont().lpCharTable.data() + std::size_t(i) * DGI_ENTRY_SIZE; }

// A value in the character's own units in 512 units.
std::int16_t To512(long v, std::uint16_t units) {
  // Rounds to the nearest unit, halves upwards: 250 at 1000 units per em gives 128. units must not
  // be 0, which both callers check beforehand. The bound of 40000 keeps the cast to long in range,
  // and Clamp16 then saturates to 16 bits.
  double r = std::floor(double(v) / units * 512.0 + 0.5);
  return Clamp16(r > 40000 ? 40000 : r < -40000 ? -40000 : long(r));
}

// The command stream of one record turned into pentets.
class Decoder {
 public:
  Decoder(const std::uint8_t* p, const std::uint8_t* end, plat::Block& out) : p_(p), end_(end), out_(out) {}

  // Handles one command byte per turn and returns the number of pentets written. The fixed command
  // bytes are tested first, and whatever remains is taken as a run. A truncated operand or a full
  // buffer ends decoding, and the pentets written so far are kept.
  int Run() {
    int mode = 0;
    while (p_ < end_) {
      const std::uint8_t b = *p_++;
      if (b == DGI_END) break;
      if (b == DGI_MOVE) {
        long dx, dy;
        if (!Number(&dx) || !Number(&dy) || !Room(1)) break;
        x_ += dx, y_ += dy;
        // The stream's y runs opposite to the pentets', so y_ stays in stream direction and is
        // negated on every output.
        Put(x_, -y_, PF_MOVETO);
      } else if (b == DGI_COMPONENT) {
        long cx, cy, code;
        if (!Number(&cx) || !Number(&cy) || !Number(&code) || !Room(2)) break;
        // The component's position is absolute and leaves the pen x_, y_ alone, so the next delta
        // still counts from the last drawn point. Position and reference take two pentets, hence
        // the room test for both.
        Put(cx, -cy, PF_MOVETO);
        PutPentet(out_, std::size_t(n_++), {Clamp16(code), 0, PF_REFERENCE});
        SetProblemArg(PROBLEM_COMPONENT);
        WeHaveProblem(PROBLEM_COMPONENT);
      } else if (b == DGI_MODE) {
        if (p_ >= end_) break;
        // Stays in force for all following runs until the next mode command.
        mode = *p_++;
      } else if (!RunOf(b, mode)) {
        break;
      }
    }
    return n_;
  }

 private:
  // A number of the stream: GetDgiNumber, or a single signed byte.
  bool Number(long* v) {
    // A used count of 0 is the only sign of missing bytes, as the value 0 is also a valid number.
    int used = 0;
    *v = GetDgiNumber(p_, end_, &used);
    p_ += used;
    return used > 0;
  }
  bool Byte(long* v) {
    if (p_ >= end_) return false;
    *v = std::int8_t(*p_++);
    return true;
  }
  bool Delta(bool numbers, long* dx, long* dy) {
    return numbers ? Number(dx) && Number(dy) : Byte(dx) && Byte(dy);
  }
  bool Room(int k) const { return n_ + k <= DGI_MAX_PENTETS; }
  void Put(long x, long y, std::uint8_t flag) {
    PutPentet(out_, std::size_t(n_++), {Clamp16(x), Clamp16(y), flag});
  }

  // A run of lines or curves; false when the record ends inside it, or the
  // buffer is full (the rest of the record is then not read).
  bool RunOf(std::uint8_t b, int mode) {
    // The command byte carries the repeat count and two flags: whether deltas are stream numbers
    // or single bytes, and whether the elements are curves. A count of 0 draws nothing and
    // decoding goes on.
    const int count = b & DGI_RUN_COUNT;
    const bool numbers = b & DGI_RUN_NUMBERS, curves = b & DGI_RUN_CURVES;
    for (int k = 0; k < count; ++k) {
      // Tested before every element, as one curve adds three pentets at once.
      if (n_ >= DGI_RUN_LIMIT) return false;
      long dx, dy;
      if (!curves) {
        if (!Delta(numbers, &dx, &dy)) return false;
        x_ += dx, y_ += dy;
        Put(x_, -y_, PF_LINETO);
      } else if (mode != 0) {
        // A nonzero mode spells cubics out: three deltas, each relative to the point before it,
        // controls included.
        for (int j = 0; j < 3; ++j) {
          if (!Delta(numbers, &dx, &dy)) return false;
          x_ += dx, y_ += dy;
          Put(x_, -y_, j < 2 ? PF_CONTROL : PF_CURVEEND);
        }
      } else {
        // Mode 0 gives only the end point and a tension, which is a signed byte even when the
        // deltas are numbers.
        long t;
        if (!Delta(numbers, &dx, &dy) || !Byte(&t)) return false;
        x_ += dx, y_ += dy;
        if (t == 0) {
          Put(x_, -y_, PF_LINETO);
          continue;
        }
        // The curve is built in output coordinates, so its start is read back from the last
        // pentet, already negated and clamped. With nothing written yet it starts at the origin.
        PENTET s = n_ > 0 ? GetPentet(out_, std::size_t(n_ - 1)) : PENTET{};
        const long ex = Clamp16(x_), ey = Clamp16(-y_);
        const long dX = ex - s.x, dY = ey - s.y;
        // Places the controls at the thirds of the chord and shifts both at right angles to it by
        // t/256 of a third of its length. For a chord of (300, 0) and t = 64 the shift is (0, 25),
        // so the controls are (100, 25) and (200, 25) from the start; a negative t bends the other
        // way.
        const long e = (-dY * t / 3) / 256, f = (dX * t / 3) / 256;
        Put(s.x + dX / 3 + e, s.y + dY / 3 + f, PF_CONTROL);
        Put(ex + (-dX) / 3 + e, ey + (-dY) / 3 + f, PF_CONTROL);
        Put(ex, ey, PF_CURVEEND);
      }
    }
    return true;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  plat::Block& out_;
  int n_ = 0;
  // Current point in stream coordinates, kept unclamped so that saturating one output value does
  // not shift later ones.
  long x_ = 0, y_ = 0;
};

// Decodes the outline record at pos; its units per em in *pUnits.
plat::Block ReadDgiChar(plat::HFILE /*source*/, long pos, std::uint16_t* pUnits) {
  // Allocated at full size up front, since the decoder never grows it. An empty block is returned
  // only when this fails; an unreadable record is reported through units of 0 instead.
  plat::Block out = plat::Block::Alloc(2 + DGI_MAX_PENTETS * PENTET_SIZE);
  if (!out) return out;
  std::uint8_t lenBytes[2] = {};
  if (pos < 0 || DigiFont().image.ReadAt(pos, lenBytes, 2) != 2) {
    *pUnits = 0;
    return out;
  }
  const std::size_t size = std::size_t(GetLE16(lenBytes)) + RECORD_EXTRA;
  std::vector<std::uint8_t> record(size, 0);
  long got = DigiFont().image.ReadAt(pos, record.data(), long(size));
  // A record cut short by the end of the file ends where its bytes end.
  const std::size_t have = std::size_t(got);
  *pUnits = have >= RECORD_COMMANDS ? GetLE16(record.data() + RECORD_UNITS) : 0;
  int n = 0;
  // The decoder gets the bytes really read, not the length the record claims.
  if (have > RECORD_COMMANDS) {
    Decoder d(record.data() + RECORD_COMMANDS, record.data() + have, out);
    n = d.Run();
  }
  SetPentetCount(out, std::uint16_t(n));
  std::size_t bytes = std::size_t(n) * PENTET_SIZE + 2;
  out.Resize(bytes < 10 ? 10 : bytes);
  return out;
}

bool ContainsAny(const std::string& s, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (s.find(w) != std::string::npos) return true;
  return false;
}

}  // namespace

// Returns 0 for a code without a key, which callers take as a reason to skip it. Code 161 gives
// table entry 1, key 248; code 177 gives entry 17, which is 0.
std::uint16_t GetOurKey(unsigned code) {
  if (code < 128) return std::uint16_t(code);
  if (code >= 161 && code <= 193) return DgiToQglHi[code - 160];
  return 0;
}

int GetDgiNumber(const std::uint8_t* p, const std::uint8_t* end, int* used) {
  *used = 0;
  if (p >= end) return 0;
  const std::uint8_t b = p[0];
  if (!(b & 0x80)) {
    *used = 1;
    // One byte holds -64 to 63: 0x3F is 63, 0x40 is -64 and 0x7F is -1.
    return b < 64 ? b : b - 128;
  }
  if (p + 1 >= end) return 0;
  *used = 2;
  const int v = ((b & 0x7F) << 8) | p[1];
  // Two bytes hold 15 bits, high part first, from -16384 to 16383: 0x81 0x00 is 256 and 0xFF 0xFF
  // is -1.
  return v < 0x4000 ? v : v - 0x8000;
}

const char* GetDgiFont(int first) {
  DigiFontState& s = DigiFont();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  switch (NextListedFile(s.search, first, "*.dfi", &fd)) {
    case ListedStep::PageFull:
      // A full page returns the previous text and adds nothing; only the end of the search returns
      // null.
      return s.szListText;
    case ListedStep::End:
      return nullptr;
    case ListedStep::Next:
      break;
  }
  int i = c.nNumAvailFonts;
  // Zeroed so that a file that cannot be opened is still listed, with an empty name.
  std::uint8_t head[DGI_HEADER_SIZE] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    ReadHeader(h, head);
    plat::FileClose(h);
  }
  std::string face = FaceName(head);
  std::snprintf(c.szFaceNames[i], FACENAME_LEN, "%.39s", face.c_str());
  std::snprintf(c.szShortFaceNames[i], SHORTFACE_LEN, "%.29s", face.c_str());
  std::snprintf(c.szFontFiles[i], FONTFILE_LEN, "%.13s", fd.name.c_str());
  std::snprintf(s.szListText, sizeof s.szListText, "%.39s", face.c_str());
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeDgiName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  std::uint8_t head[DGI_HEADER_SIZE];
  ReadHeader(source, head);
  // The typeface number as four hex digits, so 0x12AB becomes "X12ab"; with its terminator that
  // takes 6 of the 8 bytes.
  std::snprintf(name, 8, "X%04x", unsigned(GetLE16(head + DGI_TYPEFACE)));
  const std::string face = FaceName(head);
  std::uint16_t style = STYLE_NORMAL;
  // The search is case-sensitive and finds parts of words; the blank in " Fat" demands a preceding
  // space. Weight must be settled first, because the slant test multiplies the style chosen here.
  if (ContainsAny(face, {"Bold", "Heavy", "Demi", "Open", " Fat", "Outline", "Black"})) style = STYLE_BOLD;
  if (ContainsAny(face, {"Italic", "Oblique", "Inclined", "Script"})) style = std::uint16_t(style * 4);
  *pStyle = style;
  return 1;
}

int PrepDgi(plat::HFILE source, std::uint16_t* pEmSize) {
  DigiFontState& s = DigiFont();
  s.lpCharTable.Free();
  s.image.Clear();
  s.Reset();
  if (!ReadHeader(source, s.DgiFontHeader)) return 0;
  if (GetLE16(s.DgiFontHeader) != DGI_MARK || s.DgiFontHeader[DGI_BLANK] != 0x20) return 0;
  const int count = GetLE16(s.DgiFontHeader + DGI_COUNT);
  if (count > DGI_MAX_ENTRIES) return 0;
  // The extra byte keeps the request above zero for a font with no entries.
  s.lpCharTable = plat::Block::Alloc(std::size_t(count) * DGI_ENTRY_SIZE + 1);
  if (!s.lpCharTable) return 0;
  // A table cut short by the end of the file leaves its last entries unused.
  if (plat::FileSeek(source, DGI_HEADER_SIZE, 0) == DGI_HEADER_SIZE)
    plat::FileRead(source, s.lpCharTable.data(), long(count) * DGI_ENTRY_SIZE);
  s.nEntries = count;
  s.iNextEntry = 0;
  s.image.Load(source);
  // The highest key GetOurKey can return, that of code 161.
  Keys().nLastChar = 248;
  *pEmSize = 512;
  return 1;
}

int ParseDgi(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  DigiFontState& s = DigiFont();
  plat::ui::PumpMessages();
  while (s.iNextEntry < s.nEntries && s.lpCharTable) {
    const std::uint8_t* e = Entry(s.iNextEntry++);
    const unsigned code = GetLE16(e);
    const std::uint16_t key = GetOurKey(code);
    if (code == 0 || key == 0) continue;
    // The entry's outline offset counts from a base given in the header; widened to long before
    // adding.
    const long pos = long(Int32(e + 8)) + long(Int32(s.DgiFontHeader + DGI_OUTLINE_BASE));
    std::uint16_t units = 0;
    plat::Block outline = ReadDgiChar(source, pos, &units);
    if (!outline) return 0;
    // Without units per em nothing of the character can be scaled.
    if (units == 0) continue;
    s.wUnits = units;
    // Reduction comes before scaling, because its tolerance is computed for the character's own
    // units per em.
    CompressPents(&outline, units);
    ScalePents(&outline, units, 512, 0.0f, 1.0f);
    s.nCode = code;
    s.nKey = key;
    *phOutline = std::move(outline);
    *pWidth = To512(long(GetLE16(e + 2)), units);
    *pKey = key;
    return 1;
  }
  return 0;
}

// Frees nothing, as KernDgi needs the character table and releases it itself; PrepDgi also clears
// leftovers of an earlier font.
void CloseDgi(plat::HFILE /*source*/) {}

void KernDgi(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  DigiFontState& s = DigiFont();
  const std::uint8_t* head = s.DgiFontHeader;
  const long charSize = Int32(head + DGI_CHARDATA_SIZE), kernSize = Int32(head + DGI_KERNDATA_SIZE);
  bool kerning = false;
  // Both block sizes come from the file and are bounded before anything is allocated. If no
  // character was decoded, wUnits is 0 and kerning is passed over.
  if (s.lpCharTable && charSize >= 0 && kernSize >= 0 && charSize <= DGI_MAX_KERN_BLOCK &&
      kernSize <= DGI_MAX_KERN_BLOCK && s.wUnits != 0) {
    plat::Block charData = plat::Block::Alloc(std::size_t(charSize) + 1);
    plat::Block kernData = plat::Block::Alloc(std::size_t(kernSize) + 1);
    auto load = [&](plat::Block& b, long at, long size) {
      if (at >= 0 && plat::FileSeek(source, at, 0) == at) plat::FileRead(source, b.data(), size);
    };
    if (charData && kernData) {
      load(charData, Int32(head + DGI_CHARDATA), charSize);
      load(kernData, Int32(head + DGI_KERNDATA), kernSize);
      for (int i = 0; i < s.nEntries; ++i) {
        const std::uint8_t* e = Entry(i);
        const long rec = Int32(e + 4);
        // Offset 0 means no character data. The 12 bytes cover the four-byte list offset read at
        // rec + 8.
        if (rec <= 0 || rec + 12 > charSize) continue;
        const long list = Int32(charData.data() + rec + 8);
        if (list <= 0 || list + 4 > kernSize || kernData.data()[list] == 0) continue;
        // Set as soon as a list exists, so the message below stays away even if none of its pairs
        // can be mapped.
        kerning = true;
        plat::Block pairs = plat::Block::Alloc(DGI_KERN_RECORDS * QGL_KERNPAIR_SIZE);
        if (!pairs) continue;
        std::size_t n = 0;
        for (long p = list; p + 4 <= kernSize; p += 4) {
          const std::uint16_t right = GetLE16(kernData.data() + p);
          // Each record is a right-hand code and a signed amount; code 0 closes the list.
          if (right == 0) break;
          const std::uint16_t rk = GetOurKey(right);
          if (!rk) continue;
          // A list longer than the block goes on in a larger one.
          if ((n + 2) * QGL_KERNPAIR_SIZE > pairs.size() && !pairs.Resize(pairs.size() * 2)) break;
          PutKernPair(pairs, n++, {rk, To512(std::int16_t(GetLE16(kernData.data() + p + 2)), s.wUnits)});
        }
        // The size test in the loop counts one pair beyond the current one, so this closing zero
        // pair fits even when growing the block failed.
        PutKernPair(pairs, n, {0, 0});
        if (!pairs.Resize((n + 1) * QGL_KERNPAIR_SIZE)) continue;
        const std::uint16_t lk = GetOurKey(GetLE16(e));
        // A left key outside the output table has no slot, and its pairs are dropped.
        if (!lk || lk < firstKey || lk - firstKey >= QGL_NUM_ENTRIES) continue;
        // If two entries map to the same key, the later list replaces the earlier one.
        entries[lk - firstKey].hKern = std::move(pairs);
      }
    }
  }
  s.lpCharTable.Free();
  s.image.Clear();
  // When all fonts are converted in one go, the message is held back.
  if (!kerning && !Report().fConvertAll) WeHaveProblem(MSG_NO_KERNING);
}
