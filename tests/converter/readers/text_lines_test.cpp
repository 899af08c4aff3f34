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
      {"abc\r\n", "abc"}, {"abc\n\r\n", "abc"}, {"abc", "abc"},        {"\r\n", ""},
      {"", ""},           {"a\rb\r", "a\rb"},   {"tail  \r", "tail  "}};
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

class ReaderStreamLines : public ReaderTest {
 protected:
  // The lines of the file as ReadLine alone gives them, and as PeekLine
  // gives them where it can (ReadLine taking the others): the two must be
  // the same lines, and PeekLine must have given most of them in place.
  void Compare(const std::string& name, const std::string& text, int maxChars, bool expectInPlace) {
    PutFile(name, text);
    std::vector<std::string> copied, mixed;
    int inPlace = 0;
    {
      plat::HFILE h = Open(name);
      ASSERT_NE(h, plat::HFILE_ERROR);
      ReaderStream s;
      s.Open(h);
      std::vector<char> line(std::size_t(maxChars) + 1);
      while (s.ReadLine(line.data(), maxChars, true)) copied.emplace_back(line.data());
      s.Close(true);
    }
    {
      plat::HFILE h = Open(name);
      ASSERT_NE(h, plat::HFILE_ERROR);
      ReaderStream s;
      s.Open(h);
      std::vector<char> line(std::size_t(maxChars) + 1);
      for (;;) {
        int length = -1;
        if (const char* p = s.PeekLine(maxChars, &length)) {
          ASSERT_GE(length, 1) << name;
          ASSERT_LE(length, maxChars) << name;
          ASSERT_EQ(std::memchr(p, 0, std::size_t(length)), nullptr) << name;
          mixed.emplace_back(p, std::size_t(length));
          ++inPlace;
          continue;
        }
        if (!s.ReadLine(line.data(), maxChars, true)) break;
        mixed.emplace_back(line.data());
      }
      s.Close(true);
    }
    ASSERT_EQ(mixed.size(), copied.size()) << name;
    for (std::size_t i = 0; i < copied.size(); ++i) EXPECT_EQ(mixed[i], copied[i]) << name << " line " << i;
    if (expectInPlace) {
      EXPECT_GT(inPlace, int(copied.size()) / 2) << name;
    }
  }
};

TEST_F(ReaderStreamLines, LinesReadInPlaceAreTheLinesReadAsCopies) {
  // Lines of every kind the readers meet, many times over so that they
  // fall across the ends of the stream's buffer at every offset.
  const std::vector<std::string> kinds = {
      "KPX A V -80\n",
      "  \t KPX Aacute Wcircumflex -108.8\r\n",
      "C 65 ; WX 750 ; N A ; B 32 0 717 716 ;\r",
      "\n\n\r\n",
      "a\ttab\tbetween\n",
      std::string("nul\0inside a line\n", 19),
      std::string("\0at the start\n", 14),
      std::string(200, 'L') + "KPX B W -5\n",  // cut at the limit: the rest is a line of its own
      std::string(180, 'x') + "\n",
      std::string(179, 'y') + "\r\n",
      "\x0b\x0cvertical tab and form feed\n",
      "high bytes \xe9\xff\x80\n",
      "\x01\x02\x03 low bytes\n",
      "z",
  };
  std::string text;
  for (int round = 0; round < 300; ++round) {
    text += kinds[std::size_t(round) % kinds.size()];
    text += std::string(std::size_t(round % 7), 'p') + "\n";
  }
  for (int maxChars : {180, 59, 8}) {
    Compare("LINES1.TXT", text, maxChars, maxChars == 180);
    Compare("LINES2.TXT", "x" + text, maxChars, maxChars == 180);
    Compare("LINES3.TXT", text + "last line without its end", maxChars, maxChars == 180);
  }
  Compare("EMPTY.TXT", "", 180, false);
  Compare("WHITE.TXT", " \n\t\r\n  ", 180, false);
}

TEST_F(ReaderStreamLines, APeekedLineIsNoneThatReadLineMustTake) {
  // A line with a NUL, and one whose end lies beyond the buffer, are left
  // to ReadLine; the white space in front of them may be passed over.
  PutFile("NUL.TXT", std::string("  ab\0c\nnext\n", 12));
  plat::HFILE h = Open("NUL.TXT");
  ASSERT_NE(h, plat::HFILE_ERROR);
  ReaderStream s;
  s.Open(h);
  int length = 0;
  EXPECT_EQ(s.PeekLine(180, &length), nullptr);
  char line[181];
  ASSERT_TRUE(s.ReadLine(line, 180, true));
  EXPECT_STREQ(line, "ab c");
  const char* p = s.PeekLine(180, &length);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, std::size_t(length)), "next");
  EXPECT_EQ(s.PeekLine(180, &length), nullptr);
  EXPECT_FALSE(s.ReadLine(line, 180, true));
  s.Close(true);

  // The file's last line without a line end: the buffer may not hold all
  // of it, so ReadLine takes it.
  PutFile("LAST.TXT", "first\nlast");
  h = Open("LAST.TXT");
  ASSERT_NE(h, plat::HFILE_ERROR);
  s.Open(h);
  p = s.PeekLine(180, &length);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, std::size_t(length)), "first");
  EXPECT_EQ(s.PeekLine(180, &length), nullptr);
  ASSERT_TRUE(s.ReadLine(line, 180, true));
  EXPECT_STREQ(line, "last");
  s.Close(true);

  // Under a byte limit nothing is read in place.
  PutFile("LIMIT.TXT", "one\ntwo\n");
  h = Open("LIMIT.TXT");
  ASSERT_NE(h, plat::HFILE_ERROR);
  s.Open(h);
  s.Limit(6);
  EXPECT_EQ(s.PeekLine(180, &length), nullptr);
  ASSERT_TRUE(s.ReadLine(line, 180, true));
  EXPECT_STREQ(line, "one");
  ASSERT_TRUE(s.ReadLine(line, 180, true));
  EXPECT_STREQ(line, "tw");
  s.Close(true);
}

}  // namespace

namespace {

// The bytes of the file as the stream gives them, Get by Get.
std::string Drain(ReaderStream& s) {
  std::string out;
  for (int c; (c = s.Get()) != ReaderStream::kEOF;) out += char(c);
  return out;
}

std::string Pattern(std::size_t n, unsigned seed) {
  std::string t(n, '\0');
  for (std::size_t i = 0; i < n; ++i) t[i] = char((i * 131 + seed) % 251);
  return t;
}

}  // namespace

// One stream at a time reads through the shared buffer; another asking for
// it meanwhile keeps its own and reads its file just the same, and the
// buffer is free again once its holder is closed or gone.
TEST_F(ReaderStreamLines, TheSharedBufferHasOneHolderAtATime) {
  const std::string a = Pattern(3 * std::size_t(kSharedReadSize) + 77, 1);
  const std::string b = Pattern(std::size_t(kSharedReadSize) / 2 + 5, 2);
  PutFile("A.BIN", a);
  PutFile("B.BIN", b);
  plat::HFILE ha = Open("A.BIN");
  plat::HFILE hb = Open("B.BIN");
  ASSERT_NE(ha, plat::HFILE_ERROR);
  ASSERT_NE(hb, plat::HFILE_ERROR);

  ReaderStream first, second;
  EXPECT_TRUE(first.UseSharedBuffer());
  EXPECT_TRUE(first.UseSharedBuffer()) << "its holder may ask again";
  EXPECT_FALSE(second.UseSharedBuffer());
  ReaderStream copy(first);
  EXPECT_FALSE(copy.UseSharedBuffer()) << "a copy does not hold what its original holds";
  first.Open(ha);
  second.Open(hb);
  // Both at once, a byte of each in turn: neither reads over the other.
  std::string gotA, gotB;
  for (;;) {
    int ca = first.Get(), cb = second.Get();
    if (ca == ReaderStream::kEOF && cb == ReaderStream::kEOF) break;
    if (ca != ReaderStream::kEOF) gotA += char(ca);
    if (cb != ReaderStream::kEOF) gotB += char(cb);
  }
  EXPECT_TRUE(gotA == a);
  EXPECT_TRUE(gotB == b);

  first.Close(false);
  EXPECT_TRUE(second.UseSharedBuffer()) << "free once its holder is closed";
  plat::FileSeek(hb, 0, 0);
  second.Open(hb);
  EXPECT_TRUE(Drain(second) == b);
  {
    ReaderStream gone;
    second.Close(false);
    EXPECT_TRUE(gone.UseSharedBuffer());
    EXPECT_FALSE(first.UseSharedBuffer());
  }
  EXPECT_TRUE(first.UseSharedBuffer()) << "free once its holder is gone";
  // After its Close the stream reads through its own buffer again.
  first.Close(false);
  plat::FileSeek(ha, 0, 0);
  first.Open(ha);
  EXPECT_TRUE(second.UseSharedBuffer());
  plat::FileSeek(hb, 0, 0);
  second.Open(hb);
  EXPECT_TRUE(Drain(first) == a);
  EXPECT_TRUE(Drain(second) == b);
  second.Close(true);
  first.Close(true);
}
