// Key tables and lookups.
#include "converter/core/keys.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both hooks reset the shared Keys() state, because tests write nLastChar into it and FindOurKey
// takes its bound from there; a value left behind would change what the next test finds.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { Keys().Reset(); }
  void TearDown() override { Keys().Reset(); }
};

// The bound is inclusive and a miss gives 0: with 33, exclam (key 33) is found and quotedbl is
// not. Names must match whole and by case, so spac, spaces and Space miss.
TEST_F(KeysTest, FindOurKeyFollowsTheTableAndTheSearchBound) {
  struct Case {
    const char* name;
    std::uint16_t last;
    std::uint16_t key;
  } cases[] = {
      {"space", 33, 32},       {"exclam", 33, 33},
      {"quotedbl", 33, 0},  // beyond nLastChar
      {"quoteright", 255, 39}, {"quoteleft", 255, 96},
      {"quotesingle", 255, 0}, {"grave", 255, 128},
      {"A", 255, 65},          {"a", 255, 97},
      {"Aacute", 255, 193},    {"ydieresis", 255, 255},
      {"c159", 255, 159},      {"fractionbar", 255, 149},
      {"emdash", 255, 173},    {"germandbls", 255, 223},
      {"Space", 255, 0},       {"spac", 255, 0},
      {"spaces", 255, 0},      {"", 126, 0},
      {"", 127, 127},          {"", 255, 127},           // first empty name
      {"ydieresis", 254, 0},   {"ydieresis", 300, 255},  // never beyond the named keys
  };
  for (const Case& c : cases) {
    Keys().nLastChar = c.last;
    EXPECT_EQ(FindOurKey(c.name), c.key) << c.name << " with nLastChar " << c.last;
  }
  EXPECT_EQ(FindOurKey(nullptr), 0);
}

TEST_F(KeysTest, EveryNamedKeyIsFoundUnderItsOwnName) {
  // A lower bound would make the keys above it miss. The round trip also shows that names are
  // distinct, since one lookup could not return two keys.
  Keys().nLastChar = 255;
  for (int key = 32; key <= 255; ++key) {
    const char* name = KeyName(std::uint16_t(key));
    if (!*name) continue;
    EXPECT_EQ(FindOurKey(name), key) << name;
  }
}

TEST_F(KeysTest, EmptyNamesAreExactlyTheDocumentedKeys) {
  std::string empty;
  for (int key = 32; key <= 255; ++key)
    if (!*KeyName(std::uint16_t(key))) empty += std::to_string(key) + " ";
  EXPECT_EQ(empty, "127 150 151 153 154 160 ");
  EXPECT_STREQ(KeyName(31), "");
  EXPECT_STREQ(KeyName(256), "");
}

// The tables begin at code 128, so awAdobeKeys turns 164 into 149 by its entry 36. The codes tried
// below 128 come back unchanged, and 0 means no key, as for 256 and 1000, which lie past the
// table.
TEST_F(KeysTest, CodeToKeyThroughEachTable) {
  struct Case {
    const std::uint16_t* table;
    unsigned code;
    std::uint16_t key;
  } cases[] = {
      {awAdobeKeys, 65, 65},    {awAdobeKeys, 127, 127}, {awAdobeKeys, 128, 0},   {awAdobeKeys, 160, 0},
      {awAdobeKeys, 161, 161},  {awAdobeKeys, 164, 149}, {awAdobeKeys, 225, 198}, {awAdobeKeys, 251, 223},
      {awAdobeKeys, 255, 0},    {awAdobeKeys, 256, 0},   {awAdobeKeys, 1000, 0},  {awAdobeRemap, 164, 164},
      {awAdobeRemap, 128, 32},  {awAdobeRemap, 145, 96}, {awAdobeRemap, 146, 39}, {awAdobeRemap, 247, 152},
      {awAdobeRemap, 255, 255}, {awAppleKeys, 128, 196}, {awAppleKeys, 173, 0},   {awAppleKeys, 216, 255},
      {awAppleKeys, 255, 0},    {awAppleKeys, 32, 32},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeToKey(c.table, c.code), c.key) << c.code;
}

// 0 would mean no key, so this table has to give a key for codes 128 to 255.
TEST_F(KeysTest, AdobeRemapIsNeverZero) {
  for (int i = 0; i < 128; ++i) EXPECT_NE(awAdobeRemap[i], 0) << 128 + i;
}

TEST_F(KeysTest, KeyToWindowsCodeReversesTheRemap) {
  struct Case {
    std::uint16_t key;
    int code;
  } cases[] = {
      {32, 32},   {65, 65},   {127, 127}, {96, 96},   {39, 39},  // below 128: itself
      {133, 147}, {183, 149}, {142, 183}, {152, 247}, {129, 159}, {255, 255}, {128, -1}, {300, -1}, {215, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyToWindowsCode(c.key), c.code) << c.key;
  // Every key the remap reaches comes back to a code that maps to it.
  for (int c = 128; c <= 255; ++c) {
    std::uint16_t key = awAdobeRemap[c - 128];
    // The way back need not end at the same code: 145 maps to key 96, and key 96 comes back as
    // code 96. So keys are compared, not codes.
    int back = KeyToWindowsCode(key);
    ASSERT_GE(back, 0) << c;
    EXPECT_EQ(CodeToKey(awAdobeRemap, unsigned(back)), key) << c;
  }
}

// 0 stands for no code, for the unnamed key 150 as for 31 and 256, just outside the key range.
TEST_F(KeysTest, AgfaCodes) {
  struct Case {
    std::uint16_t key;
    std::uint16_t code;
  } cases[] = {{32, 0x20},    {36, 0xA4}, {39, 0xB9},    {96, 0xA9}, {126, 0xC4},
               {132, 0xEFA2}, {150, 0},   {255, 0xF1ED}, {31, 0},    {256, 0}};
  for (const Case& c : cases) EXPECT_EQ(KeyToCGCode(c.key), c.code) << c.key;
}

// Real consumer: the Adobe standard encoding as fontTools knows it. Every
// code that awAdobeKeys maps must name the glyph that the encoding puts
// there, apart from the three places where this converter has its own
// names or its own choice.
TEST_F(KeysTest, AdobeKeysAgreeWithTheStandardEncoding) {
  FILE* p = popen(
      "/usr/bin/python3 -c \"from fontTools.encodings.StandardEncoding import StandardEncoding as S;"
      "print(' '.join(S[128:256]))\" 2>/dev/null",
      "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The pipe is closed before the skip is decided, as its exit status tells whether Python and the
  // module were there.
  int rc = pclose(p);
  if (rc != 0 || out.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
  std::array<std::string, 128> names;
  size_t pos = 0;
  for (int i = 0; i < 128; ++i) {
    size_t end = out.find_first_of(" \n", pos);
    names[i] = out.substr(pos, end - pos);
    pos = end + 1;
  }
  for (int c = 128; c <= 255; ++c) {
    std::uint16_t key = awAdobeKeys[c - 128];
    // Codes without a key are passed over, so a glyph that the table leaves out is not reported.
    if (!key) continue;
    std::string ours = KeyName(key);
    // The exceptions are pinned by name: 164 has its own word for fraction, and 180 and 183 are
    // swapped against the standard.
    if (c == 164)
      EXPECT_EQ(ours, "fractionbar");
    else if (c == 180)
      EXPECT_EQ(ours, "bullet");
    else if (c == 183)
      EXPECT_EQ(ours, "periodcentered");
    else
      EXPECT_EQ(ours, names[c - 128]) << "code " << c;
  }
}

}  // namespace
