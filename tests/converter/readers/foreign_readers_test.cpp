// The Bitstream, NimbusQ, DigiFont and substitution readers on small
// hand-made files: the byte examples and edge cases of each format, and
// damaged files (wrong signatures, counts over the limits, offsets past the
// end, missing companion files). None may crash or hang; where the outcome
// is defined it is checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/bitstream.h"
#include "converter/readers/digifont.h"
#include "converter/readers/file_image.h"
#include "converter/readers/nimbusq.h"
#include "converter/readers/subst.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

// What a reader hands over in one ParseForChar call, copied out so that a test can look at it
// after the reader has moved on. An empty block gives bytes 0 and no points, the state of a
// character for which a width alone is known. For the substitution reader points stays empty,
// because its blocks are not pentets; raw and bytes are then what there is to check.
struct Delivered {
  std::uint16_t key = 0;
  std::int16_t width = 0;
  std::vector<PENTET> points;
  std::size_t bytes = 0;  // of the block handed over
  std::string raw;        // its bytes
};

// The outcome of one whole conversion run. When prep is 0 the run ended there, so em holds
// whatever PrepParse left, chars is empty and the kern entries are untouched. chars keeps the
// order of delivery, which some tests check.
struct ReadResult {
  int prep = 0;
  std::uint16_t em = 0;
  std::vector<Delivered> chars;
  // One entry for each key slot of a QGL file, the first standing for key 32. The array has its
  // full size before the kern stage starts, because the reader receives a bare pointer to it and
  // fills entries by index.
  std::vector<FFOFFSETENTRY> entries = std::vector<FFOFFSETENTRY>(QGL_NUM_ENTRIES);
  // Returns the first character delivered under the key, or null when there was none. The pointer
  // goes into chars, so it holds only as long as this result is alive and unchanged.
  const Delivered* Key(std::uint16_t k) const {
    for (const Delivered& d : chars)
      if (d.key == k) return &d;
    return nullptr;
  }
  // Collects the stored pairs of one left key. The index is key - 32, so left must be at least 32:
  // 'A' (65) is entry 33. A block can have more room than pairs, so a right key of 0 ends the list
  // early; without a block the result is empty.
  std::vector<QGLKERNPAIR> Kerns(std::uint16_t left) const {
    std::vector<QGLKERNPAIR> v;
    const plat::Block& b = entries[left - 32].hKern;
    for (std::size_t i = 0; b && i < b.size() / QGL_KERNPAIR_SIZE; ++i) {
      QGLKERNPAIR p = GetKernPair(b, i);
      if (p.wRightKey == 0) break;
      v.push_back(p);
    }
    return v;
  }
};

// A reader's part of a conversion, as the driver calls it.
ReadResult RunReader(const ReaderRow& r, plat::HFILE h, bool tris = false) {
  ReadResult run;
  run.prep = r.PrepParse(h, &run.em);
  // A reader that refuses the file is not asked for characters, closed or asked for kerns, so a
  // failing PrepParse has to leave nothing that needs those calls.
  if (!run.prep) return run;
  // The bound keeps a reader that goes on delivering over a damaged file from hanging the test;
  // the normal way out is ParseForChar returning 0. Block, width and key are fresh in each round,
  // so nothing carries over from the character before.
  for (int guard = 0; guard < 2000; ++guard) {
    plat::Block b;
    Delivered d;
    if (!r.ParseForChar(h, &b, &d.width, &d.key)) break;
    d.bytes = b.size();
    if (b) d.raw.assign(reinterpret_cast<const char*>(b.data()), b.size());
    // Pentets are decoded only for readers that deliver them. The substitution reader's blocks are
    // runs of three-byte tris copied from a QGL file, which would decode to meaningless points.
    if (!tris)
      for (std::size_t i = 0; b && i < PentetCount(b); ++i) d.points.push_back(GetPentet(b, i));
    run.chars.push_back(d);
  }
  r.CloseParse(h);
  // Kerning is read after the characters and after CloseParse, so what it needs from the character
  // stage must outlive the close. The DigiFont kerning test depends on this order: its amounts are
  // scaled by the units of the last character read. The 32 is the key of entry 0.
  r.ParseForKerns(h, run.entries.data(), 32);
  return run;
}

// Compares all three parts of a pentet at once. For a PF_REFERENCE pentet x and y are no
// coordinates but the low and high byte of the key referred to.
bool Is(const PENTET& p, int x, int y, std::uint8_t flag) { return p.x == x && p.y == y && p.flag == flag; }

// ---- byte builders -----------------------------------------------------------

struct Bytes {
  std::string b;
  Bytes& u8(int v) {
    b += char(v & 0xFF);
    return *this;
  }
  Bytes& le16(int v) { return u8(v).u8(v >> 8); }
  Bytes& le32(long v) { return le16(int(v & 0xFFFF)).le16(int((v >> 16) & 0xFFFF)); }
  Bytes& be16(int v) { return u8(v >> 8).u8(v); }
  Bytes& be32(long v) { return be16(int((v >> 16) & 0xFFFF)).be16(int(v & 0xFFFF)); }
  // Takes a file position, not a number of bytes to add: pad(280) makes the next append land at
  // offset 280. It is a resize, so a position before the current end would cut off what was
  // already written; chains must therefore name growing offsets.
  Bytes& pad(std::size_t to) {
    b.resize(to, '\0');
    return *this;
  }
  Bytes& text(const std::string& t) {
    b += t;
    return *this;
  }
};

// "Convert All!" converts a page of the list, then lists the next one. With
// MAX_AVAIL_FONTS + 3 fonts written by write(i): a page is listed,
// convert() runs a conversion, and the names the list goes on with are
// returned (the three fonts after the first page, when the conversion
// leaves the list's search where it was).
std::vector<std::string> ListedAfterAConversion(const char* (*lister)(int),
                                                const std::function<void(int)>& write,
                                                const std::function<void()>& convert) {
  // Three files more than a page holds, so that the list has to be continued once. The names given
  // by the callers count upwards with two digits, which makes the expected remainder a fixed set
  // of names.
  for (int i = 0; i < MAX_AVAIL_FONTS + 3; ++i) write(i);
  Conv().nNumAvailFonts = 0;
  // lister(1) begins a search and lister(0) goes on with it; each hit raises nNumAvailFonts, which
  // is why the loop has no body. It stops with the page full and the search still open.
  for (const char* t = lister(1); t && Conv().nNumAvailFonts < MAX_AVAIL_FONTS; t = lister(0)) {
  }
  EXPECT_EQ(Conv().nNumAvailFonts, MAX_AVAIL_FONTS);
  // With the page full, this call must only tell that more fonts follow. It may neither restart
  // the search nor use up a font, since the lists expected by the callers begin with the very
  // first one after the page.
  EXPECT_NE(lister(1), nullptr) << "another page";
  convert();
  std::vector<std::string> files;
  // The count goes back to 0 so that the next page fills the table from its first slot. The search
  // is continued with lister(0); after each hit the newest name stands at count - 1.
  Conv().nNumAvailFonts = 0;
  for (const char* t = lister(0); t; t = lister(0))
    files.push_back(Conv().szFontFiles[Conv().nNumAvailFonts - 1]);
  return files;
}

// ---- Bitstream ---------------------------------------------------------------

const ReaderRow kBitstream = {GetTDF, MakeBcoName, PrepBez, ParseBez, CloseBez, KernBco};

// A .BEZ file: character numbers and their definitions (words), em.
std::string Bez(const std::vector<std::pair<int, std::vector<int>>>& defs, int em = 1000,
                const char* sig = "BZ") {
  Bytes b;
  b.u8(sig[0]).u8(sig[1]).pad(280).be16(int(defs.size())).be16(em).pad(BEZ_HEADER_SIZE);
  for (auto& d : defs) b.be16(d.first);
  long at = 0;
  // The offset is written before at moves on, so the first character gets 0 and each later one the
  // summed length of the definitions before it.
  for (auto& d : defs) b.be32(at), at += long(d.second.size());
  for (auto& d : defs)
    for (int w : d.second) b.be16(w);
  // The exclusive-or covers the whole file, signature and padding included, so it must come last.
  // A test that patches a byte of the finished file has to apply BEZ_XOR to the new value itself.
  for (char& c : b.b) c = char(std::uint8_t(c) ^ BEZ_XOR);
  return b.b;
}

// A .BCO file: em, notice and pairs of indexes into the .BEZ list.
std::string Bco(const std::vector<std::array<int, 3>>& pairs, int em = 1000) {
  Bytes b;
  b.pad(172).text("(c) Test foundry").pad(250).le16(em).pad(272).le32(147).pad(294);
  b.le16(0).le16(int(4 + 3 * pairs.size())).le16(0).le16(int(pairs.size()));
  for (auto& p : pairs) b.le16(p[0]).le16(p[1]).le16(p[2]);
  return b.b;
}

// Lets the tests name characters by key while the files hold Bitstream's numbers. In the
// kernola.csd used here 'A' is 1065.
int N(std::uint16_t key) { return BitstreamNumberOfKey(key); }

// Sets up what the reader needs besides the font: an INI file whose Applic line names the
// directory of kernola.csd, and kernola.csd itself, which ties character numbers to keys. The INI
// path comes through a hook. Hooks are shared by the whole program, so TearDown puts the default
// ones back before the base class cleans up.
class BitstreamTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    PutFile("ORNAGRAF.INI", "[OrnagrafConfig]\r\nApplic=C:\\\r\n");
    PutFile("kernola.csd", KernolaCsdBytes());
    BitstreamHooks hooks;
    hooks.OrnagrafIni = [] { return std::string("C:\\ORNAGRAF.INI"); };
    SetBitstreamHooks(hooks);
  }
  void TearDown() override {
    SetBitstreamHooks(BitstreamHooks());
    ReaderTest::TearDown();
  }
  // The .TDF file is only a list of names: the font= line leads to the .BCO file and the bez= line
  // to the .BEZ file, both written by the test itself. Lines in extra are added at the end, for
  // the weight, slant and family.
  void Tdf(const std::string& extra = "") {
    PutFile("TEST.TDF", "shortface=Test\r\nfontname=Test Font\r\nfont=TEST.BCO\r\nbez=TEST.BEZ\r\n" + extra);
  }
  ReadResult Read() {
    plat::HFILE h = Open("TEST.TDF");
    EXPECT_NE(h, plat::HFILE_ERROR);
    ReadResult r = RunReader(kBitstream, h);
    plat::FileClose(h);
    return r;
  }
};

// In the definition of A, 0 gives the width, 1 has four words and yields no point, 2 is a move, 3
// a line, 4 a curve and 15 the end; V ends with -1 instead. All points are absolute. Scaling
// rounds to the nearest unit: 700 becomes 358.4 and so 358, and the kern amounts -80 and 40 become
// -40.96 and 20.48, so -41 and 20.
TEST_F(BitstreamTest, OutlinesWidthsAndKernsIn512Units) {
  Tdf();
  PutFile("TEST.BEZ",
          Bez({{N('A'), {0, 556, 1, 9, 9, 9, 9, 2, 0, 0, 3, 1000, 0, 4, 0, 100, 0, 200, 500, 700, 15}},
               {N('V'), {0, 600, 2, 10, 20, 3, 30, 40, -1}}}));
  PutFile("TEST.BCO", Bco({{0, 1, -80}, {1, 0, 40}, {0, 7, 10}}));
  ReadResult r = Read();
  ASSERT_EQ(r.prep, 1);
  EXPECT_EQ(r.em, 512);
  const Delivered* a = r.Key('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 285);  // 556 / 1000 * 512 = 284.67
  ASSERT_EQ(a->points.size(), 5u);
  EXPECT_TRUE(Is(a->points[0], 0, 0, PF_MOVETO));
  EXPECT_TRUE(Is(a->points[1], 512, 0, PF_LINETO));
  EXPECT_TRUE(Is(a->points[2], 0, 51, PF_CONTROL));
  EXPECT_TRUE(Is(a->points[3], 0, 102, PF_CONTROL));
  EXPECT_TRUE(Is(a->points[4], 256, 358, PF_CURVEEND));
  EXPECT_EQ(r.chars.size(), 2u);       // keys without a character in the .BEZ are passed over
  ASSERT_EQ(r.Kerns('A').size(), 1u);  // the pair naming index 7 has no character: nothing
  EXPECT_EQ(r.Kerns('A')[0].wRightKey, 'V');
  EXPECT_EQ(r.Kerns('A')[0].nAmount, -41);
  EXPECT_EQ(r.Kerns('V')[0].nAmount, 20);
  EXPECT_STREQ(Conv().szCopyrightNotice, "(c) Test foundry");
}

// Command 5 holds two scales, a shift and a character number, with 256 meaning full size. At full
// size the reader stores a move and a reference: the shift (100, 200) becomes (51, 102). At 128 a
// reference could not express the size, so the component's own points are stored: 400 halved is
// 200, or 102 in 512 units. A full-size component without a key is given one, here 256, and must
// then be delivered as a character too, or the reference would lead nowhere.
TEST_F(BitstreamTest, ComponentsByReferenceScaledAndWithoutAKey) {
  Tdf();
  const int hidden = 7777;  // a character number kernola.csd gives no key
  PutFile("TEST.BEZ", Bez({{N('O'), {0, 500, 2, 0, 0, 3, 400, 0, 3, 400, 400, 15}},
                           {N('o'), {0, 500, 5, 256, 256, 100, 200, N('O'), 15}},
                           {N('p'), {0, 500, 5, 128, 128, 0, 0, N('O'), 15}},
                           {N('q'), {0, 500, 5, 256, 256, 0, 0, hidden, 15}},
                           {hidden, {0, 300, 2, 0, 0, 3, 100, 0, 15}}}));
  PutFile("TEST.BCO", Bco({}));
  ReadResult r = Read();
  ASSERT_EQ(r.prep, 1);
  const Delivered* o = r.Key('o');
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->points.size(), 2u);
  EXPECT_TRUE(Is(o->points[0], 51, 102, PF_MOVETO));
  EXPECT_TRUE(Is(o->points[1], 'O', 0, PF_REFERENCE));
  const Delivered* p = r.Key('p');
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->points.size(), 3u);  // the component's own points at half size
  EXPECT_TRUE(Is(p->points[1], 102, 0, PF_LINETO));
  EXPECT_TRUE(Is(p->points[2], 102, 102, PF_LINETO));
  const Delivered* q = r.Key('q');
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->points.size(), 2u);
  EXPECT_TRUE(Is(q->points[1], 0, 1, PF_REFERENCE));  // key 256: low byte 0, high byte 1
  const Delivered* k256 = r.Key(256);
  ASSERT_NE(k256, nullptr) << "the new key is converted too";
  EXPECT_EQ(k256->points.size(), 2u);
  EXPECT_EQ(k256->width, 154);
}

// The name is "bits" and up to three letters of the family: Swiss gives bitsSwi, Du gives bitsDu.
// Weight 10 is bold and 9 is not; italic=x counts as slanted, italic=0 does not. Without a family
// line the call returns 0 and leaves the caller's name as it was, shown by the preset "keep", but
// the style is still set.
TEST_F(BitstreamTest, NamesAndStyles) {
  struct Case {
    std::string lines;
    int result;
    std::uint16_t style;
    std::string name;
  } cases[] = {
      {"bitsweight=10\r\nitalic=1\r\nbitsfamily=Swiss\r\n", 1, STYLE_BOLDITALIC, "bitsSwi"},
      {"bitsweight=9\r\nitalic=0\r\nbitsfamily=Du\r\n", 1, STYLE_NORMAL, "bitsDu"},
      {"bitsweight=5\r\nitalic=x\r\n", 0, STYLE_ITALIC, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Tdf(c.lines);
    plat::HFILE h = Open("TEST.TDF");
    char name[80] = "keep";
    std::uint16_t style = 0;
    EXPECT_EQ(MakeBcoName(h, name, &style), c.result);
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(std::string(name), c.name);
    plat::FileClose(h);
  }
}

// The companion files written after the search began are not in it.
TEST_F(BitstreamTest, TheListGoesOnAfterAConversion) {
  const std::vector<std::string> rest = ListedAfterAConversion(
      GetTDF,
      [&](int i) {
        PutFile("F" + std::to_string(10 + i) + ".TDF",
                "fontname=Face " + std::to_string(i) + "\r\nbez=TEST.BEZ\r\n");
      },
      [&] {
        Tdf();
        PutFile("TEST.BEZ", Bez({{N('A'), {0, 500, 2, 0, 0, 3, 10, 10, 15}}}));
        PutFile("TEST.BCO", Bco({}));
        EXPECT_EQ(Read().chars.size(), 1u);
      });
  EXPECT_EQ(rest, (std::vector<std::string>{"F42.TDF", "F43.TDF", "F44.TDF"}));
}

// Each case says how far the reader gets. Trouble with the .BEZ file or with kernola.csd makes
// PrepParse fail with a message. A missing .BCO file is reported but lets the outlines through, as
// only kerning and the data beside it are lost. An offset past the end in either file is passed
// over without a message.
TEST_F(BitstreamTest, DamagedSetsReportTheirProblem) {
  const std::string good = Bez({{N('A'), {0, 500, 2, 0, 0, 3, 10, 10, 15}}});
  struct Case {
    const char* what;
    std::function<void()> make;
    int prep;
    std::string box;  // a box that must be shown ("" none)
  } cases[] = {
      {"no .BEZ file", [] {}, 0, "Can't open the .BEZ file."},
      {"a wrong signature", [this] { PutFile("TEST.BEZ", Bez({}, 1000, "ZB")); }, 0,
       "Can't read the .BEZ file; unknown format."},
      {"a header cut short", [&] { PutFile("TEST.BEZ", good.substr(0, 300)); }, 0,
       "Can't read the .BEZ file; unknown format."},
      {"more characters than the file holds",
       [&] {
         std::string b = good;
         // Offset 280 holds the high byte of the character count, so the count goes from 1 to
         // 0x7F01, or 32513, far more than the file has room for. The value is exclusive-ored
         // because the file is already in its stored form.
         b[280] = char(0x7F ^ BEZ_XOR);
         PutFile("TEST.BEZ", b);
       },
       0, "Can't read the .BEZ file; unknown format."},
      {"no units per em",
       [this] {
         PutFile("TEST.BEZ", Bez({{N('A'), {0, 5, 15}}}, 0));
       },
       0, "Can't read the .BEZ file; unknown format."},
      {"no kernola.csd",
       [&] {
         PutFile("TEST.BEZ", good);
         std::remove(CPath("kernola.csd").c_str());
       },
       0, "Can't find the KERNOLA.CSD file; make sure it is in C:\\kernola.csd."},
      {"no .BCO file", [&] { PutFile("TEST.BEZ", good); }, 1, "got problem #33"},
      {"an offset past the end",
       [this] {
         Bytes b;
         b.text(Bez({{N('A'), {0, 500, 15}}}));
         std::string s = b.b;
         // The list holds one character number of two bytes, then its four-byte offset; + 3 is
         // that offset's low byte. 0x40 words are 128 bytes, while the definitions are three words
         // long.
         s[BEZ_HEADER_SIZE + 2 + 3] = char(0x40 ^ BEZ_XOR);  // offset 0x40 words: past the end
         PutFile("TEST.BEZ", s);
         PutFile("TEST.BCO", Bco({}));
       },
       1, ""},
      {"a pair table past the end",
       [&] {
         PutFile("TEST.BEZ", good);
         std::string bco = Bco({{0, 0, 5}});
         // The table's position becomes 0x7FFF words, byte 65534, well past the end of this small
         // file. The two upper bytes of the position are 0 already.
         bco[272] = char(0xFF), bco[273] = char(0x7F);
         PutFile("TEST.BCO", bco);
       },
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one disk, so each starts without companions and with a new kernola.csd,
    // which one of them deletes. The boxes are cleared before make() runs, so those counted belong
    // to this case alone.
    std::remove(CPath("TEST.BEZ").c_str());
    std::remove(CPath("TEST.BCO").c_str());
    PutFile("kernola.csd", KernolaCsdBytes());
    Tdf();
    ClearBoxes();
    c.make();
    ReadResult r = Read();
    EXPECT_EQ(r.prep, c.prep);
    if (!c.box.empty()) {
      EXPECT_EQ(BoxesWith(c.box), 1) << (Boxes().empty() ? "no box" : Boxes()[0]);
    } else {
      // gtest evaluates the streamed message only when the check fails, that is, when there is a
      // box; Boxes()[0] is therefore not touched while the list is empty.
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    }
  }
}

// Three bounds are at work. A point count cuts the 450 lines of A. A nesting depth ends self,
// which adds a move and a line at each level and so gives 2 * BEZ_MAX_NESTING points. Depth alone
// would not end fan: with 300 components of itself and no point it would branch 300 ways at each
// level, so the total read must be bounded as well.
TEST_F(BitstreamTest, TooManyPointsCutTheOutlineAndComponentsEnd) {
  Tdf();
  std::vector<int> big = {0, 500};
  for (int i = 0; i < 450; ++i) big.insert(big.end(), {3, i, i});
  big.push_back(15);
  const int self = 9001, fan = 9002;
  std::vector<int> fanOut;  // components of itself, without a point: read at most a bounded number of times
  for (int i = 0; i < 300; ++i) fanOut.insert(fanOut.end(), {5, 128, 128, 0, 0, fan});
  fanOut.push_back(15);
  PutFile("TEST.BEZ", Bez({{N('A'), big},
                           {N('E'), {0, 500, 5, 128, 128, 0, 0, fan, 15}},
                           {fan, fanOut},
                           {N('B'), {0, 500, 5, 128, 128, 0, 0, self, 15}},
                           {self, {2, 0, 0, 3, 8, 8, 5, 256, 256, 0, 0, self, 15}},
                           {N('C'), {0, 500, 5, 128, 128, 0, 0, N('D'), 15}},
                           {N('D'), {2, 0, 0, 3, 8, 8, 77, 15}}}));
  PutFile("TEST.BCO", Bco({}));
  ReadResult r = Read();
  ASSERT_EQ(r.prep, 1);
  EXPECT_EQ(r.Key('A')->points.size(), std::size_t(BEZ_MAX_POINTS));
  EXPECT_GE(
      BoxesWith("There are too many points in the character.  The font will not be displayed properly."), 1);
  // A component that contains itself ends at the nesting bound.
  ASSERT_NE(r.Key('B'), nullptr);
  EXPECT_EQ(r.Key('B')->points.size(), std::size_t(2 * BEZ_MAX_NESTING));
  ASSERT_NE(r.Key('E'), nullptr);
  EXPECT_TRUE(r.Key('E')->points.empty());
  // An unknown record inside a component ends the component.
  EXPECT_EQ(r.Key('C')->points.size(), 2u);
  EXPECT_EQ(BoxesWith("got problem #332"), 1);
}

// The .TDF names its companions with a path leading upwards and with one to another directory.
// Only the last part of each name may count, so both files are found in C:\SUB. The TEST.BEZ in
// the root is a decoy: were it read, its wrong signature would make PrepParse fail.
TEST_F(BitstreamTest, CompanionNamesStayInTheirDirectory) {
  plat::dosfs::MakeDirectory("C:\\SUB");
  WriteHostFile(CPath("SUB/TEST.TDF"), "font=..\\..\\TEST.BCO\r\nbez=C:\\ELSE\\TEST.BEZ\r\n");
  WriteHostFile(CPath("SUB/TEST.BEZ"), Bez({{N('A'), {0, 500, 2, 0, 0, 15}}}));
  WriteHostFile(CPath("SUB/TEST.BCO"), Bco({}));
  PutFile("TEST.BEZ", "not this one");
  ASSERT_TRUE(plat::dosfs::ChangeDirectory("C:\\SUB"));
  plat::HFILE h = Open("C:\\SUB\\TEST.TDF");
  ReadResult r = RunReader(kBitstream, h);
  plat::FileClose(h);
  EXPECT_EQ(r.prep, 1);
  EXPECT_EQ(r.chars.size(), 1u);
  EXPECT_EQ(BoxesWith("got problem #33"), 0);
}

// Checks the generated table the other Bitstream tests rest on. After CSD_SKIP bytes comes one
// low-byte-first word for each key from 32 on, and a key with a glyph name holds 1000 + key. A 0
// means that the key has no number.
TEST_F(BitstreamTest, KernolaCsdMapsNamedKeysOnly) {
  const std::string csd = KernolaCsdBytes();
  ASSERT_EQ(csd.size(), std::size_t(CSD_SKIP + 2 * CSD_ENTRIES));
  auto entry = [&](int key) {
    std::size_t at = CSD_SKIP + 2 * std::size_t(key - 32);
    return int(std::uint8_t(csd[at]) | (std::uint8_t(csd[at + 1]) << 8));
  };
  EXPECT_EQ(entry(32), 1032);
  EXPECT_EQ(entry('A'), 1065);
  EXPECT_EQ(entry(127), 0);  // no glyph name
  EXPECT_EQ(entry(255), 1255);
  EXPECT_EQ(entry(256), 0);
}

// ---- NimbusQ -----------------------------------------------------------------

const ReaderRow kNimbusQ = {GetNQFont, MakeNQName, PrepNQFont, ParseNQFont, CloseNQFont, KernNQFont};

// number is the font's own character number, not a key: 101 is A and 301 is a. words must include
// the closing 3 unless a record without an end is wanted; width is in thousandths.
struct NqChar {
  int number;
  std::vector<int> words;  // the commands, after the record's fixed words
  int width = 500;
};

// The header is followed by the character numbers, a position for each and then the records. sig2
// can be changed to make a file the lister must pass over, and with no characters the file still
// serves for names and styles.
std::string Fnt(const std::vector<NqChar>& chars, const std::string& weight = "medium", double angle = 0,
                std::uint16_t sig2 = NQ_SIGNATURE2) {
  Bytes b;
  b.le16(NQ_SIGNATURE1).le16(sig2).text("(c) NQ test").pad(NQ_FONTNAME).text("Test Font").pad(NQ_SHORTNAME);
  b.text("Test Short").pad(NQ_WEIGHT).text(weight).pad(NQ_ITALIC_ANGLE);
  std::uint64_t bits;
  // The angle is stored as the eight bytes of a double, low half first. Copying it into an integer
  // gives its bits without converting the value.
  std::memcpy(&bits, &angle, 8);
  b.le32(long(bits & 0xFFFFFFFF))
      .le32(long(bits >> 32))
      .pad(NQ_ASCENDER)
      .le16(718)
      .le16(0)
      .le16(int(chars.size()));
  for (const NqChar& c : chars) b.le16(c.number);
  std::vector<std::string> recs;
  for (const NqChar& c : chars) {
    Bytes r;
    // Ten fixed words stand before the commands, the width first, so the commands begin 20 bytes
    // into the record.
    r.le16(c.width).le16(0).le16(0).le16(0).le16(0).le16(1).le16(5).le16(5).le16(5).le16(0);
    for (int w : c.words) r.le16(w);
    recs.push_back(r.b);
  }
  // Positions count from the start of the file. At this point b ends with the numbers, and the
  // table of four-byte positions is still to come, so the first record lies 4 * count bytes
  // further on.
  long pos = long(b.b.size() + 4 * chars.size());
  for (const std::string& r : recs) b.le32(pos), pos += long(r.size());
  for (const std::string& r : recs) b.text(r);
  return b.b;
}

class NimbusQTest : public ReaderTest {
 protected:
  ReadResult Read(const std::string& fnt, bool compress = false) {
    PutFile("TEST.FNT", fnt);
    Report().bCompressEnabled = compress;
    plat::HFILE h = Open("TEST.FNT");
    ReadResult r = RunReader(kNimbusQ, h);
    plat::FileClose(h);
    return r;
  }
};

// Commands 7 and 6 give just a new x or a new y. In 8 and 9 one word holds two signed bytes, the
// step in x above the step in y: 0xFF05 is (-1, +5), and from (499, 255) the word 0x0A0A leads to
// (509, 265), which scales to (261, 136). Command 4 adds no point, so eight remain.
TEST_F(NimbusQTest, CommandsNumbersWidthsAndAscender) {
  ReadResult r =
      Read(Fnt({{101, {0, 0, 0, 7, 500, 6, 250, 8, 0xFF05, 4, 9, 0x0A0A, 0x0A00, 0x0AF6, 1, 0, 500, 3}},
                {150, {3}},
                {326, {0, 10, 10, 2, 0, 0, 0, 1000, 1000, 1000, 3}, 1000}}));
  ASSERT_EQ(r.prep, 1);
  EXPECT_EQ(r.em, 512);
  EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscender), 367);  // 718 * 0.512 = 367.6
  EXPECT_STREQ(Conv().szCopyrightNotice, "(c) NQ test");
  ASSERT_EQ(r.chars.size(), 2u);  // 150 has no key and is passed over without a word
  EXPECT_TRUE(Boxes().empty());
  const Delivered* a = r.Key('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 256);  // 500 * 0.512
  ASSERT_EQ(a->points.size(), 8u);
  // In thousandths, scaled to 512: (500,0) (500,250) (499,255) then the short curve.
  EXPECT_TRUE(Is(a->points[1], 256, 0, PF_LINETO));
  EXPECT_TRUE(Is(a->points[2], 256, 128, PF_LINETO));
  EXPECT_TRUE(Is(a->points[3], 255, 131, PF_LINETO));  // 0xFF05: (-1, +5)
  EXPECT_TRUE(Is(a->points[4], 261, 136, PF_CONTROL));
  EXPECT_TRUE(Is(a->points[6], 271, 131, PF_CURVEEND));
  EXPECT_TRUE(Is(a->points[7], 0, 256, PF_LINETO));
  ASSERT_NE(r.Key('z'), nullptr);
  EXPECT_EQ(r.Key('z')->width, 512);
}

// Command 5 names the base, the accent's shift and the accent. Both parts become references: the
// shift (120, 600) is (61, 307) in 512 units, and 180 is the key of number 754. One level is all
// that is allowed, so 203, whose base 202 is itself accented, is refused. So are a missing part,
// too many points and a record without an end; each costs one message and that character, and
// reading goes on to a.
TEST_F(NimbusQTest, AccentedCharactersAndWhatIsTooComplex) {
  std::vector<int> many = {0, 0, 0};
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {7, 1});
  many.push_back(3);
  ReadResult r = Read(Fnt({{101, {0, 0, 0, 1, 100, 100, 3}},   // A
                           {754, {0, 0, 0, 1, 50, 50, 3}},     // acute
                           {202, {5, 101, 120, 600, 754, 3}},  // Aacute
                           {203, {5, 202, 0, 0, 754, 3}},      // Agrave made of an accented base
                           {204, {5, 101, 0, 0, 999, 3}},      // a part that is not there
                           {102, many},                        // B: too many points
                           {103, {0, 0, 0, 1, 5, 5}},          // C: no end
                           {301, {5, 101, 0, 0, 754, 3}}}));   // a
  ASSERT_EQ(r.prep, 1);
  const Delivered* aa = r.Key(193);
  ASSERT_NE(aa, nullptr);
  ASSERT_EQ(aa->points.size(), 4u);
  EXPECT_TRUE(Is(aa->points[0], 0, 0, PF_MOVETO));
  EXPECT_TRUE(Is(aa->points[1], 'A', 0, PF_REFERENCE));
  EXPECT_TRUE(Is(aa->points[2], 61, 307, PF_MOVETO));
  EXPECT_TRUE(Is(aa->points[3], 180, 0, PF_REFERENCE));
  EXPECT_NE(r.Key('a'), nullptr);
  for (std::uint16_t k : {std::uint16_t(192), std::uint16_t(194), std::uint16_t('B'), std::uint16_t('C')})
    EXPECT_EQ(r.Key(k), nullptr) << k;
  EXPECT_EQ(BoxesWith("The character \xC0 was too complex to convert."), 1);
  EXPECT_EQ(BoxesWith("The character B was too complex to convert."), 1);
  EXPECT_EQ(BoxesWith("The character C was too complex to convert."), 1);
  EXPECT_EQ(int(Boxes().size()), 4);
}

// A number without a key gives 0, which is how the reader knows to pass a character over, while -1
// gives the space. Weight words are compared with case, so "bold" is bold and "Bold" is not; any
// of the angles other than 0, to either side, makes the style italic. The name comes from the
// selected file's entry in the list, up to the dot, which is why that entry is filled by hand.
TEST_F(NimbusQTest, TranslateKeyAndStyles) {
  const std::pair<int, int> keys[] = {
      {101, 65},  {126, 90},  {301, 97},  {326, 122}, {150, 0},    {-1, 32},    {201, 196}, {261, 222},
      {338, 138}, {516, 165}, {666, 190}, {759, 130}, {2312, 181}, {1108, 127}, {205, 0},   {0, 0}};
  for (auto [n, k] : keys) EXPECT_EQ(TranslateKey(n), k) << n;
  struct Case {
    std::string weight;
    double angle;
    std::uint16_t style;
  } cases[] = {{"bold", 0, STYLE_BOLD},
               {"Bold", 0, STYLE_NORMAL},
               {"extblack", -12, STYLE_BOLDITALIC},
               {"heavy", 0, STYLE_BOLD},
               {"book", 9.5, STYLE_ITALIC}};
  for (const Case& c : cases) {
    PutFile("TEST.FNT", Fnt({}, c.weight, c.angle));
    Conv().iFontSelected = 0;
    std::strcpy(Conv().szFontFiles[0], "TEST.FNT");
    plat::HFILE h = Open("TEST.FNT");
    char name[80] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeNQName(h, name, &style), 1);
    EXPECT_EQ(style, c.style) << c.weight;
    EXPECT_STREQ(name, "TEST");
    plat::FileClose(h);
  }
}

TEST_F(NimbusQTest, TheListGoesOnAfterAConversion) {
  const std::vector<std::string> rest = ListedAfterAConversion(
      GetNQFont,
      [&](int i) {
        PutFile("F" + std::to_string(10 + i) + ".FNT", Fnt({{101, {0, 0, 0, 3}}}));
      },
      [&] {
        EXPECT_EQ(Read(Fnt({{101, {0, 0, 0, 7, 500, 6, 250, 3}}})).chars.size(), 1u);
      });
  EXPECT_EQ(rest, (std::vector<std::string>{"F42.FNT", "F43.FNT", "F44.FNT"}));
}

// Only A.FNT has both signatures, so B and C must neither be listed nor end the search. Spaces in
// the listed names become underscores.
TEST_F(NimbusQTest, ListerPassesOverOtherFilesAndDamagedTablesEnd) {
  PutFile("A.FNT", Fnt({}));
  PutFile("B.FNT", Fnt({}, "medium", 0, 0x0115));
  PutFile("C.FNT", "short");
  ASSERT_NE(GetNQFont(1), nullptr);
  EXPECT_STREQ(Conv().szFontFiles[0], "A.FNT");
  EXPECT_STREQ(Conv().szFaceNames[0], "Test_Font");
  EXPECT_STREQ(Conv().szShortFaceNames[0], "Test_Short");
  EXPECT_EQ(GetNQFont(0), nullptr);
  EXPECT_EQ(Conv().nNumAvailFonts, 1);
  // A count far above what the file holds, positions past its end.
  std::string f = Fnt({{101, {0, 0, 0, 3}}});
  // The count becomes 0x7FFF, or 32767. The reader would then look for the positions after that
  // many numbers, beyond the end of the file; it must still come to an end and deliver at most the
  // one real character.
  f[NQ_COUNT] = char(0xFF), f[NQ_COUNT + 1] = char(0x7F);
  ReadResult r = Read(f);
  EXPECT_EQ(r.prep, 1);
  EXPECT_LE(r.chars.size(), 1u);
}

// ---- DigiFont ----------------------------------------------------------------

const ReaderRow kDigiFont = {GetDgiFont, MakeDgiName, PrepDgi, ParseDgi, CloseDgi, KernDgi};

// code is the font's own code, units the size of the em for this character alone, as every outline
// record has its own. A kern pair is the right character's code and an amount.
struct DgiChar {
  int code;
  std::vector<int> commands;  // bytes of the command stream (the end byte added)
  int width = 500;
  int units = 1000;
  std::vector<std::pair<int, int>> kerns = {};
};

// The file is a header, a table of entries, a block of character records, a block of kern lists
// and the outlines. Offsets count from the start of their own block, so the blocks are built apart
// and joined at the end. mark and blank can be spoilt to test the header checks.
std::string Dfi(const std::vector<DgiChar>& chars, const std::string& face = "Test Face", int mark = DGI_MARK,
                int blank = 0x20) {
  Bytes charData, kernData, outlines;
  // The first bytes of both blocks are left unused, so that no real record lies at offset 0. An
  // entry whose record offset is 0 can then stand for a character without kerning.
  charData.pad(12), kernData.pad(4);
  std::vector<long> rec, out;
  for (const DgiChar& c : chars) {
    if (c.kerns.empty()) {
      rec.push_back(0);
    } else {
      rec.push_back(long(charData.b.size()));
      // A character record is eight bytes and then the offset of its kern list within the kern
      // block. The list runs until four zero bytes, so it needs no count.
      charData.pad(charData.b.size() + 8).le32(long(kernData.b.size()));
      for (auto [code, a] : c.kerns) kernData.le16(code).le16(a);
      kernData.le32(0);
    }
    out.push_back(long(outlines.b.size()));
    // The length word counts the commands without the end byte added after them. The units sit at
    // the end of the ten-byte record head, right before the commands.
    outlines.le16(int(c.commands.size())).text("\x55\x55\x55\x55\x55\x55").le16(c.units);
    for (int v : c.commands) outlines.u8(v);
    outlines.u8(0);
  }
  Bytes b;
  b.le16(mark).le16(int(chars.size())).le16(0x2b).text(face).pad(DGI_BLANK).u8(blank).pad(DGI_HEADER_SIZE);
  const long charAt = DGI_HEADER_SIZE + long(chars.size()) * DGI_ENTRY_SIZE;
  const long kernAt = charAt + long(charData.b.size()), base = kernAt + long(kernData.b.size());
  // Writes into the header after the fact, low byte first: the positions and sizes depend on
  // blocks that had to be finished first. The header is already padded to full length, so nothing
  // moves.
  auto put32 = [&](int at, long v) {
    for (int i = 0; i < 4; ++i) b.b[std::size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
  };
  put32(DGI_CHARDATA, charAt), put32(DGI_CHARDATA_SIZE, long(charData.b.size()));
  put32(DGI_OUTLINE_BASE, base), put32(DGI_KERNDATA, kernAt),
      put32(DGI_KERNDATA_SIZE, long(kernData.b.size()));
  for (std::size_t i = 0; i < chars.size(); ++i)
    b.le16(chars[i].code).le16(chars[i].width).le32(rec[i]).le32(out[i]);
  return b.b + charData.b + kernData.b + outlines.b;
}

class DigiFontTest : public ReaderTest {
 protected:
  ReadResult Read(const std::string& dfi) {
    PutFile("TEST.DFI", dfi);
    plat::HFILE h = Open("TEST.DFI");
    ReadResult r = RunReader(kDigiFont, h);
    plat::FileClose(h);
    return r;
  }
};

// A byte below 0x80 is a number of seven bits with a sign, from -64 to 63. With the top bit set,
// two bytes hold 15 bits, high byte first: BF FF leaves 0x3FFF, 16383, and C0 00 leaves 0x4000,
// which stands for -16384. Where the second byte is missing, used is 0, telling the caller that no
// number was there. Starting used at -1 shows that the call did set it.
TEST_F(DigiFontTest, Numbers) {
  const std::vector<std::pair<std::vector<std::uint8_t>, std::pair<int, int>>> cases = {
      {{0x05}, {5, 1}},
      {{0x3F}, {63, 1}},
      {{0x40}, {-64, 1}},
      {{0x7F}, {-1, 1}},
      {{0x80, 0x80}, {128, 2}},
      {{0xBF, 0xFF}, {16383, 2}},
      {{0xC0, 0x00}, {-16384, 2}},
      {{0xFF, 0xFF}, {-1, 2}},
      {{0x81}, {0, 0}},
  };
  for (const auto& [bytes, want] : cases) {
    int used = -1;
    int v = GetDgiNumber(bytes.data(), bytes.data() + bytes.size(), &used);
    EXPECT_EQ(used, want.second);
    if (used) {
      EXPECT_EQ(v, want.first);
    }
  }
  const std::pair<unsigned, int> keys[] = {{0, 0},   {31, 31}, {127, 127}, {128, 0},   {160, 0}, {161, 248},
                                           {177, 0}, {178, 0}, {179, 168}, {193, 131}, {194, 0}, {300, 0}};
  for (auto [code, key] : keys) EXPECT_EQ(GetOurKey(code), key) << code;
}

// Steps are relative and y points down in the file, so a step of (0, 10) gives y -10 in the
// result. The two bytes 80 64 are the number 100. The command 0xC0 1 changes what 0x81 reads next:
// before it an end point and a tension, after it three points of a curve, each counted from the
// one before.
TEST_F(DigiFontTest, RunsTensionCurvesAndComponents) {
  ReadResult r = Read(Dfi({
      // A: a move, a run of two byte lines, a tension curve of tension 0 (a
      // line), then in curve mode 1 a curve by its control points.
      {'A', {0x40, 0x80, 0x64, 0x00, 0x02, 10, 0, 0, 10, 0x81, 50, 0, 0, 0xC0, 1, 0x81, 1, 1, 1, 1, 1, 1}},
      // B: a tension curve from (0,0) to (300, 0) with tension 64.
      {'B', {0x40, 0, 0, 0xC1, 0x81, 0x2C, 0, 64}},
      // C: a component of code 65 at (10, 20).
      {'C', {0x80, 10, 20, 0x80, 0x41}},
      {20, {0x40, 1, 1}},   // a code below 32: delivered under its key
      {150, {0x40, 1, 1}},  // no key: passed over
  }));
  ASSERT_EQ(r.prep, 1);
  EXPECT_EQ(Keys().nLastChar, 248);
  const Delivered* a = r.Key('A');
  ASSERT_NE(a, nullptr);
  // In 1000 units: move (100, 0) -> y 0; lines (110, 0), (110, -10); tension
  // 0: line (160, -10); mode 1 curve: (161, -11) (162, -12) (163, -13).
  ASSERT_EQ(a->points.size(), 7u);
  EXPECT_TRUE(Is(a->points[0], 51, 0, PF_MOVETO));
  EXPECT_TRUE(Is(a->points[1], 56, 0, PF_LINETO));
  EXPECT_TRUE(Is(a->points[2], 56, -5, PF_LINETO));
  EXPECT_TRUE(Is(a->points[3], 82, -5, PF_LINETO));
  EXPECT_EQ(a->points[4].flag, PF_CONTROL);
  EXPECT_TRUE(Is(a->points[6], 83, -7, PF_CURVEEND));
  const Delivered* b = r.Key('B');
  ASSERT_NE(b, nullptr);
  // d = (300, 0): e = trunc(trunc(0) / 256) = 0, f = trunc(trunc(300 * 64 / 3) / 256) = 25;
  // C1 = (100, 25), C2 = (200, 25), in 512 units (51, 13) (102, 13).
  ASSERT_EQ(b->points.size(), 4u);
  EXPECT_TRUE(Is(b->points[1], 51, 13, PF_CONTROL));
  EXPECT_TRUE(Is(b->points[2], 102, 13, PF_CONTROL));
  EXPECT_TRUE(Is(b->points[3], 154, 0, PF_CURVEEND));
  const Delivered* c = r.Key('C');
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->points.size(), 2u);
  EXPECT_TRUE(Is(c->points[0], 5, -10, PF_MOVETO));
  EXPECT_TRUE(Is(c->points[1], 65, 0, PF_REFERENCE));  // the raw code, and not scaled
  EXPECT_EQ(BoxesWith("got problem #2"), 1);
  EXPECT_NE(r.Key(20), nullptr);
  EXPECT_EQ(r.Key(150), nullptr);
  // Characters come in the order of the table.
  ASSERT_GE(r.chars.size(), 4u);
  EXPECT_EQ(r.chars[0].key, 'A');
  EXPECT_EQ(r.chars[3].key, 20);
}

// Amounts are scaled once all characters have been read, with the units left by the last of them.
// W has 2000, so A's pairs are divided by 2000 although A itself has 1000: 30 gives 7.68 and so 8.
// Widths do use their own units, hence 256 for A and 128 for V from the same 500.
TEST_F(DigiFontTest, KernListsUseTheUnitsOfTheLastCharacterRead) {
  ReadResult r = Read(Dfi({{'A', {0x40, 1, 1}, 500, 1000, {{'V', -100}, {150, 7}, {'W', 30}}},
                           {'V', {0x40, 1, 1}, 500, 2000, {{'A', -100}}},
                           {'W', {0x40, 1, 1}, 500, 2000}}));
  ASSERT_EQ(r.prep, 1);
  EXPECT_EQ(r.Key('A')->width, 256);
  EXPECT_EQ(r.Key('V')->width, 128);
  std::vector<QGLKERNPAIR> a = r.Kerns('A');
  ASSERT_EQ(a.size(), 2u);  // code 150 has no key
  EXPECT_EQ(a[0].wRightKey, 'V');
  EXPECT_EQ(a[0].nAmount, -26);  // -100 / 2000 * 512 = -25.6, floor(-25.1)
  EXPECT_EQ(a[1].nAmount, 8);
  EXPECT_EQ(r.Kerns('V').size(), 1u);
  EXPECT_TRUE(Boxes().empty());
}

// The style is taken from whole words of the face name, with case: "Swiss Fat" is bold, but
// "SwissFat" and "swiss bold" are plain. Script counts as italic, and the name "Open Face" comes
// out bold. The font's name does not come from the face but from the header's number 0x2b, as
// X002b.
TEST_F(DigiFontTest, NamesAndStyles) {
  struct Case {
    const char* face;
    std::uint16_t style;
  } cases[] = {{"Swiss Bold", STYLE_BOLD},
               {"Swiss Italic", STYLE_ITALIC},
               {"Swiss Demi Oblique", STYLE_BOLDITALIC},
               {"Swiss Fat", STYLE_BOLD},
               {"SwissFat", STYLE_NORMAL},
               {"swiss bold", STYLE_NORMAL},
               {"Brush Script", STYLE_ITALIC},
               {"Open Face", STYLE_BOLD}};
  for (const Case& c : cases) {
    PutFile("TEST.DFI", Dfi({}, c.face));
    plat::HFILE h = Open("TEST.DFI");
    char name[80] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeDgiName(h, name, &style), 1);
    EXPECT_EQ(style, c.style) << c.face;
    EXPECT_STREQ(name, "X002b");
    plat::FileClose(h);
  }
}

// "Convert All!" converts a page of the list, then lists the next one:
// converting a font leaves the list's search where it was.
TEST_F(DigiFontTest, TheListGoesOnAfterAConversion) {
  for (int i = 0; i < MAX_AVAIL_FONTS + 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.DFI", i);
    PutFile(name, Dfi({{'A', {0x40, 1, 1}}}, "Face " + std::to_string(i)));
  }
  Conv().nNumAvailFonts = 0;
  std::vector<std::string> files;
  for (const char* t = GetDgiFont(1); t && Conv().nNumAvailFonts < MAX_AVAIL_FONTS; t = GetDgiFont(0)) {
  }
  ASSERT_EQ(Conv().nNumAvailFonts, MAX_AVAIL_FONTS);
  EXPECT_NE(GetDgiFont(1), nullptr);  // another page
  EXPECT_EQ(Read(Dfi({{'A', {0x40, 1, 1}}})).chars.size(), 1u);
  Conv().nNumAvailFonts = 0;
  for (const char* t = GetDgiFont(0); t; t = GetDgiFont(0))
    files.push_back(Conv().szFontFiles[Conv().nNumAvailFonts - 1]);
  // (TEST.DFI, written after the search began, is not in it.)
  EXPECT_EQ(files, (std::vector<std::string>{"F32.DFI", "F33.DFI", "F34.DFI"}));
}

// A header that cannot be right fails at once. Damage further in costs only the part it touches: a
// character whose outline lies past the end is dropped, one cut short is delivered with what was
// read, and an oversized kern block loses the kerning alone.
TEST_F(DigiFontTest, DamagedFilesFailOrAreCut) {
  std::vector<int> longRun = {0x40, 0, 0};
  // One run command holds at most 63 lines, so several are needed: 11 runs give 693 lines and,
  // with the move, 694 points, more than DGI_RUN_LIMIT.
  for (int k = 0; k < 11; ++k) {
    longRun.push_back(0x3F);  // 63 byte lines
    for (int i = 0; i < 63; ++i) longRun.insert(longRun.end(), {1, 0});
  }
  struct Case {
    const char* what;
    std::string file;
    int prep;
    std::size_t chars;
  } cases[] = {
      {"a wrong mark", Dfi({{'A', {0x40, 1, 1}}}, "F", 0x29F2), 0, 0},
      {"no blank at 0x42", Dfi({{'A', {0x40, 1, 1}}}, "F", DGI_MARK, 0), 0, 0},
      {"more than 1024 entries",
       [] {
         std::string f = Dfi({{'A', {0x40, 1, 1}}});
         // 1025 is 0x0401, stored as 01 04: one entry more than is accepted. The next case stores
         // 00 04, which is 1024 and passes, although the bytes after the single real entry are no
         // table; still just one character may come out.
         f[DGI_COUNT] = char(1025 & 0xFF), f[DGI_COUNT + 1] = char(1025 >> 8);
         return f;
       }(),
       0, 0},
      {"1024 entries, the file holds one",
       [] {
         std::string f = Dfi({{'A', {0x40, 1, 1}}});
         f[DGI_COUNT] = 0, f[DGI_COUNT + 1] = 4;
         return f;
       }(),
       1, 1},
      {"an outline offset past the end",
       [] {
         std::string f = Dfi({{'A', {0x40, 1, 1}}});
         // In an entry the outline offset follows the code, the width and the record offset, at
         // byte 8. Setting its third byte makes it 0x7F0000, far outside the file.
         f[DGI_HEADER_SIZE + 8 + 2] = 0x7F;
         return f;
       }(),
       1, 0},
      {"a record longer than the file",
       [] {
         std::string f = Dfi({{'A', {0x40, 1, 1, 0x02}}});
         // The cut takes the end byte and the 0x02 that announces two lines. The length word still
         // says 4 commands, but the file holds three, so the reader must go by what is really
         // there.
         return f.substr(0, f.size() - 2);
       }(),
       1, 1},
      {"kern blocks above 64000 bytes",
       [] {
         std::string f = Dfi({{'A', {0x40, 1, 1}, 500, 1000, {{'V', 5}}}});
         // The third byte of the size adds 65536 to the true 12 bytes, giving 65548. The file
         // itself does not grow.
         f[DGI_KERNDATA_SIZE + 2] = 0x01;
         return f;
       }(),
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearBoxes();
    ReadResult r = Read(c.file);
    EXPECT_EQ(r.prep, c.prep);
    EXPECT_EQ(r.chars.size(), c.chars);
  }
  // A run past 597 points: the outline keeps what was read.
  ClearBoxes();
  ReadResult r = Read(Dfi({{'A', longRun}}));
  ASSERT_EQ(r.chars.size(), 1u);
  EXPECT_EQ(r.chars[0].points.size(), std::size_t(DGI_RUN_LIMIT));
  EXPECT_EQ(BoxesWith("No kerning information in this font."), 1);

  // Components: each is a move and a reference, whatever it names (codes
  // from 64 on take two bytes); the record stops at a component that is
  // cut short or has no room left.
  std::vector<int> many = {0x40, 1, 1};  // a move, then 300 components of B
  for (int k = 0; k < 300; ++k) many.insert(many.end(), {0x80, 0, 0, 0x80, 'B'});
  struct Parts {
    const char* what;
    std::vector<int> commands;
    std::vector<Pt> points;  // the first ones, in 512 units
    std::size_t count;
    int problems;  // problem 2 reported
  } parts[] = {
      {"at a character the font lacks",
       {0x80, 10, 20, 0x80, 'Z'},
       {{10, -20, PF_MOVETO}, {'Z', 0, PF_REFERENCE}},
       2,
       1},
      {"at itself",
       {0x80, 0, 0, 0x80, 'C', 0x40, 1, 1},
       {{0, 0, PF_MOVETO}, {'C', 0, PF_REFERENCE}, {1, -1, PF_MOVETO}},
       3,
       1},
      {"at a code without a key, taken as it is",
       {0x80, 0, 0, 0x80, 150},
       {{0, 0, PF_MOVETO}, {150, 0, PF_REFERENCE}},
       2,
       1},
      {"cut short in its code", {0x40, 1, 1, 0x80, 0, 0}, {{1, -1, PF_MOVETO}}, 1, 0},
      {"cut short in its two-byte code", {0x40, 1, 1, 0x80, 0, 0, 0x80}, {{1, -1, PF_MOVETO}}, 1, 0},
      // 1 + 2 x 299 pentets fill the buffer; the 300th component has no room.
      {"three hundred of them",
       many,
       {{1, -1, PF_MOVETO}, {0, 0, PF_MOVETO}, {'B', 0, PF_REFERENCE}},
       std::size_t(1 + 2 * 299),
       1},
  };
  for (const Parts& c : parts) {
    SCOPED_TRACE(c.what);
    ClearBoxes();
    std::vector<int> cmds = c.commands;
    // A record cut short ends where the file ends: no end byte, nothing after.
    const bool cut = std::string(c.what).find("cut short") != std::string::npos;
    // With 512 units to the em nothing is scaled, so the expected points are the numbers in the
    // commands with y negated. Being the only character, its outline is also the end of the file,
    // so taking off the last byte removes just the end byte.
    std::string file = Dfi({{'C', cmds, 500, 512}});
    if (cut) file.pop_back();
    ReadResult got = Read(file);
    ASSERT_EQ(got.chars.size(), 1u);
    const std::vector<PENTET>& pts = got.chars[0].points;
    EXPECT_EQ(pts.size(), c.count);
    // Takes no more points than were delivered, so a short result shows up as a mismatch below and
    // not as a read past the end.
    std::vector<PENTET> first(pts.begin(), pts.begin() + long(std::min(pts.size(), c.points.size())));
    EXPECT_EQ(Describe(first), Describe(c.points));
    EXPECT_EQ(BoxesWith("got problem #2") > 0, c.problems > 0);
  }
}

// ---- substitution fonts ------------------------------------------------------

const ReaderRow kSubst = {GetAFont, MakeAFName, PrepAFont, ParseAFont, CloseAFont, KernAFont};

// A one-block QGL file: keys 32.. with the given definitions (tris).
std::string QglFile(const std::map<int, std::string>& defs, int em = 1000, int style = STYLE_NORMAL) {
  Bytes b;
  b.pad(4)
      .le16(101)
      .pad(QGLHEADER::kStyle)
      .le16(style)
      .le16(0)
      .le16(em)
      .le16(em)
      .pad(QGLHEADER::kFirstChar)
      .le16(32);
  b.pad(QGL_HEADER_SIZE + QGL_ARRAY_SIZE);
  for (auto& [key, tris] : defs) {
    std::size_t at = QGL_HEADER_SIZE + std::size_t(key - 32) * QGL_ENTRY_SIZE;
    b.b[at] = char(b.b.size() & 0xFF), b.b[at + 1] = char(b.b.size() >> 8);
    b.text(tris);
  }
  return b.b;
}

// The unit of QGL outline data: a type byte and two bytes of operands. 0x89 ends a definition, and
// 0x88 includes another character by its key, low byte first.
std::string Tri(int type, int a = 0, int c = 0) { return std::string{char(type), char(a), char(c)}; }

// Stands in for the two dialogs of this reader through hooks. The lambdas capture nothing and
// outlive no test data, because visual and confirm are static; SetUp resets both, as they would
// otherwise carry over into the next test. An empty visual plays a cancelled file choice, confirm
// = 0 a cancelled second dialog.
class SubstTest : public ReaderTest {
 protected:
  static inline std::string visual;
  static inline int confirm = 1;
  void SetUp() override {
    ReaderTest::SetUp();
    visual = "C:\\VIS.QGL";
    confirm = 1;
    SubstHooks h;
    h.ChooseVisualFont = [](plat::OFSTRUCT* of) {
      std::strcpy(of->szPathName, visual.c_str());
      return visual.empty() ? 0 : 1;
    };
    h.ConfirmAdobe = [](std::string*, std::string*, int* resident) {
      *resident = 1;
      return confirm;
    };
    SetSubstHooks(h);
    Conv().iFontSelected = 0;
    std::strcpy(Conv().szFontFiles[0], "TEST.AFM");
    Qgl().fHead.set_u16(QGLHEADER::kStyle, STYLE_NORMAL);
  }
  void TearDown() override {
    SetSubstHooks(SubstHooks());
    ReaderTest::TearDown();
  }
  ReadResult Read(const std::string& afm) {
    PutFile("TEST.AFM", afm);
    plat::HFILE h = Open("TEST.AFM");
    // The last argument keeps the blocks as raw tris, which this reader copies instead of making
    // pentets.
    ReadResult r = RunReader(kSubst, h, true);
    plat::FileClose(h);
    return r;
  }
};

// AFM numbers are thousandths of the em while the visual font here has 2000 units, so all of them
// double: 600 becomes 1200 and the kern amount -50 becomes -100. In 333.5 the fraction is dropped
// before scaling, hence 666 and not 667. C has 700 tris, of which 666 fit.
TEST_F(SubstTest, WidthsFromTheAfmOutlinesFromTheVisualFont) {
  std::string longDef;
  for (int i = 0; i < 700; ++i) longDef += Tri(0x81, 1, 1);
  PutFile("VIS.QGL", QglFile({{'A', Tri(0x80, 5, 5) + Tri(0x81, 10, 0) + Tri(0x89)},
                              {'B', Tri(0x88, 'A', 0) + Tri(0x89)},
                              {'C', longDef}},
                             2000));
  ReadResult r = Read(
      "FontName Test\nStartCharMetrics 5\nC 65 ; WX 600 ; N A ; B 0 0 1 1 ;\n"
      "C 66 ; WX 333.5 ; N B ;\nC 67 ; WX 500 ; N C ;\nC 68 ; WX 100 ; N D ;\n"
      "C -1 ; WX 100 ; N Aogonek ;\nEndCharMetrics\nStartKernData\nStartKernPairs 3\n"
      "KPX A B -50\nKPX A B -50\nKPX A Zcaron 10\nEndKernPairs\n");
  ASSERT_EQ(r.prep, 1);
  EXPECT_EQ(r.em, 2000);
  ASSERT_EQ(r.chars.size(), 4u);  // Aogonek names no key
  EXPECT_EQ(r.Key('A')->width, 1200);
  EXPECT_EQ(r.Key('A')->bytes, 9u);
  EXPECT_EQ(r.Key('B')->width, 666);       // the whole part of 333.5
  EXPECT_EQ(r.Key('B')->bytes, 6u);        // the include is copied as it is
  EXPECT_EQ(r.Key('C')->bytes, 666u * 3);  // cut at the copy's end, with an end tri
  EXPECT_EQ(r.Key('D')->bytes, 0u);        // no outline in the visual font: width only
  EXPECT_EQ(
      BoxesWith("There are too many points in the character.  The font will not be displayed properly."), 1);
  std::vector<QGLKERNPAIR> k = r.Kerns('A');
  ASSERT_EQ(k.size(), 2u);  // a pair given twice is stored twice
  EXPECT_EQ(k[0].nAmount, -100);
  EXPECT_EQ(Qgl().fHead.psFile(), "TEST.PFB");
  EXPECT_EQ(Conv().nMarkAsResident, 1);
}

TEST_F(SubstTest, TheBlockOfTheStyleElseTheLastAndFailures) {
  std::string normal = QglFile({{'A', Tri(0x80, 1, 1) + Tri(0x89)}});
  std::string bold = QglFile({{'A', Tri(0x80, 2, 2) + Tri(0x89)}}, 1000, STYLE_BOLD);
  // The first bytes of a block tell where the next one begins, so writing the first block's size
  // there chains the bold block to it. The offsets inside the bold block count from its own start
  // and need no change.
  normal[0] = char(normal.size() & 0xFF), normal[1] = char(normal.size() >> 8);
  PutFile("VIS.QGL", normal + bold);
  const std::string afm = "StartCharMetrics 1\nC 65 ; WX 600 ; N A ;\nEndCharMetrics\n";
  struct Case {
    std::uint16_t style;
    int x;
  } cases[] = {{STYLE_NORMAL, 1}, {STYLE_BOLD, 2}, {STYLE_ITALIC, 2}};
  for (const Case& c : cases) {
    Qgl().fHead.set_u16(QGLHEADER::kStyle, c.style);
    ReadResult r = Read(afm);
    ASSERT_EQ(r.chars.size(), 1u);
    ASSERT_EQ(r.chars[0].raw.size(), 6u);
    EXPECT_EQ(r.chars[0].raw[1], c.x) << c.style;
  }
  // Cancelled dialogs, an unreadable visual font.
  confirm = 0;
  EXPECT_EQ(Read(afm).prep, 0);
  confirm = 1;
  visual = "";
  EXPECT_EQ(Read(afm).prep, 0);
  EXPECT_TRUE(Boxes().empty());
  visual = "C:\\NONE.QGL";
  EXPECT_EQ(Read(afm).prep, 0);
  EXPECT_EQ(BoxesWith("Can't open the .QGL file. Check your disks."), 1);
  PutFile("BAD.QGL", "tiny");
  visual = "C:\\BAD.QGL";
  EXPECT_EQ(Read(afm).prep, 0);
}

// The widths count up from 0 and the visual font has 1000 units, so a width is also the number of
// its line: the last one delivered is 267, the 268th. The loop in the reader must stop there
// although the header promises 300.
TEST_F(SubstTest, At268CharacterLinesTheReadingStops) {
  PutFile("VIS.QGL", QglFile({}));
  std::string afm = "StartCharMetrics 300\n";
  for (int i = 0; i < 270; ++i) afm += "C 65 ; WX " + std::to_string(i) + " ; N A ;\n";
  ReadResult r = Read(afm);
  ASSERT_EQ(r.chars.size(), 268u);
  EXPECT_EQ(r.chars.back().width, 267);
}

// The name is the file's up to its dot; the style comes from the first
// "Weight" and the first "ItalicAngle" line, wherever they stand.
TEST_F(SubstTest, NameAndStyleFromTheWeightAndItalicAngleLines) {
  std::string far;
  while (far.size() < 20000) far += "Comment far down the file\n";
  struct Case {
    const char* what;
    std::string afm;
    std::uint16_t style;
  } cases[] = {
      {"neither line", "FontName X\n", STYLE_NORMAL},
      {"bold", "Weight Bold\nItalicAngle 0\n", STYLE_BOLD},
      {"heavy, with an equals sign", "Weight=Heavy\n", STYLE_BOLD},
      {"black in lower case, slanted", "ItalicAngle -12\nWeight extrablack\n", STYLE_BOLDITALIC},
      {"italic", "Weight Medium\nItalicAngle -12.0\n", STYLE_ITALIC},
      {"a fraction of a degree", "ItalicAngle -0.5\n", STYLE_ITALIC},
      {"the first line counts", "Weight Regular\nWeight Bold\nItalicAngle 0\nItalicAngle -9\n", STYLE_NORMAL},
      {"a longer key is another key", "WeightClass Bold\nItalicAngleX -9\n", STYLE_NORMAL},
      {"lines far into the file", far + "Weight Demi Black\n" + far + "ItalicAngle 7\n", STYLE_BOLDITALIC},
      {"a line without a value", "Weight\tn\nItalicAngle \n", STYLE_NORMAL},
  };
  // Two dots in the file name show that the name ends at the first one.
  std::strcpy(Conv().szFontFiles[0], "NAME.X.AFM");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutFile("TEST.AFM", c.afm);
    plat::HFILE h = Open("TEST.AFM");
    char name[80] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeAFName(h, name, &style), 1);
    EXPECT_EQ(style, c.style);
    EXPECT_STREQ(name, "NAME");
    plat::FileClose(h);
  }
}

// The font list takes each AFM file's "FontName" line: first from the top
// of the file, else from the whole of it, in pieces of 59 characters.
TEST_F(SubstTest, TheListNamesEachFileByItsFontNameLine) {
  const std::string comments = [] {
    std::string c;
    while (c.size() < 2000) c += "Comment a line of no interest to the list\n";
    return c;
  }();
  // A FontName line that begins before byte 1024 and ends after it.
  std::string across = "StartFontMetrics 2.0\n";
  while (across.size() < 1024 - 12) across += "Comment\n";
  across += "FontName Across-The-First-Kilobyte\n";
  const std::map<std::string, std::pair<std::string, std::string>> files = {
      // file -> (contents, name listed)
      {"A.AFM", {"StartFontMetrics 2.0\nFontName Alpha\nWeight Bold\n", "Alpha"}},
      {"B.AFM", {"StartFontMetrics 2.0\n" + comments + "FontName Beyond\n", "Beyond"}},
      {"C.AFM", {across, "Across-The-First-Kilobyte"}},
      {"D.AFM", {"  FontName=Equals\r\n", "Equals"}},
      {"E.AFM", {std::string(59, 'x') + "FontName Piece\n", "Piece"}},
      {"F.AFM", {"StartFontMetrics 2.0\nFullName No Font Name\n", ""}},
      {"G.AFM", {"FontNameX Wrong\nFontName\tTab\n", "Tab"}},
      {"H.AFM", {"StartFontMetrics 2.0\nFontName End", "End"}},
      {"I.AFM", {"FontName " + std::string(60, 'L') + "\n", std::string(39, 'L')}},
  };
  for (const auto& [name, f] : files) PutFile(name, f.first);
  std::map<std::string, std::string> listed, shortNames;
  // The list is compared as a map from file to name, so the order of the search does not matter. A
  // file without a FontName line is still listed, with an empty name. Of the 60 letters in I.AFM
  // the long name keeps 39 and the short one 29.
  Conv().nNumAvailFonts = 0;
  for (const char* t = GetAFont(1); t; t = GetAFont(0)) {
    const int i = Conv().nNumAvailFonts - 1;
    EXPECT_STREQ(t, Conv().szFaceNames[i]);
    listed[Conv().szFontFiles[i]] = Conv().szFaceNames[i];
    shortNames[Conv().szFontFiles[i]] = Conv().szShortFaceNames[i];
  }
  ASSERT_EQ(listed.size(), files.size());
  for (const auto& [name, f] : files) EXPECT_EQ(listed[name], f.second) << name;
  EXPECT_EQ(shortNames["I.AFM"], std::string(29, 'L'));
  EXPECT_EQ(shortNames["C.AFM"], "Across-The-First-Kilobyte");
}

// Lines are taken as fgets takes them: a character line in pieces of 78
// characters, a kern line in pieces of 399, each piece a line of its own,
// also where a line runs across the end of one read of the file.
TEST_F(SubstTest, LinesInPiecesAndAcrossTheReads) {
  PutFile("VIS.QGL", QglFile({}));
  std::string afm = "StartCharMetrics 3\n";
  // The second piece of this line is a character line.
  afm += "C 65 ; WX 600 ; N A ;" + std::string(78 - 21, ' ') + "C 66 ; WX 700 ; N B ;\n";
  afm += "C 67 ; WX 800 ; N C ;\nEndCharMetrics\n";
  // Thousands of kern pairs (the file many reads long), and a kern line
  // whose piece after 399 characters is a kern line too.
  const int pairs = 3000;
  afm += "StartKernData\nStartKernPairs " + std::to_string(pairs + 2) + "\n";
  // Odd numbers go to B and even ones to C, each with its own number as a negative amount. A pair
  // lost, doubled or misread where two reads of the file meet would therefore shift the amounts
  // checked below: -2i for C and -2i - 1 for B.
  for (int i = 0; i < pairs; ++i)
    afm += std::string("KPX ") + (i % 2 ? "B" : "C") + " A " + std::to_string(-i) + "\n";
  // The same trick at the other piece length: nine characters and 390 spaces make 399, so the
  // second pair begins a new piece and both must be stored for A.
  afm += "KPX A C 5" + std::string(399 - 9, ' ') + "KPX A B 7\n";
  ASSERT_GT(afm.size(), 3 * 8192u);
  ReadResult r = Read(afm);
  ASSERT_EQ(r.prep, 1);
  ASSERT_EQ(r.chars.size(), 3u);
  EXPECT_EQ(r.Key('B')->width, 700);
  EXPECT_EQ(r.Key('C')->width, 800);
  std::vector<QGLKERNPAIR> b = r.Kerns('B'), c = r.Kerns('C'), a = r.Kerns('A');
  ASSERT_EQ(b.size(), std::size_t(pairs / 2));
  ASSERT_EQ(c.size(), std::size_t(pairs / 2));
  for (int i = 0; i < pairs / 2; ++i) {
    EXPECT_EQ(c[std::size_t(i)].nAmount, -2 * i);
    EXPECT_EQ(b[std::size_t(i)].nAmount, -2 * i - 1);
  }
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].wRightKey, 'C');
  EXPECT_EQ(a[1].wRightKey, 'B');
  EXPECT_EQ(a[1].nAmount, 7);
}

}  // namespace

namespace {

class FileImageTest : public ReaderTest {};

// Byte i of the file holds the value i, so the content of a buffer shows where it was read. With a
// limit of 10 the 100 bytes are too many to be kept in memory and the reads go to the file;
// results must not differ. A read at the end returns the bytes there are, 5 from offset 95, and
// one from the end on or from a negative offset returns 0.
TEST_F(FileImageTest, ReadsAlikeFromMemoryAndFromTheFile) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += char(i);
  PutFile("IMAGE.BIN", bytes);
  for (long limit : {FileImage::kLimit, 10L}) {
    SCOPED_TRACE(limit);
    plat::HFILE h = Open("IMAGE.BIN");
    FileImage image;
    image.Load(h, limit);
    EXPECT_EQ(image.loaded(), limit > 100);
    char buf[16] = {};
    EXPECT_EQ(image.ReadAt(95, buf, 16), 5);  // short at the end
    EXPECT_EQ(buf[0], 95);
    EXPECT_EQ(image.ReadAt(10, buf, 4), 4);
    EXPECT_EQ(buf[3], 13);
    EXPECT_EQ(image.ReadAt(100, buf, 4), 0);
    EXPECT_EQ(image.ReadAt(-1, buf, 4), 0);
    plat::FileClose(h);
  }
}

}  // namespace
