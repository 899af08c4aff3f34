// The line helpers the text-like readers share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "converter/readers/text_lines.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

TEST(StripCR, RemovesTrailingLineEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc\r\n", "abc"}, {"abc\n\r\n", "abc"}, {"abc", "abc"}, {"\r\n", ""}, {"", ""}, {"a\rb\r", "a\rb"},
      {"tail  \r", "tail  "}};
  for (const auto& [in, out] : cases) {
    std::vector<char> buf(in.begin(), in.end());
    buf.push_back('\0');
    StripCR(buf.data());
    EXPECT_STREQ(buf.data(), out.c_str()) << in;
  }
  StripCR(nullptr);
}

class FindLineEntryTest : public ReaderTest {};

struct LineCase {
  const char* what;
  std::string text;
  const char* key;
  const char* value;  // null: no match
};

TEST_F(FindLineEntryTest, FindsTheFirstMatchingLine) {
  const std::vector<LineCase> cases = {
      {"blank after the key", "/FontName /Times-Roman def\n", "/FontName", "/Times-Roman def"},
      {"= after the key, blanks and = skipped", "font = = times.bco\r\n", "font", "times.bco"},
      {"leading white space is skipped", "\n\n   \t/Weight (Bold) def\n", "/Weight", "(Bold) def"},
      {"a longer key does not match", "/FontNameX 1\n/FontName 2\n", "/FontName", "2"},
      {"the key must follow at once", "/Weight(Bold)\n", "/Weight", nullptr},
      {"the first match wins", "/ItalicAngle 0 def\n/ItalicAngle -12 def\n", "/ItalicAngle", "0 def"},
      {"the key in the middle of a line is no match", "x /FontName a\n", "/FontName", nullptr},
      {"no such line", "/FamilyName (A)\n", "/FontName", nullptr},
      {"CR LF and CR line ends", "a 1\r\nb 2\rc 3\r", "c", "3"},
      {"a long line goes on as the next one: its 60th character starts a line",
       std::string(59, 'x') + "/FontName Cut def\n", "/FontName", "Cut def"},
      {"the value is cut at 59 characters of its line", "k " + std::string(100, 'v') + "\n", "k",
       "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
      {"an empty file", "", "k", nullptr},
  };
  for (const auto& c : cases) {
    PutFile("LINES.TXT", c.text);
    plat::HFILE h = Open("LINES.TXT");
    ASSERT_NE(h, plat::HFILE_ERROR);
    plat::FileSeek(h, 1, 0);
    const char* v = FindLineEntry(h, c.key);
    if (c.value)
      EXPECT_STREQ(v, c.value) << c.what;
    else
      EXPECT_EQ(v, nullptr) << c.what;
    EXPECT_EQ(plat::FileTell(h), 1) << "the caller's position stays: " << c.what;
    // Several keys in one reading find what one key at a time finds.
    const char* keys[3] = {"zz-none", c.key, nullptr};
    std::string values[3];
    EXPECT_EQ(FindLineEntries(h, keys, 3, "= \t", -1, values), c.value ? 1 : 0) << c.what;
    EXPECT_EQ(values[1], c.value ? c.value : "") << c.what;
    EXPECT_EQ(values[0], "") << c.what;
    plat::FileClose(h);
  }
}

TEST_F(FindLineEntryTest, SeveralKeysInOneReadingAndAByteLimit) {
  PutFile("KEYS.TXT", "/FamilyName (Fam)\n/FontName /Name def\n/FontName /Later def\n/Weight (Bold)\n");
  plat::HFILE h = Open("KEYS.TXT");
  ASSERT_NE(h, plat::HFILE_ERROR);
  const char* keys[2] = {"/FontName", "/FamilyName"};
  std::string values[2];
  EXPECT_EQ(FindLineEntries(h, keys, 2, "= \t(", -1, values), 2);
  EXPECT_EQ(values[0], "/Name def");
  EXPECT_EQ(values[1], "(Fam)");
  // Only the first 20 bytes: the FamilyName line, not the FontName line.
  std::string cut[2];
  EXPECT_EQ(FindLineEntries(h, keys, 2, "= \t(", 20, cut), 1);
  EXPECT_EQ(cut[0], "");
  EXPECT_EQ(cut[1], "(Fam)");
  EXPECT_EQ(FindLineEntryWith(h, "/Weight", "= \t(", 20), nullptr);
  EXPECT_STREQ(FindLineEntryWith(h, "/Weight", "= \t(", -1), "(Bold)");
  plat::FileClose(h);
}

TEST_F(FindLineEntryTest, BadHandles) {
  EXPECT_EQ(FindLineEntry(0, "k"), nullptr);
  EXPECT_EQ(FindLineEntry(77, "k"), nullptr);
  EXPECT_EQ(FindLineEntry(plat::HFILE_ERROR, "k"), nullptr);
}

}  // namespace
