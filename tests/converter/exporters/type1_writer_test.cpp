// The Type 1 writer and its AFM and PFM files on small QGL fonts: the
// encodings, the decrypted charstrings of chosen glyphs, the names, the
// metric files' fields and kerning, and the failures that must leave no
// file looking complete.
#include "converter/exporters/type1_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "converter/core/report.h"
#include "converter/exporters/export_env.h"
#include "converter/exporters/metrics_writer.h"
#include "exp_convert.h"
#include "platform/profile/profile.h"
#include "exp_test_util.h"

namespace {

using namespace exptest;

// ---- a small reader of what the writer wrote ---------------------------------

std::string Decrypt(const std::string& in, std::uint16_t r, std::size_t skip) {
  std::string out;
  for (unsigned char c : in) {
    out += char(c ^ (r >> 8));
    r = std::uint16_t((c + r) * 52845u + 22719u);
  }
  return out.size() >= skip ? out.substr(skip) : std::string();
}

struct Pfb {
  bool ok = false;
  std::string clear, priv, trailer;           // the three segments, the second decrypted
  std::map<std::string, std::string> glyphs;  // name -> decrypted charstring (with its lead bytes)
  std::vector<std::string> order;

  static Pfb Parse(const Bytes& f) {
    Pfb p;
    std::size_t pos = 0;
    std::string seg[3];
    for (int i = 0; i < 3; ++i) {
      if (pos + 6 > f.size() || f[pos] != 0x80 || f[pos + 1] != (i == 1 ? 2 : 1)) return p;
      std::uint32_t len = GetLE32(&f[pos + 2]);
      if (pos + 6 + len > f.size()) return p;
      seg[i].assign(f.begin() + long(pos + 6), f.begin() + long(pos + 6 + len));
      pos += 6 + len;
    }
    if (pos + 2 != f.size() || f[pos] != 0x80 || f[pos + 1] != 3) return p;
    p.clear = seg[0];
    p.priv = Decrypt(seg[1], EEXEC_R, 4);
    p.trailer = seg[2];
    // Glyph lines: "/name len RD <bytes> ND\r\n".
    std::size_t at = p.priv.find("dict dup begin\r", p.priv.find("/CharStrings"));
    at = at == std::string::npos ? at : at + 15;
    while (at != std::string::npos && at < p.priv.size() && p.priv[at] == '/') {
      std::size_t sp = p.priv.find(' ', at);
      std::string name = p.priv.substr(at + 1, sp - at - 1);
      int len = std::atoi(p.priv.c_str() + sp + 1);
      std::size_t rd = p.priv.find(" RD ", sp);
      p.glyphs[name] = Decrypt(p.priv.substr(rd + 4, std::size_t(len)), CHARSTRING_R, 0);
      p.order.push_back(name);
      at = rd + 4 + std::size_t(len);
      if (p.priv.compare(at, 5, " ND\r\n") != 0) return p;
      at += 5;
    }
    p.ok = true;
    return p;
  }

  // A charstring as text: numbers and command names, lead bytes dropped.
  std::string Program(const std::string& name) const {
    auto it = glyphs.find(name);
    if (it == glyphs.end()) return "<missing>";
    const std::string& cs = it->second;
    std::ostringstream o;
    for (std::size_t i = 4; i < cs.size(); ++i) {
      int v = static_cast<unsigned char>(cs[i]);
      if (i > 4) o << ' ';
      if (v >= 32 && v <= 246)
        o << v - 139;
      else if (v >= 247 && v <= 250)
        o << (v - 247) * 256 + static_cast<unsigned char>(cs[++i]) + 108;
      else if (v >= 251 && v <= 254)
        o << -(v - 251) * 256 - static_cast<unsigned char>(cs[++i]) - 108;
      else if (v == 255) {
        std::uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u = (u << 8) | static_cast<unsigned char>(cs[++i]);
        o << std::int32_t(u);
      } else {
        static const std::map<int, const char*> names = {{13, "hsbw"},   {9, "closepath"}, {21, "rmoveto"},
                                                         {5, "rlineto"}, {8, "rrcurveto"}, {14, "endchar"}};
        auto n = names.find(v);
        o << (n == names.end() ? "?" : n->second);
      }
    }
    return o.str();
  }
};

// A key's outline as tris from absolute points (command per point).
Bytes Outline(const std::vector<std::tuple<int, int, int>>& pts) {
  Bytes t;
  int px = 0, py = 0;
  for (auto [cmd, x, y] : pts) {
    PutTri(&t, cmd, x - px, y - py);
    px = x, py = y;
  }
  PutEnd(&t);
  return t;
}
// Clockwise (y up), as the orientation check leaves an outer contour.
const Bytes kSquare = Outline({{0, 100, 0}, {1, 100, 300}, {1, 400, 300}, {1, 400, 0}});

class Type1WriterTest : public ExpEnv {
 protected:
  void SetUp() override {
    ExpEnv::SetUp();
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\PFB"));
    SetTestATMDirs("", "");
    Type1Writer().Reset();
  }
  // em 1000 keeps every value as written.
  static BlockImage Font(std::uint16_t style = STYLE_NORMAL) {
    BlockImage img(style, "Test-Font");
    img.head.set_u16(QGLHEADER::kEmSize, 1000);
    img.head.set_u16(QGLHEADER::kEmSize2, 1000);
    img.head.set_u16(QGLHEADER::kLastChar, 90);
    img.head.set_u16(QGLHEADER::kAvgWidth, 480);
    img.chars[65].tris = kSquare;
    img.chars[65].width = 500;
    return img;
  }
  bool Export(const BlockImage& img, const std::string& name = "TEST") {
    WriteHostFile(Host("FONTS/" + name + ".QGL"), img.Build());
    return ExportQglToType1("C:\\FONTS", name + ".QGL", 0, "C:\\PFB", name + ".PFB");
  }
  Pfb ReadPfb(const std::string& name = "TEST") {
    return Pfb::Parse(ReadHostFile(Host("PFB/" + name + ".PFB")));
  }
  std::string Afm(const std::string& name = "TEST") {
    Bytes b = ReadHostFile(Host("PFB/" + name + ".AFM"));
    return std::string(b.begin(), b.end());
  }
  Bytes Pfm(const std::string& name = "TEST") { return ReadHostFile(Host("PFB/" + name + ".PFM")); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> v;
    for (const auto& b : ui.boxes()) v.push_back(b.text);
    return v;
  }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- encodings ---------------------------------------------------------------

TEST(Type1Encoding, CharstringNumbers) {
  struct Case {
    std::int32_t v;
    std::vector<int> bytes;
  };
  const Case cases[] = {{0, {139}},
                        {-107, {32}},
                        {107, {246}},
                        {108, {247, 0}},
                        {1131, {250, 255}},
                        {-108, {251, 0}},
                        {-1131, {254, 255}},
                        {1132, {255, 0, 0, 4, 108}},
                        {-1132, {255, 255, 255, 251, 148}},
                        {250, {247, 142}}};
  for (const Case& c : cases) {
    std::uint8_t out[8];
    int n = 0;
    MakeByteArray(out, &n, c.v);
    EXPECT_EQ(std::vector<int>(out, out + n), c.bytes) << c.v;
  }
}

TEST(Type1Encoding, RoundingAndTheRegisters) {
  const std::pair<float, int> rounds[] = {{0.5f, 1},   {-0.5f, -1}, {1.49f, 1},
                                          {-2.5f, -3}, {0.0f, 0},   {2.5f, 3}};
  for (auto [v, want] : rounds) EXPECT_EQ(Round(v), want) << v;
  // Both registers against the decryption written out separately above.
  for (std::uint16_t start : {EEXEC_R, CHARSTRING_R}) {
    const std::string plain = "dup /Private 9 dict dup begin\r\x00\xff";
    std::string enc;
    std::uint16_t r = start;
    for (unsigned char c : plain) enc += char(EncryptByte(c, &r));
    EXPECT_NE(enc, plain);
    EXPECT_EQ(Decrypt(enc, start, 0), plain);
  }
}

TEST(Type1Encoding, UniqueIDFromTheName) {
  struct Case {
    const char* name;
    std::uint32_t id;
  };
  const Case cases[] = {{"A", (999999u + 65u * 20000u) & 0xFFFFFFu},
                        {"AB", (999999u + 65u * 20000u + 66u * 35000u) & 0xFFFFFFu},
                        {"", 999999u}};
  for (const Case& c : cases) {
    std::snprintf(Type1Writer().szTavixAdobeName, PFB_NAME_SIZE, "%s", c.name);
    EXPECT_EQ(CalculateUniqueID(), c.id) << c.name;
  }
  // Long names wrap around in 32 bits and keep 24.
  std::string longName(79, 'z');
  std::snprintf(Type1Writer().szTavixAdobeName, PFB_NAME_SIZE, "%s", longName.c_str());
  std::uint32_t sum = 999999, w = 20000;
  for (char ch : longName) sum += std::uint32_t(ch) * w, w += 15000;
  EXPECT_EQ(CalculateUniqueID(), sum & 0xFFFFFFu);
}

// The PFM kern table's order is that of an insertion sort moving each pair
// in front of all pairs of the same key word before it: pairs of one word
// come out in the reverse of their order in the table.
TEST(Type1Encoding, PfmKernPairsInTheInsertionSortsOrder) {
  auto insertionSorted = [](std::vector<std::uint8_t> v, std::size_t at, int n) {
    std::uint8_t* p = v.data() + at;
    for (int i = 1; i < n; ++i) {
      std::uint8_t x[4];
      std::memcpy(x, p + 4 * i, 4);
      const int w = x[0] | (x[1] << 8);
      int j = i;
      while (j > 0 && (p[4 * (j - 1)] | (p[4 * (j - 1) + 1] << 8)) >= w) {
        std::memcpy(p + 4 * j, p + 4 * (j - 1), 4);
        --j;
      }
      std::memcpy(p + 4 * j, x, 4);
    }
    return v;
  };
  struct Case {
    int pairs;
    int keys;
    unsigned seed;
  };
  const Case cases[] = {{0, 1, 1},  {1, 1, 2},    {2, 1, 3},    {7, 2, 4},
                        {40, 3, 5}, {300, 20, 6}, {511, 60, 7}, {511, 511, 8}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> v(3);  // bytes before the table stay as they are
    std::uint32_t x = c.seed;
    auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFF; };
    for (int i = 0; i < c.pairs; ++i) {
      const unsigned k = next() % unsigned(c.keys);
      v.push_back(std::uint8_t(0x20 + k % 8));  // left and right keys: the word
      v.push_back(std::uint8_t(0x20 + k / 8));
      const unsigned amount = next();
      v.push_back(std::uint8_t(amount));
      v.push_back(std::uint8_t(amount >> 8));
    }
    v.push_back(0xAB);  // nor after it
    std::vector<std::uint8_t> got = v;
    SortPfmKerns(&got, 3, c.pairs);
    EXPECT_EQ(got, insertionSorted(v, 3, c.pairs)) << c.pairs << " pairs of " << c.keys << " words";
  }
}

TEST(Type1Encoding, GlyphNamesOfStandardAndSymbolFonts) {
  struct Case {
    std::uint16_t key;
    bool standard;
    const char* name;
  };
  const Case cases[] = {{65, true, "A"},      {65, false, "c65"}, {32, true, "space"},     {0, false, "c0"},
                        {255, false, "c255"}, {9, false, "c9"},   {65535, false, "c65535"}};
  for (const Case& c : cases) {
    char buf[8];
    EXPECT_STREQ(GlyphName(c.key, c.standard, buf), c.name) << c.key;
    EXPECT_EQ(GlyphName(c.key, c.standard), c.name) << c.key;
  }
}

TEST(Type1Encoding, OutsideNamesCannotChangeTheProgram) {
  EXPECT_EQ(PSLiteralName("My Font(x)/y%z"), "My_Font_x__y_z");
  EXPECT_EQ(PSLiteralName(""), "Untitled");
  EXPECT_EQ(PSStringBody("a(b)c\\d\re"), "a\\(b\\)c\\\\d\\015e");
  EXPECT_EQ(PSStringBody("caf\xE9"), "caf\\351");
  EXPECT_EQ(OneLine("two\r\nlines"), "two  lines");
}

// ---- the font program -------------------------------------------------------

TEST_F(Type1WriterTest, TheNotdefGlyphAndTheSegments) {
  ASSERT_TRUE(Export(Font()));
  Pfb p = ReadPfb();
  ASSERT_TRUE(p.ok);
  const std::string notdef = p.glyphs[".notdef"];
  EXPECT_EQ(Bytes(notdef.begin(), notdef.end()),
            (Bytes{0x14, 0x15, 0x16, 0x17, 0x8B, 0xF7, 0x8E, 0x0D, 0x0E}));
  EXPECT_EQ(p.order.front(), ".notdef");
  EXPECT_EQ(p.clear.substr(0, 39), "%!PS-AdobeFont-1.0: Test_Family-Normal ");
  EXPECT_TRUE(Has(
      p.clear,
      "\r%%Creator: Tavix's Kernola\r%BasedOn: TEST.QGL 1\r%%DesignSize: 720\r%%VMusage: 38000 40000\r%% "));
  EXPECT_TRUE(Has(p.clear, "/FontMatrix [0.001000 0 0 0.001000 0 0] readonly def\r"));
  EXPECT_TRUE(Has(p.clear, "/Encoding StandardEncoding def\r"));
  EXPECT_EQ(p.clear.substr(p.clear.size() - 34), "currentdict end\rcurrentfile eexec\r");
  EXPECT_TRUE(Has(p.priv, "/password 5839 def\r"));
  EXPECT_TRUE(Has(p.priv,
                  "end\rend\rreadonly put\rnoaccess put\rdup /FontName get exch definefont pop\rmark "
                  "currentfile closefile\r"));
  std::string zeros;
  for (int i = 0; i < 64; ++i) zeros += "00000000\r\n";
  EXPECT_EQ(p.trailer, zeros + "cleartomark\r\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Type1WriterTest, WhichKeysBecomeGlyphs) {
  BlockImage img = Font();
  img.head.set_u16(QGLHEADER::kFirstChar, 10);  // keys below 32 are never written
  img.head.set_family("");                      // no quotesingle copy
  img.chars[20].tris = kSquare;
  img.chars[66].width = 0;                                     // no outline, no width: missing
  img.chars[67].width = 300;                                   // no outline, a width: empty glyph
  img.chars[90].tris = Outline({{0, 0, -50}, {1, 450, 400}});  // the last key counts for the box
  img.chars[90].width = 700;
  ASSERT_TRUE(Export(img));
  Pfb p = ReadPfb();
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(Has(p.priv, "2 index /CharStrings 60 dict dup begin\r")) << "last key - 30";
  EXPECT_EQ(p.glyphs.count("B"), 0u);
  EXPECT_EQ(p.Program("C"), "0 300 hsbw endchar");
  EXPECT_EQ(p.Program("space"), "0 480 hsbw endchar") << "key 32 is always written, with the average width";
  EXPECT_EQ(p.order.size(), 5u);  // .notdef space A C Z
  EXPECT_TRUE(Has(p.clear, "/FontBBox {0 -50 450 400} readonly def\r")) << p.clear;
}

TEST_F(Type1WriterTest, CharstringsOfOutlines) {
  struct Case {
    const char* what;
    Bytes tris;
    const char* program;
  };
  const Case cases[] = {
      // Every contour runs the other way than in the QGL outline (Type 1
      // outer contours run counter-clockwise): from its start along its
      // closing edge, then back; the edge that ends at the start is
      // closepath's.
      {"a square", kSquare,
       "100 500 hsbw 0 0 rmoveto 300 0 rlineto 0 300 rlineto -300 0 rlineto closepath endchar"},
      // The side bearing is the smallest x of every point, dropped move-tos too.
      {"a run of move-tos gives one rmoveto",
       Outline({{0, 10, 10}, {0, 50, 50}, {0, 100, 0}, {1, 100, 100}, {1, 200, 0}}),
       "10 500 hsbw 90 0 rmoveto 100 0 rlineto -100 100 rlineto closepath endchar"},
      {"only move-tos", Outline({{0, 10, 10}, {0, 50, 60}}), "10 500 hsbw 40 60 rmoveto closepath endchar"},
      {"a curve", Outline({{0, 0, 0}, {7, 0, 100}, {7, 100, 200}, {4, 200, 200}}),
       "0 500 hsbw 0 0 rmoveto 200 200 rlineto -100 0 -100 -100 0 -100 rrcurveto closepath endchar"},
      // Counter-clockwise in the QGL block: the reader's orientation check
      // turns it clockwise, the writer back.
      {"a curve that ends where the contour began",
       Outline({{0, 0, 0}, {1, 200, 0}, {7, 200, 100}, {7, 100, 200}, {4, 0, 0}}),
       "0 500 hsbw 0 0 rmoveto 200 0 rlineto 0 100 -100 100 -100 -200 rrcurveto closepath endchar"},
      {"two contours close between them",
       Outline({{0, 0, 0}, {1, 0, 100}, {1, 100, 0}, {0, 300, 0}, {1, 300, 100}, {1, 400, 0}}),
       "0 500 hsbw 0 0 rmoveto 100 0 rlineto -100 100 rlineto closepath 300 -100 rmoveto 100 0 rlineto -100 "
       "100 rlineto "
       "closepath endchar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockImage img = Font();
    img.chars[65].tris = c.tris;
    ASSERT_TRUE(Export(img));
    EXPECT_EQ(ReadPfb().Program("A"), c.program);
    std::filesystem::remove(Host("PFB/TEST.PFB"));
  }
}

TEST_F(Type1WriterTest, NamesStylesAndEncodings) {
  struct Case {
    const char* what;
    std::uint16_t style;
    bool symbol;
    std::vector<const char*> inClear;
    const char* glyph;
  };
  const Case cases[] = {
      {"italic",
       STYLE_ITALIC,
       false,
       {"/FontName /Test-Family-Italic def", "/ItalicAngle 1 def", "/Weight (normal)"},
       "A"},
      {"bold italic",
       STYLE_BOLDITALIC,
       false,
       {"-BoldItalic def", "/Weight (bold)", "/ItalicAngle 1 def"},
       "A"},
      {"a style code 3 is taken as normal",
       3,
       false,
       {"/FontName /Test-Family-Normal def", "/ItalicAngle 0 def"},
       "A"},
      {"a symbol font has its own encoding",
       STYLE_NORMAL,
       true,
       {"/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\rdup 32 /c32 put\r",
        "dup 255 /c255 put\rreadonly def\r"},
       "c65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockImage img = Font(c.style);
    img.head.set_family("Test-Family");
    if (c.symbol) img.head.bytes[QGLHEADER::kStdEncoding] = 0;
    ASSERT_TRUE(Export(img));
    Pfb p = ReadPfb();
    ASSERT_TRUE(p.ok);
    for (const char* s : c.inClear) EXPECT_TRUE(Has(p.clear, s)) << s;
    std::filesystem::remove(Host("PFB/TEST.PFB"));
    EXPECT_TRUE(Has(p.clear, "/FamilyName (Test Family) readonly def")) << "dashes become blanks";
    EXPECT_EQ(p.glyphs.count(c.glyph), 1u);
    const std::string afm = Afm();
    EXPECT_TRUE(Has(afm, std::string("N ") + c.glyph + " ;"));
  }
}

TEST_F(Type1WriterTest, QuoterightIsAlsoWrittenAsQuotesingle) {
  BlockImage img = Font();
  img.chars[39].tris = kSquare;
  ASSERT_TRUE(Export(img));
  Pfb p = ReadPfb();
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.Program("quotesingle"), p.Program("quoteright"));
  EXPECT_TRUE(Has(p.priv, "/CharStrings 61 dict")) << "room for the copy as well";
  EXPECT_FALSE(Has(Afm(), "quotesingle"));
}

TEST_F(Type1WriterTest, NamesFromTheInstalledFontsAndTheirEscapes) {
  // The drawing application's font list names this file.
  ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\ORNAGRAF"));
  WriteHostFile(Host("ORNAGRAF/ORNAGRAF.INI"), [] {
    std::string s = "[OrnagrafFonts]\r\nOther=1 OTHER.QGL 0\r\nOdd(Name)\\X=1 test.qgl 0\r\n";
    return Bytes(s.begin(), s.end());
  }());
  ASSERT_TRUE(Export(Font()));
  Pfb p = ReadPfb();
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(Has(p.clear, "/FullName (Odd\\(Name\\)\\\\X Normal) readonly def\r"));
  EXPECT_TRUE(Has(p.clear, "/FontName /Odd_Name_\\X-Normal def\r"));
  EXPECT_TRUE(Has(Afm(), "FontName Odd_Name_\\X-Normal\r\n"));
}

// The installed name of a QGL file: the first key of [OrnagrafFonts] whose
// value's second word is the file's name, each value as reading that key
// gives it. Against the key-by-key reading, on sections with repeated keys
// (a key reads its first line), keys of other case, blanks around names, a
// value of one word, a value past 80 characters, and a key list past 10000
// characters (the keys beyond it are not looked at).
TEST_F(Type1WriterTest, InstalledNamesAsEachKeyReads) {
  auto keyByKey = [](const std::string& ini, const std::string& file) {
    std::string keys;
    plat::profile::GetPrivateProfileString("OrnagrafFonts", nullptr, "", &keys, 10000, ini.c_str());
    std::string want = file;
    for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t pos = 0; pos < keys.size() && keys[pos] != '\0';) {
      std::size_t end = keys.find('\0', pos);
      if (end == std::string::npos) end = keys.size();
      const std::string key = keys.substr(pos, end - pos);
      pos = end + 1;
      std::string value;
      plat::profile::GetPrivateProfileString("OrnagrafFonts", key.c_str(), "?", &value, 81, ini.c_str());
      char first[81] = {}, second[81] = {};
      if (std::sscanf(value.c_str(), "%80s %80s", first, second) < 2) continue;
      for (char* p = second; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
      if (want == second) return key;
    }
    return std::string();
  };
  std::string big = "[OrnagrafFonts]\r\n";
  for (int i = 0; i < 700; ++i)
    big += "Font" + std::to_string(i) + "-LongName=1 F" + std::to_string(i) + ".QGL 0\r\n";
  // A key cut by the list's end reads as the key it was cut to: keys of 5
  // characters (6 with their NUL) fill 9990, the list keeps 9998.
  std::string cut = "[OrnagrafFonts]\r\n";
  for (int i = 0; i < 1665; ++i) cut += "K" + std::to_string(1000 + i) + "=1 K.QGL 0\r\n";
  cut += "ABCDEFGHIJKL=1 NOPE.QGL 0\r\nABCDEFGH=1 CUT.QGL 0\r\n";
  struct Case {
    std::string ini;
    std::string file;
    std::string name;
  };
  const Case cases[] = {
      {"[OrnagrafFonts]\r\nA=1 X.QGL 0\r\nB=1 Y.QGL 0\r\n", "y.qgl", "B"},
      {"[OrnagrafFonts]\r\nA=1 X.QGL 0\r\nB=1 Y.QGL 0\r\n", "Z.QGL", ""},
      {"[OrnagrafFonts]\r\nA=1 X.QGL 0\r\na=1 Y.QGL 0\r\n", "Y.QGL", ""},  // the second A reads as the first
      {"[OrnagrafFonts]\r\nA=1 X.QGL 0\r\nB=1 Y.QGL 0\r\nb = 1 Y.QGL\r\n", "Y.QGL", "B"},
      {"[OrnagrafFonts]\r\n  Spaced Name  =  2   S.QGL  0\r\n", "S.QGL", "Spaced Name"},
      {"[OrnagrafFonts]\r\nOne=S.QGL\r\nTwo=1 S.QGL\r\n", "S.QGL", "Two"},  // one word is no entry
      {"[OrnagrafFonts]\r\nLong=" + std::string(76, '1') + " LONG.QGL 0\r\n", "LONG.QGL", ""},  // cut at 80
      {"[OrnagrafFonts]\r\nLong=" + std::string(76, '1') + " LON.QGL 0\r\n", "LON", "Long"},
      {"[Other]\r\nA=1 X.QGL 0\r\n[ornagraffonts]\r\nB=1 X.QGL 0\r\n[OrnagrafFonts]\r\nC=1 X.QGL 0\r\n",
       "X.QGL", "B"},
      {"; nothing\r\n", "X.QGL", ""},
      {big, "F3.QGL", "Font3-LongName"},
      {big, "F699.QGL", ""},  // beyond the key list's 10000 characters
      {cut, "CUT.QGL", "ABCDEFGH"},
      {cut, "NOPE.QGL", ""},
  };
  ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\ORNAGRAF"));
  for (const Case& c : cases) {
    WriteHostFile(Host("ORNAGRAF/FONTS.INI"), Bytes(c.ini.begin(), c.ini.end()));
    EXPECT_EQ(FontNameFromIni("C:\\ORNAGRAF\\FONTS.INI", c.file), c.name)
        << c.ini.substr(0, 60) << " / " << c.file;
    EXPECT_EQ(FontNameFromIni("C:\\ORNAGRAF\\FONTS.INI", c.file), keyByKey("C:\\ORNAGRAF\\FONTS.INI", c.file))
        << c.file;
  }
}

TEST_F(Type1WriterTest, VerticalMetricsStartAgainWithEachFont) {
  BlockImage img = Font();
  img.chars['x'].tris = Outline({{0, 0, 0}, {1, 100, 0}, {1, 100, 450}});
  img.head.set_u16(QGLHEADER::kLastChar, 130);
  ASSERT_TRUE(Export(img, "ONE"));
  EXPECT_TRUE(Has(Afm("ONE"), "XHeight 450\r\n"));
  ASSERT_TRUE(Export(Font(), "TWO"));
  EXPECT_TRUE(Has(Afm("TWO"), "XHeight 0\r\n"));
  EXPECT_TRUE(Has(Afm("TWO"), "CapHeight 500\r\n"));
}

// ---- metric files -----------------------------------------------------------

TEST_F(Type1WriterTest, AFontWithoutKerning) {
  ASSERT_TRUE(Export(Font()));
  const std::string afm = Afm();
  EXPECT_TRUE(Has(afm, "StartKernPairs 0\r \r\n\r\nEndKernPairs\r\n"));
  EXPECT_TRUE(Has(afm,
                  "StartCharMetrics 2\r\nC 32 ; WX 480 ; N space ; B 0 0 0 0 ;\r\nC 65 ; WX 500 ; N A ; B "
                  "100 0 400 300 ;\r\n"));
  EXPECT_TRUE(Has(afm, "Underline Position -100\r\nUnderline Thickness 50\r\n"));
  EXPECT_TRUE(Has(afm, std::string("Notice ") + EXPORT_DEFAULT_NOTICE + "\r\n"));
  Bytes pfm = Pfm();
  const std::uint32_t kern = GetLE32(&pfm[117 + 14]);
  EXPECT_EQ(kern + 2, pfm.size());
  EXPECT_EQ(GetLE16(&pfm[kern]), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pfm[6])), EXPORT_DEFAULT_NOTICE);
}

TEST_F(Type1WriterTest, KernPairsInBothFiles) {
  BlockImage img = Font();
  img.head.set_u16(QGLHEADER::kLastChar, 200);
  for (int k : {66, 86, 87, 88, 89, 128, 131}) img.chars[k].tris = kSquare;
  // 'A': the filter drops -10 and 0; a right key of 300 ends the AFM list
  // but not the PFM one, which takes its low byte (44).
  img.chars[65].kerns = {{86, -11}, {87, -10}, {88, 0}, {89, 1}, {300, -40}, {66, -50}};
  // Key 128 (grave) keeps its own pairs under code 128.
  img.chars[128].kerns = {{65, -20}};
  // Two pairs with the same codes end up in reverse order.
  img.chars[66].kerns = {{65, -30}, {65, -31}};
  ASSERT_TRUE(Export(img));
  const std::string afm = Afm();
  EXPECT_TRUE(Has(afm, "StartKernPairs 5\r \r\n\r\n")) << afm;
  EXPECT_TRUE(Has(afm,
                  "KPX A V -11\r\nKPX A Y 1\r\n\r\nKPX B A -30\r\nKPX B A -31\r\n\r\nKPX grave A "
                  "-20\r\n\r\nEndKernPairs"));

  Bytes pfm = Pfm();
  const std::uint32_t kern = GetLE32(&pfm[117 + 14]);
  const int n = GetLE16(&pfm[kern]);
  EXPECT_EQ(GetLE16(&pfm[147 + 48]), n);
  std::vector<std::tuple<int, int, int>> pairs;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* q = &pfm[kern + 2 + 4 * i];
    pairs.emplace_back(q[0], q[1], std::int16_t(GetLE16(q + 2)));
  }
  // Sorted by right code, then left code; the later of two equal pairs first.
  const std::vector<std::tuple<int, int, int>> sorted = {
      {65, 44, -40}, {66, 65, -31}, {66, 65, -30}, {128, 65, -20}, {65, 66, -50}, {65, 86, -11}, {65, 89, 1}};
  EXPECT_EQ(pairs, sorted);
}

TEST_F(Type1WriterTest, PfmHeaderFields) {
  struct Case {
    std::uint16_t style;
    int italic, weight, slant;
  };
  const Case cases[] = {
      {STYLE_BOLDITALIC, 1, 700, 150}, {3, 0, 400, 0}, {STYLE_BOLD, 0, 700, 0}, {STYLE_ITALIC, 1, 400, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    BlockImage img = Font(c.style);
    img.head.set_u16(QGLHEADER::kLastChar, 200);
    img.head.set_u16(QGLHEADER::kMaxWidth, 900);
    img.head.set_u16(QGLHEADER::kAscDesc, 1200);
    img.chars[32].width = 250;
    img.chars[128].tris = kSquare;
    img.chars[128].width = 777;
    ASSERT_TRUE(Export(img));
    Bytes p = Pfm();
    EXPECT_EQ(p[80], c.italic);
    EXPECT_EQ(GetLE16(&p[83]), c.weight);
    EXPECT_EQ(GetLE16(&p[147 + 22]), c.slant);
    EXPECT_EQ(GetLE32(&p[2]), p.size());
    EXPECT_EQ(GetLE16(&p[76]), 1200);
    EXPECT_EQ(GetLE16(&p[91]), 480) << "the QGL average width, scaled";
    EXPECT_EQ(GetLE16(&p[93]), 900);
    EXPECT_EQ(p[95], 32);
    EXPECT_EQ(p[96], 200);
    EXPECT_EQ(p[97], 46 - 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[210])), "Test Family");
    const std::uint32_t ext = GetLE32(&p[117 + 6]);
    EXPECT_EQ(GetLE16(&p[ext + 2 * (65 - 32)]), 500);
    // Code 128's width is that of awAdobeRemap[0], the space.
    EXPECT_EQ(GetLE16(&p[ext + 2 * (128 - 32)]), 250);
    std::filesystem::remove(Host("PFB/TEST.PFB"));
  }
}

// The header words are scaled unsigned into 16-bit fields: a value above
// 32767 is kept as it is, not cut to the largest signed one.
TEST_F(Type1WriterTest, PfmWordsAboveTheSignedRange) {
  struct Case {
    std::uint16_t em, ascDesc, avg, maxWidth, width;
    std::uint16_t leading, pfmAvg, pfmMax, extent;
  };
  const Case cases[] = {
      {1000, 40000, 480, 900, 500, 40000, 480, 900, 500},
      {1000, 0xFF3E, 33000, 65000, 0, 0xFF3E, 33000, 65000, 33000},
      {500, 20000, 20000, 30000, 20000, 40000, 40000, 60000, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascDesc);
    BlockImage img = Font();
    img.head.set_u16(QGLHEADER::kEmSize, c.em);
    img.head.set_u16(QGLHEADER::kEmSize2, c.em);
    img.head.set_u16(QGLHEADER::kAscDesc, c.ascDesc);
    img.head.set_u16(QGLHEADER::kAvgWidth, c.avg);
    img.head.set_u16(QGLHEADER::kMaxWidth, c.maxWidth);
    img.chars[65].width = std::int16_t(c.width);
    ASSERT_TRUE(Export(img));
    Bytes p = Pfm();
    ASSERT_GT(p.size(), 117u + 30u);
    EXPECT_EQ(GetLE16(&p[76]), c.leading);
    EXPECT_EQ(GetLE16(&p[91]), c.pfmAvg);
    EXPECT_EQ(GetLE16(&p[93]), c.pfmMax);
    const std::uint32_t ext = GetLE32(&p[117 + 6]);
    EXPECT_EQ(GetLE16(&p[ext + 2 * (65 - 32)]), c.extent);
    std::filesystem::remove(Host("PFB/TEST.PFB"));
  }
}

// Every block of a multi-font file is written from its own header, entries,
// outlines and kern lists, whose offsets count from the block's start.
TEST_F(Type1WriterTest, TheSelectedBlockOfAMultiFontFile) {
  struct Block {
    std::uint16_t style;
    const char* family;
    std::int16_t width;
    std::int16_t kern;
    int right;
  };
  const Block blocks[] = {{STYLE_NORMAL, "First", 500, -40, 86},
                          {STYLE_BOLD, "Second", 700, -60, 87},
                          {STYLE_ITALIC, "Third", 640, -80, 89}};
  std::vector<Bytes> images;
  for (const Block& b : blocks) {
    BlockImage img = Font(b.style);
    img.head.set_family(b.family);
    img.chars[65].width = b.width;
    img.chars[65].kerns = {{std::uint16_t(b.right), b.kern}};
    images.push_back(img.Build());
  }
  WriteHostFile(Host("FONTS/MULTI.QGL"), Chain(images));
  for (int i = 0; i < 3; ++i) {
    const Block& b = blocks[i];
    SCOPED_TRACE(b.family);
    ASSERT_TRUE(ExportQglToType1("C:\\FONTS", "MULTI.QGL", i, "C:\\PFB", "MULTI.PFB"));
    Bytes raw = ReadHostFile(Host("PFB/MULTI.AFM"));
    const std::string afm(raw.begin(), raw.end());
    const std::string name = std::string(b.family) + StyleInfo(b.style).suffix;
    EXPECT_TRUE(Has(afm, "FontName " + name + "\r\n")) << afm;
    EXPECT_TRUE(Has(afm, "C 65 ; WX " + std::to_string(b.width) + " ; N A ; B 100 0 400 300 ;\r\n")) << afm;
    const std::string right = GlyphName(std::uint16_t(b.right), true);
    EXPECT_TRUE(Has(afm, "StartKernPairs 1\r \r\n\r\nKPX A " + right + " " + std::to_string(b.kern) + "\r\n"))
        << afm;
    Pfb p = ReadPfb("MULTI");
    EXPECT_TRUE(Has(p.clear, "/FontName /" + name + " def\r"));
    std::filesystem::remove(Host("PFB/MULTI.PFB"));
  }
}

TEST_F(Type1WriterTest, MetricFilesGoToATMsPfmDirectory) {
  ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\PFM"));
  SetTestATMDirs("C:\\pfb\\", "C:\\PFM");
  ASSERT_TRUE(Export(Font()));
  EXPECT_TRUE(std::filesystem::exists(Host("PFB/TEST.PFB")));
  EXPECT_TRUE(std::filesystem::exists(Host("PFM/TEST.AFM")));
  EXPECT_TRUE(std::filesystem::exists(Host("PFM/TEST.PFM")));
  EXPECT_FALSE(std::filesystem::exists(Host("PFB/TEST.AFM")));
}

// ---- failures ----------------------------------------------------------------

TEST_F(Type1WriterTest, AnExistingFontIsKeptUnlessTheUserAgrees) {
  WriteHostFile(Host("PFB/TEST.PFB"), {1, 2, 3});
  ui.QueueAnswers({plat::ui::IDNO});
  EXPECT_FALSE(Export(Font()));
  EXPECT_EQ(ReadHostFile(Host("PFB/TEST.PFB")), (Bytes{1, 2, 3}));
  ASSERT_EQ(Boxes(), std::vector<std::string>{"Font exists; overwrite?"});
  ui.QueueAnswers({plat::ui::IDYES});
  EXPECT_TRUE(Export(Font()));
  EXPECT_TRUE(ReadPfb().ok);
}

TEST_F(Type1WriterTest, AFullDiskLeavesNoFontBehind) {
  BlockImage img = Font();
  img.head.set_u16(QGLHEADER::kLastChar, 255);
  for (int k = 66; k < 255; ++k) img.chars[k].tris = kSquare, img.chars[k].width = 400;
  WriteHostFile(Host("FONTS/TEST.QGL"), img.Build());
  long long used = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(root + "/C"))
    if (e.is_regular_file()) used += (long long)e.file_size();
  for (long long room : {100LL, 1500LL, 6000LL, 9500LL}) {
    SCOPED_TRACE(room);
    ui.Clear();
    plat::SetDriveSizeLimit('C', used + room);
    EXPECT_FALSE(ExportQglToType1("C:\\FONTS", "TEST.QGL", 0, "C:\\PFB", "TEST.PFB"));
    EXPECT_FALSE(std::filesystem::exists(Host("PFB/TEST.PFB")));
    EXPECT_FALSE(std::filesystem::exists(Host("PFB/TEST.AFM")));
    EXPECT_FALSE(std::filesystem::exists(Host("PFB/TEST.PFM")));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The destination disk is full; conversion aborted."});
  }
  // Every room from none to enough: the export completes with its three
  // files, or it shows the one box and leaves no file half-written (a .PFB
  // made whole stays when a metric file after it finds the disk full),
  // wherever the disk fills: the clear text, the encrypted part, the
  // trailer, the segment headers, the metric files.
  std::vector<bool> made;
  for (long long room = 0; room <= 60000; room += 1111) {
    SCOPED_TRACE(room);
    ui.Clear();
    for (const char* f : {"PFB/TEST.PFB", "PFB/TEST.AFM", "PFB/TEST.PFM"}) std::filesystem::remove(Host(f));
    plat::SetDriveSizeLimit('C', used + room);
    const bool ok = ExportQglToType1("C:\\FONTS", "TEST.QGL", 0, "C:\\PFB", "TEST.PFB");
    made.push_back(ok);
    const bool pfb = std::filesystem::exists(Host("PFB/TEST.PFB"));
    const bool afm = std::filesystem::exists(Host("PFB/TEST.AFM"));
    const bool pfm = std::filesystem::exists(Host("PFB/TEST.PFM"));
    if (ok) {
      EXPECT_TRUE(pfb && afm && pfm);
      EXPECT_TRUE(Boxes().empty());
    } else {
      EXPECT_FALSE(pfb && afm && pfm);
      EXPECT_EQ(Boxes(), std::vector<std::string>{"The destination disk is full; conversion aborted."});
    }
    if (pfb) {
      EXPECT_TRUE(ReadPfb().ok);
    }
    if (afm) {
      EXPECT_TRUE(Afm().size() > 16 && Afm().substr(Afm().size() - 16) == "EndFontMetrics\r\n");
    }
    if (pfm) {
      const Bytes b = Pfm();
      EXPECT_TRUE(b.size() >= 6 && GetLE32(&b[2]) == b.size());
    }
  }
  // Too little room at first, enough at the end.
  ASSERT_FALSE(made.empty());
  EXPECT_FALSE(made.front());
  EXPECT_TRUE(made.back());
  plat::SetDriveSizeLimit('C', -1);
}

TEST_F(Type1WriterTest, ACharacterTooComplexForItsCharstringIsWrittenEmpty) {
  // em 100: every delta of 511 becomes 5110, a five-byte number.
  BlockImage img = Font();
  img.head.set_u16(QGLHEADER::kEmSize2, 100);
  std::vector<std::tuple<int, int, int>> zig = {{0, 0, 0}};
  for (int i = 1; i < 290; ++i) zig.emplace_back(1, i % 2 ? 511 : 0, i % 2 ? -511 : 0);
  img.chars[66].tris = Outline(zig);
  img.chars[66].width = 50;
  ASSERT_TRUE(Export(img));
  EXPECT_EQ(ReadPfb().Program("B"), "0 500 hsbw endchar");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"The character B was too complex to convert."});
}

TEST_F(Type1WriterTest, DamagedOutlinesAreReportedAndStillGiveAFont) {
  BlockImage img = Font();
  Bytes loop;
  PutTri(&loop, 0, 10, 10);
  PutTri(&loop, 1, 100, 0);
  PutInclude(&loop, 66);
  PutEnd(&loop);
  img.chars[66].tris = loop;                                                           // includes itself
  img.chars[67].tris = Outline({{7, 10, 10}, {1, 100, 0}, {4, 50, 50}, {7, 60, 60}});  // stray controls
  ASSERT_TRUE(Export(img));
  Pfb p = ReadPfb();
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.Program("B"), "10 480 hsbw 0 10 rmoveto 100 0 rlineto closepath endchar");
  // Controls that come in no pair before their end point are drawn as lines.
  const std::string c = p.Program("C");
  EXPECT_EQ(c.find("rrcurveto"), std::string::npos) << c;
  EXPECT_EQ(c.find('?'), std::string::npos) << c;
  EXPECT_EQ(c.substr(c.size() - 17), "closepath endchar") << c;
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "The character B refers to another in a way that is too complex. No solution."});
}

// The progress line of each written key, made directly from string 57 and
// other plain texts, is what the message formatter makes of them; texts with
// any other directive, or a NUL, go through the formatter itself.
TEST(Type1WriterText, TheProgressLineIsTheFormattersText) {
  struct Case {
    std::string format;
    bool plain;
  };
  const Case cases[] = {
      {LoadConverterString(57), true},
      {"registered the char %c (%d)", true},
      {"%d%%%c %i %c%d", true},  // a third directive takes the key again
      {"100%% done", true},
      {"", true},
      {std::string(250, 'x') + "%d%d", true},  // cut at the message length
      {"%5d", false},
      {"%s and %c", false},
      {"%x", false},
      {"ends in %", false},
      {"%-c", false},
      {std::string("a\0%c", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(RegisteredTextIsPlain(c.format), c.plain);
    // The export's line (the key's character, the key) and the
    // conversion's (the key twice).
    for (int key = 0; key <= 300; ++key) {
      for (const int first : {key & 0xFF, key}) {
        const std::string want = FormatMessage(c.format, {NumberArg(first), NumberArg(key)});
        EXPECT_EQ(RegisteredText(c.format, first, key, RegisteredTextIsPlain(c.format)), want) << key;
      }
    }
  }
}

}  // namespace
