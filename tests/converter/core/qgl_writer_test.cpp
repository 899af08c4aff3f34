// The QGL writer: new blocks, replacing and collapsing, the chain walks, the
// header completion, the 16-bit limits, disk full and memory failures.
#include "converter/core/qgl_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "converter/core/tri_encoder.h"
#include "core_test_util.h"

namespace {

using coretest::CoreEnv;
using coretest::DecodeTris;
using coretest::MakePentets;
using coretest::ReadHostFile;
using coretest::WriteHostFile;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND;
constexpr const char* kDir = "C:\\OUT";
constexpr const char* kFile = "TEST.QGL";

// A block of the file as the format describes it.
struct ParsedBlock {
  std::uint32_t start = 0;
  std::uint16_t length = 0;
  std::uint16_t style = 0;
  Bytes bytes;  // the whole block
};

// Walks the chain of a file image; fails the test on a broken chain.
std::vector<ParsedBlock> ParseChain(const Bytes& f) {
  std::vector<ParsedBlock> blocks;
  std::size_t pos = 0;
  while (pos < f.size()) {
    EXPECT_LE(pos + QGL_FIXED_SIZE, f.size()) << "block at " << pos << " is cut short";
    if (pos + QGL_FIXED_SIZE > f.size()) break;
    ParsedBlock b;
    b.start = std::uint32_t(pos);
    b.length = GetLE16(&f[pos]);
    b.style = GetLE16(&f[pos + 0x42]);
    EXPECT_EQ(GetLE16(&f[pos + 4]), QGL_FORMAT);
    std::size_t end = b.length ? pos + b.length : f.size();
    EXPECT_LE(end, f.size());
    b.bytes.assign(f.begin() + long(pos), f.begin() + long(std::min(end, f.size())));
    blocks.push_back(b);
    if (!b.length) break;
    pos = end;
  }
  if (!blocks.empty()) {
    EXPECT_EQ(blocks.back().length, 0) << "the last block's length word";
  }
  return blocks;
}

// The definition of a key in a parsed block, decoded.
std::vector<coretest::DecodedTri> Definition(const ParsedBlock& b, std::uint16_t key) {
  const std::uint8_t* entry = &b.bytes[QGL_HEADER_SIZE + (key - 32) * QGL_ENTRY_SIZE];
  std::uint16_t off = GetLE16(entry);
  if (!off) return {};
  int n = 0;
  while (std::size_t(off) + 3 * std::size_t(n + 1) <= b.bytes.size() && b.bytes[off + 3 * n] != TRI_END_BYTE)
    ++n;
  return DecodeTris(&b.bytes[off], n + 1);
}

std::uint16_t EntryWord(const ParsedBlock& b, std::uint16_t key, int word) {
  return GetLE16(&b.bytes[QGL_HEADER_SIZE + (key - 32) * QGL_ENTRY_SIZE + 2 * word]);
}

class QglWriterTest : public CoreEnv {
 protected:
  std::string Path() const { return Host("OUT/TEST.QGL"); }

  // OpenQgl on the test file.
  plat::HFILE OpenTestQgl(std::uint32_t* start) {
    plat::OFSTRUCT of;
    return OpenQgl(kDir, kFile, &of, start);
  }

  // The driver's preset of the header when a font is selected.
  void Preset(std::uint16_t style) {
    QGLHEADER& h = Qgl().fHead;
    h = QGLHEADER();
    h.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
    h.set_u16(QGLHEADER::kStyle, style);
    h.set_u16(QGLHEADER::kSlantWord, (style == 4 || style == 8) ? 600 : 300);
    h.set_u16(QGLHEADER::kEmSize, 512);
    h.set_u16(QGLHEADER::kEmSize2, 512);
    h.bytes[QGLHEADER::kStdEncoding] = 1;
    h.set_u16(QGLHEADER::kFirstChar, 32);
    h.set_u16(QGLHEADER::kLastChar, 33);
    h.set_u16(QGLHEADER::kDefaultChar, 46);
    h.set_family("Test Family");
    h.set_psName("Test-Style" + std::to_string(style));
    h.set_psFile("TEST.PFB");
    Keys().nFirstChar = 32;
    Keys().nLastChar = 33;
    Conv().szCopyrightNotice[0] = 0;
  }

  // Converts one small font of this style: a few outlined letters whose
  // shapes depend on the style, a space, and kern pairs for 'A'.
  bool WriteFont(std::uint16_t style) {
    Preset(style);
    std::uint32_t start = 0;
    plat::HFILE h = OpenTestQgl(&start);
    if (!h) return false;
    const std::int16_t s = std::int16_t(40 * style);
    EXPECT_EQ(RegisterChar(h, MakePentets({}), 250, 32), REGCHAR_DONE);
    for (std::uint16_t key : {65, 66, 79}) {
      plat::Block p = MakePentets({{10, 0, M},
                                   {std::int16_t(100 + s), 0, L},
                                   {std::int16_t(100 + s), std::int16_t(key * 4), C},
                                   {10, std::int16_t(key * 4), C},
                                   {10, 0, E}});
      EXPECT_EQ(RegisterChar(h, std::move(p), std::int16_t(300 + s + key), key), REGCHAR_DONE);
    }
    plat::Block kern = plat::Block::Alloc(3 * QGL_KERNPAIR_SIZE);
    PutKernPair(kern, 0, {86, std::int16_t(-20 - style)});
    PutKernPair(kern, 1, {87, -15});
    Qgl().FFOffsetArray[65 - 32].hKern = std::move(kern);
    EXPECT_EQ(DumpKerns(h, start), DUMPKERNS_DONE);
    EXPECT_EQ(DumpInFFOffsetArray(h, start, 512), 1);
    EXPECT_EQ(CloseQgl(h), 1);
    return true;
  }

  long long UsedOnC() const {
    long long sum = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(root + "/C"))
      if (e.is_regular_file()) sum += (long long)e.file_size();
    return sum;
  }
};

TEST_F(QglWriterTest, ANewFileHoldsOneBlockOfTheStyle) {
  ASSERT_TRUE(WriteFont(STYLE_BOLD));
  EXPECT_EQ(Qgl().dwFontStartPos, 0u);
  EXPECT_EQ(Qgl().cFontsInFile, 0);  // no font was in the file before
  auto blocks = ParseChain(ReadHostFile(Path()));
  ASSERT_EQ(blocks.size(), 1u);
  const ParsedBlock& b = blocks[0];
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(b.style, STYLE_BOLD);
  EXPECT_EQ(GetLE16(&b.bytes[QGLHEADER::kLastChar]), 79);
  EXPECT_EQ(GetLE16(&b.bytes[QGLHEADER::kAvgWidth]), 250);  // the space's width
  EXPECT_EQ(GetLE16(&b.bytes[QGLHEADER::kMaxWidth]), 300 + 80 + 79);
  EXPECT_EQ(GetLE16(&b.bytes[QGLHEADER::kDefaultChar]), 65);  // '.' has no outline
  EXPECT_EQ(EntryWord(b, 32, 0), 0);
  EXPECT_EQ(EntryWord(b, 32, 1), 250);
  // The first definition follows the offset array.
  EXPECT_EQ(EntryWord(b, 65, 0), QGL_FIXED_SIZE);
  auto d = Definition(b, 66);
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[1].x, 180);
  EXPECT_EQ(d[2].y, 66 * 4);
  EXPECT_EQ(d[4].command, TRI_CURVEEND);
  // The kern list of 'A', with its terminator, after the definitions.
  std::uint16_t k = EntryWord(b, 65, 2);
  ASSERT_NE(k, 0);
  EXPECT_EQ(GetLE16(&b.bytes[k]), 86);
  EXPECT_EQ(std::int16_t(GetLE16(&b.bytes[k + 2])), -22);
  EXPECT_EQ(GetLE16(&b.bytes[k + 4]), 87);
  EXPECT_EQ(GetLE16(&b.bytes[k + 8]), 0);
  EXPECT_EQ(GetLE16(&b.bytes[k + 10]), 0);
  EXPECT_EQ(b.bytes.size(), std::size_t(k) + 12);
  EXPECT_EQ(EntryWord(b, 66, 2), 0);
  EXPECT_FALSE(Qgl().FFOffsetArray[65 - 32].hKern);  // freed
}

// Writing, replacing and collapsing keep a valid chain and every other
// style's bytes (all but the length word of the block that was last).
TEST_F(QglWriterTest, ChainTable) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> before;
    std::uint16_t write;
  } cases[] = {
      {"into a new file", {}, 1},
      {"second style into a 1-block file", {1}, 2},
      {"replace the only block", {1}, 1},
      {"replace the first of 2", {1, 2}, 1},
      {"replace the last of 2", {1, 2}, 2},
      {"third style", {1, 2}, 8},
      {"replace the first of 3", {1, 2, 4}, 1},
      {"replace the middle of 3", {1, 2, 4}, 2},
      {"replace the last of 3", {1, 2, 4}, 4},
      {"fourth style", {4, 1, 8}, 2},
      {"replace the middle of 4", {8, 4, 2, 1}, 4},
  };
  // The reference: each style's block written alone into a fresh file.
  std::map<std::uint16_t, Bytes> alone;
  for (std::uint16_t style : {1, 2, 4, 8}) {
    std::filesystem::remove(Path());
    ASSERT_TRUE(WriteFont(style));
    alone[style] = ReadHostFile(Path());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path());
    for (std::uint16_t s : c.before) ASSERT_TRUE(WriteFont(s));
    auto before = ParseChain(ReadHostFile(Path()));
    ASSERT_EQ(before.size(), c.before.size());
    const long long oldLength =
        std::filesystem::exists(Path()) ? (long long)std::filesystem::file_size(Path()) : 0;
    ui.Clear();
    ui.QueueAnswers({plat::ui::IDYES});
    ASSERT_TRUE(WriteFont(c.write));

    bool replacing = std::find(c.before.begin(), c.before.end(), c.write) != c.before.end();
    if (replacing) {
      ASSERT_EQ(ui.boxes().size(), 1u);
      EXPECT_EQ(ui.boxes()[0].text, "Font exists; overwrite?");
      EXPECT_EQ(ui.boxes()[0].caption, "KERNOLA Warning");
      EXPECT_EQ(ui.boxes()[0].flags & plat::ui::MB_TYPEMASK, plat::ui::MB_YESNO);
    } else {
      EXPECT_TRUE(ui.boxes().empty());
    }
    std::uint8_t expectedFonts = 0;
    for (std::uint16_t s : c.before)
      if (s != c.write) expectedFonts |= std::uint8_t(s);
    EXPECT_EQ(Qgl().cFontsInFile, expectedFonts);

    auto after = ParseChain(ReadHostFile(Path()));
    std::vector<std::uint16_t> expectedOrder;
    for (std::uint16_t s : c.before)
      if (s != c.write) expectedOrder.push_back(s);
    expectedOrder.push_back(c.write);
    ASSERT_EQ(after.size(), expectedOrder.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].style, expectedOrder[i]) << i;
      // Every block, old or new, is byte for byte the font written alone,
      // apart from its length word.
      const Bytes& ref = alone[after[i].style];
      ASSERT_EQ(after[i].bytes.size(), ref.size()) << i;
      EXPECT_TRUE(std::equal(after[i].bytes.begin() + 2, after[i].bytes.end(), ref.begin() + 2)) << i;
    }
    // A block added after the old ones starts where the file ended.
    if (!replacing && !c.before.empty()) {
      EXPECT_EQ(after.back().start, oldLength);
    }
  }
}

TEST_F(QglWriterTest, DecliningToOverwriteLeavesTheFileAlone) {
  ASSERT_TRUE(WriteFont(1));
  ASSERT_TRUE(WriteFont(2));
  Bytes before = ReadHostFile(Path());
  ui.Clear();
  ui.QueueAnswers({plat::ui::IDNO});
  EXPECT_FALSE(WriteFont(2));
  ASSERT_EQ(ui.boxes().size(), 1u);  // the question, no other message
  EXPECT_EQ(ReadHostFile(Path()), before);
}

TEST_F(QglWriterTest, ABatchReplacesWithoutAsking) {
  ASSERT_TRUE(WriteFont(4));
  Report().fConvertAll = true;
  ui.Clear();
  ASSERT_TRUE(WriteFont(4));
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(ParseChain(ReadHostFile(Path())).size(), 1u);
}

TEST_F(QglWriterTest, IsFontInFileAndNextFontInFile) {
  ASSERT_TRUE(WriteFont(1));
  ASSERT_TRUE(WriteFont(8));
  auto blocks = ParseChain(ReadHostFile(Path()));
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\OUT\\TEST.QGL", &of, plat::OF_READ);
  ASSERT_GT(h, 0);
  EXPECT_EQ(IsFontInFile(h, "ignored", 1), 1);
  EXPECT_EQ(IsFontInFile(h, nullptr, 8), 1);
  EXPECT_EQ(IsFontInFile(h, "Test-Style2", 2), 0);
  EXPECT_EQ(IsFontInFile(h, "x", 9), 0);  // style codes are compared whole
  EXPECT_EQ(NextFontInFile(h, 0), blocks[1].start);
  EXPECT_EQ(Qgl().fTempHead.u16(QGLHEADER::kStyle), 1);
  EXPECT_EQ(NextFontInFile(h, blocks[1].start), 0u);  // the last block
  EXPECT_EQ(Qgl().fTempHead.u16(QGLHEADER::kStyle), 8);
  EXPECT_EQ(NextFontInFile(h, 1000000), 0u);  // nothing to read: fTempHead keeps its bytes
  EXPECT_EQ(Qgl().fTempHead.u16(QGLHEADER::kStyle), 8);
  plat::FileClose(h);
}

// Damaged chains: every walk ends, and the writer neither crashes nor
// writes a block that no reader could reach.
TEST_F(QglWriterTest, DamagedChains) {
  ASSERT_TRUE(WriteFont(1));
  const Bytes good = ReadHostFile(Path());
  struct Case {
    const char* what;
    Bytes file;
    bool found1;  // IsFontInFile(style 1)
    bool opens;   // OpenQgl accepts it for a style-2 font
  };
  auto withLength = [&](std::uint16_t len, std::size_t extra) {
    Bytes b = good;
    b.resize(b.size() + extra, 0xEE);
    PutLE16(b.data(), len);
    return b;
  };
  Bytes loop;  // length words of 1 over a long run: a walk of many short steps
  loop.assign(20000, 0);
  for (std::size_t i = 0; i + 1 < loop.size(); i += 2) PutLE16(&loop[i], 1);
  Case cases[] = {
      {"length word past the end", withLength(60000, 0), true, true},
      {"length word inside the header", withLength(10, 0), true, true},
      {"a header cut short", Bytes(good.begin(), good.begin() + 100), false, false},
      {"one byte", Bytes{0x01}, false, false},
      {"a run of tiny length words", loop, true, true},  // its style word reads 1
      {"a last block of 64 KiB or more", withLength(0, 70000), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(Path(), c.file);
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile("C:\\OUT\\TEST.QGL", &of, plat::OF_READ);
    ASSERT_GT(h, 0);
    EXPECT_EQ(IsFontInFile(h, "", 1), c.found1 ? 1 : 0);
    plat::FileClose(h);

    ui.Clear();
    Preset(2);
    std::uint32_t start = 0;
    plat::HFILE w = OpenQgl(kDir, kFile, &of, &start);
    if (!c.opens) {
      EXPECT_EQ(w, 0);
      ASSERT_EQ(ui.boxes().size(), 1u);
      EXPECT_EQ(ui.boxes()[0].text, "Can't open the .QGL file. Check your disks.");
      EXPECT_EQ(ReadHostFile(Path()), c.file);
      continue;
    }
    ASSERT_GT(w, 0);
    EXPECT_EQ(start, c.file.size());
    // Closed without being put in place, it leaves the damaged file exactly.
    plat::FileClose(w);
    EXPECT_EQ(ReadHostFile(Path()), c.file);
  }
}

TEST_F(QglWriterTest, ChainingOntoADamagedLengthWordReachesTheNewBlock) {
  ASSERT_TRUE(WriteFont(1));
  Bytes f = ReadHostFile(Path());
  PutLE16(f.data(), 60000);  // points past the end
  WriteHostFile(Path(), f);
  ASSERT_TRUE(WriteFont(2));
  auto blocks = ParseChain(ReadHostFile(Path()));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].length, f.size());
  EXPECT_EQ(blocks[1].style, 2);
}

TEST_F(QglWriterTest, RegisterCharDropsKeysOutsideTheRange) {
  Preset(1);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  const long len = plat::FileLength(h);
  for (std::uint16_t key : {301, 31, 0, 65535}) {
    EXPECT_EQ(RegisterChar(h, MakePentets({{0, 0, M}, {10, 10, L}}), 500, key), REGCHAR_DROPPED) << key;
    EXPECT_EQ(plat::FileLength(h), len);
    EXPECT_EQ(Keys().nLastChar, 33);
  }
  EXPECT_EQ(Qgl().fHead.u16(QGLHEADER::kMaxWidth), 0);
  // Key 300 is the last one stored.
  EXPECT_EQ(RegisterChar(h, MakePentets({{0, 0, M}, {10, 10, L}}), 500, 300), REGCHAR_DONE);
  EXPECT_EQ(Keys().nLastChar, 300);
  EXPECT_EQ(Qgl().FFOffsetArray[268].nWidth, 500);
  EXPECT_EQ(Qgl().FFOffsetArray[268].wOffset, QGL_FIXED_SIZE);
  plat::FileClose(h);
}

TEST_F(QglWriterTest, RegisterCharKeepsTheLaterDefinitionAndUnsignedWidths) {
  Preset(1);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  EXPECT_EQ(RegisterChar(h, MakePentets({{0, 0, M}, {10, 10, L}}), 500, 65), REGCHAR_DONE);
  EXPECT_EQ(RegisterChar(h, MakePentets({{0, 0, M}, {20, 20, L}}), 400, 65), REGCHAR_DONE);
  EXPECT_EQ(Qgl().FFOffsetArray[33].nWidth, 400);
  EXPECT_EQ(Qgl().FFOffsetArray[33].wOffset, QGL_FIXED_SIZE + 9);      // the first stays unreferenced
  EXPECT_EQ(RegisterChar(h, MakePentets({}), 450, 65), REGCHAR_DONE);  // no outline: offset kept
  EXPECT_EQ(Qgl().FFOffsetArray[33].wOffset, QGL_FIXED_SIZE + 9);
  EXPECT_EQ(Qgl().FFOffsetArray[33].nWidth, 450);
  EXPECT_EQ(Qgl().fHead.u16(QGLHEADER::kMaxWidth), 500);
  EXPECT_EQ(RegisterChar(h, MakePentets({}), -1, 66), REGCHAR_DONE);  // 0xFFFF as unsigned
  EXPECT_EQ(Qgl().fHead.u16(QGLHEADER::kMaxWidth), 0xFFFF);
  plat::FileClose(h);
}

TEST_F(QglWriterTest, SubstitutionStoresTrisAsDelivered) {
  Conv().nCnvtType = CNVT_SUBSTITUTION;
  Preset(1);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  plat::Block tris = plat::Block::Alloc(7);  // two tris and a stray byte
  const std::uint8_t raw[7] = {0x80, 5, 6, 0x89, 0, 0, 0xAA};
  std::memcpy(tris.data(), raw, 7);
  EXPECT_EQ(RegisterChar(h, std::move(tris), 300, 65), REGCHAR_DONE);
  EXPECT_EQ(RegisterChar(h, plat::Block(), 200, 32), REGCHAR_DONE);
  EXPECT_EQ(plat::FileLength(h), long(QGL_FIXED_SIZE) + 6);
  ASSERT_EQ(CloseQgl(h), 1);
  Bytes f = ReadHostFile(Path());
  EXPECT_TRUE(std::equal(raw, raw + 6, f.begin() + QGL_FIXED_SIZE));
}

TEST_F(QglWriterTest, HeaderCompletion) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::uint16_t, std::int16_t, bool>> chars;  // key, width, outlined
    std::int16_t avg;
    std::uint16_t def;
  } cases[] = {
      {"space width, no outline", {{32, 250, false}, {33, 100, true}, {88, 700, true}}, 250, 33},
      {"no space width, X outlined",
       {{32, 0, false}, {46, 90, true}, {88, 610, true}, {90, 10, true}},
       610,
       46},
      {"X without outline: the mean", {{88, 600, false}, {65, 100, true}, {66, 101, true}}, 101, 65},
      {"mean rounds half up", {{65, 100, true}, {66, 103, true}}, 102, 65},
      {"a negative mean drops its fraction", {{65, -3, true}, {66, -4, true}, {67, -4, true}}, -3, 65},
      {"nothing outlined", {{65, 100, false}, {66, 103, false}}, 0, 67},
      {"only the period", {{46, 77, true}}, 77, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path());
    Preset(1);
    std::uint32_t start;
    plat::HFILE h = OpenTestQgl(&start);
    ASSERT_GT(h, 0);
    for (auto [key, width, outlined] : c.chars) {
      plat::Block p = outlined ? MakePentets({{0, 0, M}, {10, 10, L}}) : MakePentets({});
      ASSERT_EQ(RegisterChar(h, std::move(p), width, key), REGCHAR_DONE);
    }
    ASSERT_EQ(DumpInFFOffsetArray(h, start, 1000), 1);
    ASSERT_EQ(CloseQgl(h), 1);
    auto blocks = ParseChain(ReadHostFile(Path()));
    ASSERT_EQ(blocks.size(), 1u);
    const Bytes& b = blocks[0].bytes;
    EXPECT_EQ(std::int16_t(GetLE16(&b[QGLHEADER::kAvgWidth])), c.avg);
    EXPECT_EQ(GetLE16(&b[QGLHEADER::kDefaultChar]), c.def);
    EXPECT_EQ(GetLE16(&b[QGLHEADER::kEmSize]), 1000);
    EXPECT_EQ(GetLE16(&b[QGLHEADER::kEmSize2]), 1000);
    EXPECT_EQ(GetLE16(&b[QGLHEADER::kLastChar]), Keys().nLastChar);
  }
}

TEST_F(QglWriterTest, CopyrightNoticeBehindThePostScriptName) {
  struct Case {
    std::size_t nameLen;
    const char* notice;
    std::string stored;  // what follows the name's NUL, up to 0xEB
  } cases[] = {
      {10, "Copyright (c) 1990 Somebody", "Copyright (c) 1990 Somebody"},
      {10, "", ""},
      {70, "Copyright (c) 1990", "Copyrigh"},  // 78 - 70 characters
      {77, "Copyright", "C"},
      {78, "Copyright", ""},
      {79, "Copyright", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path());
    Preset(1);
    Qgl().fHead.set_psName(std::string(c.nameLen, 'N'));
    std::strcpy(Conv().szCopyrightNotice, c.notice);
    std::uint32_t start;
    plat::HFILE h = OpenTestQgl(&start);
    ASSERT_GT(h, 0);
    ASSERT_EQ(DumpInFFOffsetArray(h, start, 512), 1);
    ASSERT_EQ(CloseQgl(h), 1);
    Bytes f = ReadHostFile(Path());
    std::string name(reinterpret_cast<const char*>(&f[0x9C]));
    EXPECT_EQ(name, std::string(c.nameLen, 'N'));
    std::string after(reinterpret_cast<const char*>(&f[0x9C + c.nameLen + 1]));
    if (c.nameLen + 1 < 0xEB - 0x9C) {
      EXPECT_EQ(after, c.stored) << c.nameLen;
    }
    EXPECT_EQ(f[0xEB], 0);
    for (std::size_t i = 0x9C + c.nameLen + 1 + c.stored.size(); i <= 0xEB; ++i) EXPECT_EQ(f[i], 0) << i;
  }
}

// No offset or length word may wrap: a block never reaches 64 KiB.
TEST_F(QglWriterTest, BlocksStayWithinSixteenBits) {
  Report().fConvertAll = true;  // the 299-pentet outlines would each ask message 50
  Preset(1);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  std::vector<PENTET> big;
  for (int i = 0; i < 299; ++i)
    big.push_back({std::int16_t(i), std::int16_t(i & 1), std::uint8_t(i ? L : M)});
  int rc = REGCHAR_DONE;
  std::uint16_t key = 32;
  while (rc == REGCHAR_DONE && key <= 300) {
    rc = RegisterChar(h, MakePentets(big), 500, key++);
    EXPECT_FALSE(QglGrowthExceeded(h) && rc == REGCHAR_DONE);
  }
  EXPECT_EQ(rc, REGCHAR_TOOLARGE);
  EXPECT_TRUE(QglGrowthExceeded(h));
  EXPECT_LE(plat::FileLength(h) - long(start), 0xFFFF);
  for (int i = 0; i < QGL_NUM_ENTRIES; ++i) EXPECT_LE(long(Qgl().FFOffsetArray[i].wOffset) + 900, 0xFFFF);

  // Kern lists meet the same edge.
  Qgl().bBlockFull = false;
  const long room = 0xFFFF - (plat::FileLength(h) - long(start));
  plat::Block kern = plat::Block::Alloc(std::size_t(room / 4 + 8) * QGL_KERNPAIR_SIZE);
  for (std::size_t i = 0; i < kern.size() / QGL_KERNPAIR_SIZE; ++i) PutKernPair(kern, i, {65, 1});
  Qgl().FFOffsetArray[0].hKern = std::move(kern);
  EXPECT_EQ(DumpKerns(h, start), DUMPKERNS_TOOLARGE);
  EXPECT_LE(plat::FileLength(h) - long(start), 0xFFFF);
  plat::FileClose(h);
}

TEST_F(QglWriterTest, DumpKernsGrowthLimitAndUnterminatedBlocks) {
  Preset(1);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  Keys().nLastChar = 100;
  plat::Block a = plat::Block::Alloc(2 * QGL_KERNPAIR_SIZE);  // no closing record
  PutKernPair(a, 0, {66, -5});
  PutKernPair(a, 1, {67, -6});
  plat::Block b = plat::Block::Alloc(3 * QGL_KERNPAIR_SIZE);  // records after the end are not written
  PutKernPair(b, 0, {65, 7});
  PutKernPair(b, 2, {99, 9});
  plat::Block beyond = plat::Block::Alloc(QGL_KERNPAIR_SIZE);  // past nLastChar: not written
  PutKernPair(beyond, 0, {65, 1});
  Qgl().FFOffsetArray[65 - 32].hKern = std::move(a);
  Qgl().FFOffsetArray[86 - 32].hKern = std::move(b);
  Qgl().FFOffsetArray[150 - 32].hKern = std::move(beyond);
  ASSERT_EQ(DumpKerns(h, start), DUMPKERNS_DONE);
  EXPECT_EQ(Qgl().FFOffsetArray[65 - 32].wKern, QGL_FIXED_SIZE);
  EXPECT_EQ(Qgl().FFOffsetArray[86 - 32].wKern, QGL_FIXED_SIZE + 12);
  EXPECT_EQ(plat::FileLength(h), long(QGL_FIXED_SIZE) + 12 + 8);
  EXPECT_TRUE(Qgl().FFOffsetArray[150 - 32].hKern);

  plat::FileClose(h);
}

// The growth limit counts the whole file from its length after OpenQgl; a
// block after a large font of another style reaches it with kern lists.
TEST_F(QglWriterTest, DumpKernsStopsAtTheGrowthLimit) {
  Report().fConvertAll = true;
  Preset(1);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  std::vector<PENTET> big;
  for (int i = 0; i < 299; ++i)
    big.push_back({std::int16_t(i), std::int16_t(i & 1), std::uint8_t(i ? L : M)});
  for (std::uint16_t key = 32; key < 32 + 70; ++key)
    ASSERT_EQ(RegisterChar(h, MakePentets(big), 1, key), REGCHAR_DONE);
  ASSERT_EQ(DumpInFFOffsetArray(h, start, 512), 1);
  ASSERT_EQ(CloseQgl(h), 1);

  Preset(2);
  h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  ASSERT_GT(plat::FileLength(h), 64998);
  // As if 64998 bytes had been written since: the next kern record passes the limit.
  Qgl().dwSizeQglFile = std::uint32_t(plat::FileLength(h) - 64998);
  plat::Block c = plat::Block::Alloc(2 * QGL_KERNPAIR_SIZE);
  PutKernPair(c, 0, {65, 1});
  Qgl().FFOffsetArray[1].hKern = std::move(c);
  EXPECT_EQ(DumpKerns(h, start), DUMPKERNS_TOOLARGE);
  EXPECT_EQ(plat::FileLength(h) - long(start), long(QGL_FIXED_SIZE) + 4);  // stopped after one record
  plat::FileClose(h);
}

TEST_F(QglWriterTest, CollapseWithoutMemoryLeavesTheFileAsItWas) {
  ASSERT_TRUE(WriteFont(1));
  ASSERT_TRUE(WriteFont(2));
  ASSERT_TRUE(WriteFont(4));
  const Bytes before = ReadHostFile(Path());
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\OUT\\TEST.QGL", &of, plat::OF_READWRITE);
  ASSERT_GT(h, 0);
  ui.Clear();
  plat::FailNthAllocation(1);
  EXPECT_EQ(CollapseFontFile(h, "", 2), 0);
  plat::FailNthAllocation(0);
  EXPECT_EQ(plat::FileTell(h), plat::FileLength(h));
  plat::FileClose(h);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "got problem #34");
  EXPECT_EQ(ReadHostFile(Path()), before);

  // Through OpenQgl the new block then goes beside the old one.
  ui.QueueAnswers({plat::ui::IDYES});
  plat::FailNthAllocation(1);
  ASSERT_TRUE(WriteFont(2));
  auto blocks = ParseChain(ReadHostFile(Path()));
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[1].style, 2);
  EXPECT_EQ(blocks[3].style, 2);
}

// A disk that fills up: message 53 (3 when not even the copy of the file
// fits), and the file stays as it was byte for byte, keeping the fonts
// already in it.
TEST_F(QglWriterTest, DiskFullLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> before;
    long slack;  // bytes the drive still takes after a copy of the file
    bool opens;  // OpenQgl gets its header and array written
    bool batch;
    const char* message;
  } cases[] = {
      {"new file, header cut", {}, 100, false, false, "The destination disk is full; conversion aborted."},
      {"new file, array cut", {}, 1000, false, true, "The destination disk is full; conversion aborted."},
      {"new file, definitions cut",
       {},
       2100,
       true,
       false,
       "The destination disk is full; conversion aborted."},
      {"second style, no room for the copy",
       {1},
       -10,
       false,
       false,
       "Can't open the .QGL file. Check your disks."},
      {"second style, header cut",
       {1},
       10,
       false,
       false,
       "The destination disk is full; conversion aborted."},
      {"second style, definitions cut",
       {1},
       2060,
       true,
       true,
       "The destination disk is full; conversion aborted."},
      {"third style, definitions cut",
       {1, 4},
       2070,
       true,
       false,
       "The destination disk is full; conversion aborted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::SetDriveSizeLimit('C', -1);
    std::filesystem::remove(Path());
    for (std::uint16_t s : c.before) ASSERT_TRUE(WriteFont(s));
    const bool existed = std::filesystem::exists(Path());
    const Bytes before = existed ? ReadHostFile(Path()) : Bytes();
    plat::SetDriveSizeLimit('C', UsedOnC() + long(before.size()) + c.slack);
    Report().fConvertAll = c.batch;
    Report().bDiskNotFull = true;
    ui.Clear();

    Preset(2);
    std::uint32_t start;
    plat::HFILE h = OpenTestQgl(&start);
    if (c.opens) {
      ASSERT_GT(h, 0);
      int rc = REGCHAR_DONE;
      for (std::uint16_t key = 65; key < 90 && rc == REGCHAR_DONE; ++key) {
        std::vector<PENTET> v{{0, 0, M}};
        for (int i = 1; i < 40; ++i) v.push_back({std::int16_t(i * 10), std::int16_t(key), L});
        rc = RegisterChar(h, MakePentets(v), 500, key);
      }
      EXPECT_EQ(rc, REGCHAR_WRITEFAIL);
      plat::FileClose(h);  // the driver's abort
    } else {
      EXPECT_EQ(h, 0);
    }
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, c.message);
    EXPECT_EQ(ui.boxes()[0].caption, c.batch ? "KERNOLA Warning" : "Error");
    EXPECT_EQ(Report().bDiskNotFull, !c.batch);
    EXPECT_EQ(std::filesystem::exists(Path()), existed);
    if (existed) {
      EXPECT_EQ(ReadHostFile(Path()), before);
    }
    Report().fConvertAll = false;
  }
  plat::SetDriveSizeLimit('C', -1);
}

TEST_F(QglWriterTest, AbortAfterAReplacementLeavesTheFileAsItWas) {
  ASSERT_TRUE(WriteFont(1));
  ASSERT_TRUE(WriteFont(2));
  ASSERT_TRUE(WriteFont(8));
  const Bytes three = ReadHostFile(Path());
  // Replace the middle style, then abort: the old style-2 font was only
  // taken out of the copy, so the file keeps all three.
  ui.QueueAnswers({plat::ui::IDYES});
  Preset(2);
  std::uint32_t start;
  plat::HFILE h = OpenTestQgl(&start);
  ASSERT_GT(h, 0);
  ASSERT_EQ(RegisterChar(h, MakePentets({{0, 0, M}, {5, 5, L}}), 10, 65), REGCHAR_DONE);
  // Until it is put in place the file holds what it held.
  EXPECT_EQ(ReadHostFile(Path()), three);
  plat::FileClose(h);
  EXPECT_EQ(ReadHostFile(Path()), three);
  // Nothing of the copy is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(Host("OUT")))
    EXPECT_FALSE(plat::IsReplacementLeftover(e.path().filename().string())) << e.path();
}

TEST_F(QglWriterTest, OpenFailures) {
  // A destination directory that does not exist.
  Preset(1);
  plat::OFSTRUCT of;
  std::uint32_t start;
  EXPECT_EQ(OpenQgl("C:\\NOWHERE\\", kFile, &of, &start), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Can't open the .QGL file. Check your disks.");
  // A read-only font file is neither emptied nor written.
  ASSERT_TRUE(WriteFont(1));
  const Bytes before = ReadHostFile(Path());
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  ui.Clear();
  Report().fConvertAll = true;
  Preset(2);
  EXPECT_EQ(OpenQgl(kDir, kFile, &of, &start), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "KERNOLA Warning");
  EXPECT_FALSE(Report().bDiskNotFull);
  std::filesystem::permissions(Path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  EXPECT_EQ(ReadHostFile(Path()), before);
}

TEST_F(QglWriterTest, DestinationPathIsBuiltFromTheFields) {
  Preset(1);
  plat::OFSTRUCT of;
  std::uint32_t start;
  plat::HFILE h = OpenQgl("C:\\OUT\\", "A.QGL", &of, &start);
  ASSERT_GT(h, 0);
  ASSERT_EQ(CloseQgl(h), 1);
  EXPECT_STREQ(of.szPathName, "C:\\OUT\\A.QGL");
  h = OpenQgl("C:\\OUT", "B.QGL", &of, &start);
  ASSERT_GT(h, 0);
  ASSERT_EQ(CloseQgl(h), 1);
  EXPECT_STREQ(of.szPathName, "C:\\OUT\\B.QGL");
  EXPECT_TRUE(std::filesystem::exists(Host("OUT/B.QGL")));
}

}  // namespace
