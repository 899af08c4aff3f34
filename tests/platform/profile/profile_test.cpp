/*
 * Checks reading, writing and listing INI entries through the 16-bit style profile calls, against
 * real files in a temporary drive C:. The fixture writes a sample file before each test; reads go
 * through the profile functions, while written results are compared as raw host bytes, so line
 * ends and untouched lines count too. Tables of cases drive the lookups and edits. Later tests
 * change files on the host between calls, to show that neither reads nor writes rely on stale
 * contents.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>

#include "platform/dosfs/dosfs.h"
#include "platform/support/temp_root.h"
#include "tests/support/case_name.h"

namespace {

namespace profile = plat::profile;
using plat::testing::TempRoot;

// Two sections differ only in case, and so do the keys "first" and "First", so a lookup has to
// choose one. "[Broken" lacks its bracket, which leaves y=2 in Other Section. The blanks around
// names and values are there to be trimmed, while those inside are to be kept.
const char kSample[] =
    "; comment=not a key\r\n"
    "[Ornagraf]\r\n"
    "Dir = C:\\ORNAGRAF\\   \r\n"
    "  Spaced Key   =   value with  inner  blanks   \r\n"
    "empty=\r\n"
    "first=one\r\n"
    "First=two\r\n"
    "\r\n"
    "[ornagraf]\r\n"
    "late=no\r\n"
    "[ Other Section ]\r\n"
    "x=1\r\n"
    "[Broken\r\n"
    "y=2\r\n"
    "[Numbers]\r\n"
    "plain=12\r\n"
    "lead=  42abc\r\n"
    "word=abc\r\n"
    "neg=-5\r\n"
    "none=\r\n"
    "huge=99999999999\r\n";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    root.Put("WINDOWS/SAMPLE.INI", kSample);
  }
  // The max argument is a buffer size that includes the closing NUL, so 256 leaves room for 255
  // characters.
  std::string Get(const char* section, const char* key, const char* def = "", int max = 256,
                  const char* file = "sample.ini") {
    // Starts filled, so a call that leaves the output untouched cannot pass for one that returned
    // an empty value.
    std::string out = "garbage";
    profile::GetPrivateProfileString(section, key, def, &out, max, file);
    return out;
  }
  std::string FileText(const std::string& rel = "WINDOWS/SAMPLE.INI") { return root.Slurp(root.c(rel)); }
  TempRoot root;
};

TEST_F(ProfileTest, Directories) {
  EXPECT_EQ(profile::WindowsDirectory(), "C:\\WINDOWS");
  EXPECT_EQ(profile::SystemDirectory(), "C:\\WINDOWS\\SYSTEM");
}

struct ReadCase {
  const char* section;
  const char* key;
  // Used only when the section or key is not found; a key that is there without a value does not
  // fall back to it.
  const char* def;
  const char* want;
};

class ProfileRead : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProfileRead, Value) {
  const ReadCase& c = GetParam();
  std::string out;
  int n = profile::GetPrivateProfileString(c.section, c.key, c.def, &out, 256, "SAMPLE.INI");
  EXPECT_EQ(out, c.want) << c.section << "/" << c.key;
  // The returned count leaves out the closing NUL.
  EXPECT_EQ(n, int(out.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, ProfileRead,
    ::testing::Values(ReadCase{"ornagraf", "dir", "d", "C:\\ORNAGRAF\\"},
                      ReadCase{"ORNAGRAF", "SPACED KEY", "d", "value with  inner  blanks"},
                      ReadCase{"Ornagraf", "empty", "d", ""},     // there, and empty
                      ReadCase{"Ornagraf", "FIRST", "d", "one"},  // the first of two
                      ReadCase{"Ornagraf", "late", "d", "d"},     // a later section of the same name
                      ReadCase{"other section", "x", "d", "1"},
                      ReadCase{"Other Section", "y", "d", "2"},  // "[Broken" starts no section
                      ReadCase{"Broken", "y", "d", "d"}, ReadCase{"Missing", "x", "def", "def"},
                      ReadCase{"Ornagraf", "; comment", "d", "d"},
                      ReadCase{"Ornagraf", "missing", nullptr, ""}),
    testsupport::CaseNamed([](const ReadCase& c) {
      return std::string(std::string(c.section) + " " + testsupport::OrNone(c.key));
    }));

// A buffer of 5 holds 4 characters and the NUL, so the 12-character path is cut to "C:\O" and 4 is
// returned. Sizes 1 and 0 have no room for text and return 0. The default is cut in the same way:
// 4 leaves "def".
TEST_F(ProfileTest, ValuesAreCutToTheBuffer) {
  std::string out;
  EXPECT_EQ(profile::GetPrivateProfileString("Ornagraf", "Dir", "", &out, 5, "sample.ini"), 4);
  EXPECT_EQ(out, "C:\\O");
  EXPECT_EQ(profile::GetPrivateProfileString("Ornagraf", "Dir", "", &out, 1, "sample.ini"), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(profile::GetPrivateProfileString("Ornagraf", "Dir", "", &out, 0, "sample.ini"), 0);
  EXPECT_EQ(profile::GetPrivateProfileString("No", "Dir", "default", &out, 4, "sample.ini"), 3);
  EXPECT_EQ(out, "def");
}

TEST_F(ProfileTest, NullKeyListsTheKeys) {
  using namespace std::string_literals;
  // Each name ends in its own NUL, and the s suffix keeps those NULs in the expected string, which
  // a plain literal would end at the first.
  EXPECT_EQ(Get("other section", nullptr), "x\0y\0"s);
  EXPECT_EQ(Get("Missing", nullptr), ""s);
  // Cut so that the buffer still ends in two NULs.
  std::string out;
  // The full list takes 5 bytes: x, NUL, y, NUL and the closing NUL. With 4, y no longer fits and
  // the count is 2, the size less both NULs; with 5 everything fits and the count is 4.
  EXPECT_EQ(profile::GetPrivateProfileString("Other Section", nullptr, "", &out, 4, "sample.ini"), 2);
  EXPECT_EQ(out, "x\0\0"s);
  EXPECT_EQ(profile::GetPrivateProfileString("Other Section", nullptr, "", &out, 5, "sample.ini"), 4);
  EXPECT_EQ(out, "x\0y\0"s);
  // With no section either, the section names are listed: both spellings of the repeated one
  // appear, and "[Broken" does not.
  EXPECT_EQ(Get(nullptr, nullptr), "Ornagraf\0ornagraf\0Other Section\0Numbers\0"s);
}

// Digits are read up to the first other character, so "42abc" gives 42. A value without leading
// digits gives 0, and so does a negative one; one too large for unsigned stops at UINT_MAX. The
// default 77 is for a missing key, not for a value that is no number.
TEST_F(ProfileTest, Integers) {
  struct {
    const char* key;
    unsigned want;
  } cases[] = {{"plain", 12}, {"lead", 42},       {"word", 0},    {"neg", 0},
               {"none", 0},   {"huge", UINT_MAX}, {"missing", 77}};
  for (const auto& c : cases)
    EXPECT_EQ(profile::GetPrivateProfileInt("Numbers", c.key, 77, "sample.ini"), c.want) << c.key;
  EXPECT_EQ(profile::GetPrivateProfileInt("NoSection", "plain", 5, "sample.ini"), 5u);
}

TEST_F(ProfileTest, MissingOrUnreadableFilesReadAsEmpty) {
  EXPECT_EQ(Get("Ornagraf", "Dir", "d", 256, "none.ini"), "d");
  EXPECT_EQ(Get("Ornagraf", "Dir", "d", 256, "Q:\\X.INI"), "d");
  root.Mkdir("WINDOWS/DIR.INI");
  EXPECT_EQ(Get("Ornagraf", "Dir", "d", 256, "dir.ini"), "d");
}

struct WriteCase {
  const char* name;
  const char* section;
  // Null deletes the whole section, together with the comment lines inside it.
  const char* key;
  // Null deletes the key; that the key was not there is still a success.
  const char* value;
  const char* before;
  const char* after;
};

class ProfileWrite : public ProfileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ProfileWrite, KeepsEveryOtherLine) {
  const WriteCase& c = GetParam();
  root.Put("WINDOWS/W.INI", c.before);
  ASSERT_TRUE(profile::WritePrivateProfileString(c.section, c.key, c.value, "w.ini")) << c.name;
  EXPECT_EQ(FileText("WINDOWS/W.INI"), c.after) << c.name;
}

// A replaced line takes the caller's spelling of the key, but the section header keeps its own. A
// new key goes after the section's last filled line, so b=2 lands before the blank line that
// precedes [T]. A new section is set off by a blank line, except in an empty file. Added lines
// follow the file's line ends, and a last line without one is completed first. In the last case a
// lone CR also ends a line, and only the text of a=1 changes.
INSTANTIATE_TEST_SUITE_P(
    Edits, ProfileWrite,
    ::testing::Values(
        WriteCase{"replace", "s", "KEY", "new", "; c\r\n[S]\r\nkey=old\r\nz=1\r\n",
                  "; c\r\n[S]\r\nKEY=new\r\nz=1\r\n"},
        WriteCase{"add to section", "s", "b", "2", "[S]\r\na=1\r\n\r\n[T]\r\n",
                  "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\n"},
        WriteCase{"new section", "New", "k", "v", "[S]\r\na=1\r\n", "[S]\r\na=1\r\n\r\n[New]\r\nk=v\r\n"},
        WriteCase{"into empty file", "S", "k", "v", "", "[S]\r\nk=v\r\n"},
        WriteCase{"no final line end", "S", "b", "2", "[S]\r\na=1", "[S]\r\na=1\r\nb=2\r\n"},
        WriteCase{"unix line ends", "S", "b", "2", "[S]\na=1\n", "[S]\na=1\nb=2\n"},
        WriteCase{"delete key", "S", "a", nullptr, "[S]\r\na=1\r\nb=2\r\n", "[S]\r\nb=2\r\n"},
        WriteCase{"delete missing key", "S", "q", nullptr, "[S]\r\na=1\r\n", "[S]\r\na=1\r\n"},
        WriteCase{"delete section", "s", nullptr, nullptr,
                  "[A]\r\nx=1\r\n[S]\r\na=1\r\n; note\r\n[B]\r\ny=2\r\n", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        WriteCase{"value with blanks", "S", "a", " spaced ", "[S]\r\n", "[S]\r\na= spaced \r\n"},
        WriteCase{"other line ends kept", "S", "a", "2", "[S]\ra=1\r\nb\rc\n", "[S]\ra=2\r\nb\rc\n"}),
    testsupport::CaseNamed([](const WriteCase& c) { return std::string(c.name); }));

TEST_F(ProfileTest, WrittenValuesReadBack) {
  // The file does not exist yet: the write creates it in the Windows directory, and the read finds
  // it under other case.
  ASSERT_TRUE(profile::WritePrivateProfileString("KernolaConfig", "CnvtType", "6", "KERNOLA.INI"));
  EXPECT_EQ(profile::GetPrivateProfileInt("kernolaconfig", "cnvttype", 0, "kernola.ini"), 6u);
  EXPECT_TRUE(std::filesystem::exists(root.c("WINDOWS/KERNOLA.INI")));
}

// Reads are served from a parsed copy of the file; a change made behind the
// functions' back, even one that keeps the file's size, is always seen.
TEST_F(ProfileTest, ChangesOnTheHostAreSeenByTheNextRead) {
  root.Put("WINDOWS/TWICE.INI", "[S]\r\nk=1\r\n");
  EXPECT_EQ(Get("S", "k", "", 256, "TWICE.INI"), "1");
  EXPECT_EQ(Get("S", "k", "", 256, "TWICE.INI"), "1");
  // Both versions are 10 bytes long, so a check of the size alone would still answer 1.
  root.Put("WINDOWS/TWICE.INI", "[S]\r\nk=2\r\n");
  EXPECT_EQ(Get("S", "k", "", 256, "TWICE.INI"), "2");
  root.Put("WINDOWS/TWICE.INI", "[S]\r\nk=22\r\n");
  EXPECT_EQ(Get("S", "k", "", 256, "TWICE.INI"), "22");
  ASSERT_TRUE(profile::WritePrivateProfileString("S", "k", "3", "TWICE.INI"));
  EXPECT_EQ(Get("S", "k", "", 256, "TWICE.INI"), "3");
  // Removal is a change as well: the default must come back, not the 3 last written.
  std::filesystem::remove(root.c("WINDOWS/TWICE.INI"));
  EXPECT_EQ(Get("S", "k", "gone", 256, "TWICE.INI"), "gone");
}

// A write starts from the file as it is on the host, not from the copy read
// before it changed: lines added behind the functions' back are kept, and a
// value the copy already had is still written when the file lost it.
TEST_F(ProfileTest, WritesStartFromTheFileAsItIsNow) {
  struct Case {
    const char* changed;  // the file after the first read
    const char* value;    // written to S.k
    const char* after;    // the file after the write
  } cases[] = {
      {"[S]\r\nk=2\r\nj=9\r\n", "1", "[S]\r\nk=1\r\nj=9\r\n"},
      {"[S]\r\nk=2\r\n", "1", "[S]\r\nk=1\r\n"},  // same size as the copy
      {"[S]\r\nk=1\r\nj=9\r\n", "1", "[S]\r\nk=1\r\nj=9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed);
    root.Put("WINDOWS/AGAIN.INI", "[S]\r\nk=1\r\n");
    EXPECT_EQ(Get("S", "k", "", 256, "AGAIN.INI"), "1");
    root.Put("WINDOWS/AGAIN.INI", c.changed);
    // In the first two cases the value equals the one read earlier, so skipping the write on that
    // ground would leave k=2 in the file.
    ASSERT_TRUE(profile::WritePrivateProfileString("S", "k", c.value, "AGAIN.INI"));
    EXPECT_EQ(FileText("WINDOWS/AGAIN.INI"), c.after);
    EXPECT_EQ(Get("S", "k", "", 256, "AGAIN.INI"), c.value);
  }
}

TEST_F(ProfileTest, WinIniIsInTheWindowsDirectoryWhichIsMadeWhenMissing) {
  // SetUp made this folder for the sample file, so it has to go before the write can show that it
  // is made anew.
  std::filesystem::remove_all(root.c("WINDOWS"));
  EXPECT_TRUE(profile::WriteProfileString("Ornagraf", "Dir", "C:\\ORNAGRAF\\"));
  EXPECT_EQ(root.Slurp(root.c("WINDOWS/WIN.INI")), "[Ornagraf]\r\nDir=C:\\ORNAGRAF\\\r\n");
  std::string out;
  EXPECT_EQ(profile::GetProfileString("ORNAGRAF", "DIR", "", &out, 128), 12);
  EXPECT_EQ(out, "C:\\ORNAGRAF\\");
  EXPECT_EQ(profile::GetProfileInt("Ornagraf", "Missing", 3), 3u);
}

TEST_F(ProfileTest, PathsGoThroughTheDosView) {
  root.Put("ornagraf/Ornagraf.ini", "[OrnagrafConfig]\r\nFontsDir=C:\\ORNAGRAF\\FONTS\\\r\n");
  EXPECT_EQ(Get("OrnagrafConfig", "FontsDir", "", 256, "C:\\ORNAGRAF\\ORNAGRAF.INI"),
            "C:\\ORNAGRAF\\FONTS\\");
  // The DOS path is in capitals but the host file is not; the new section must land in that same
  // file.
  ASSERT_TRUE(
      profile::WritePrivateProfileString("OrnagrafFonts", "Font", "1 X.QGL 0", "C:\\ORNAGRAF\\ORNAGRAF.INI"));
  EXPECT_EQ(
      root.Slurp(root.c("ornagraf/Ornagraf.ini")),
      "[OrnagrafConfig]\r\nFontsDir=C:\\ORNAGRAF\\FONTS\\\r\n\r\n[OrnagrafFonts]\r\nFont=1 X.QGL 0\r\n");
  // No temporary file is left behind.
  int n = 0;
  // A count of 1 also rules out a second file under the capitalised name.
  for (auto& e : std::filesystem::directory_iterator(root.c("ornagraf"))) n += e.is_regular_file();
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(plat::dosfs::ChangeDirectory("C:\\ORNAGRAF"));
  // The leading ".\" makes the path relative to the current directory; a bare name would be looked
  // for in the Windows directory.
  EXPECT_EQ(Get("OrnagrafConfig", "FontsDir", "", 256, ".\\ornagraf.ini"), "C:\\ORNAGRAF\\FONTS\\");
}

// Each of these would put something else in the file than was asked. A line break in a value
// starts a new line, "a=b" would read back as key a with value "b=v", ";k" would become a comment
// and "[T]" could pass for a section header.
TEST_F(ProfileTest, WritesThatWouldChangeWhatTheFileSaysAreRefused) {
  std::string before = FileText();
  struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {{nullptr, "k", "v"},  {"S", "k", "two\r\nlines"}, {"S", "a=b", "v"},
             {"S", "k\n[X]", "v"}, {"S]x", "k", "v"},          {"S\r\n", "k", "v"},
             {"S", "", "v"},       {"S", "  ", "v"},           {"S", "[T]", "v"},
             {"S", ";k", "v"}};
  for (const auto& b : bad)
    EXPECT_FALSE(profile::WritePrivateProfileString(b.section, b.key, b.value, "sample.ini"))
        << (b.key ? b.key : "(null)");
  EXPECT_EQ(FileText(), before);
  // Only the Windows directory is made on demand; any other missing folder, an unmapped drive or a
  // folder in the file's place makes the write fail.
  EXPECT_FALSE(profile::WritePrivateProfileString("S", "k", "v", "C:\\NODIR\\X.INI"));
  EXPECT_FALSE(profile::WritePrivateProfileString("S", "k", "v", "Q:\\X.INI"));
  root.Mkdir("WINDOWS/ADIR.INI");
  EXPECT_FALSE(profile::WritePrivateProfileString("S", "k", "v", "adir.ini"));
}

// Whatever bytes a profile file holds, reading never fails and writing one
// key changes that key's line only.
TEST_F(ProfileTest, GarbageFilesKeepTheirBytes) {
  // The fixed seed gives the same bytes in every run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    std::string junk;
    std::size_t size = rng() % 4000;
    for (std::size_t i = 0; i < size; ++i) junk += char(rng() % 256);
    // It has no line end, so the write must add one before its section header, or the header would
    // be lost in the x's.
    if (round == 0) junk = std::string(200000, 'x');  // one very long line
    if (round == 1) junk = std::string(1000, '\0');
    root.Put("WINDOWS/JUNK.INI", junk);
    std::string out;
    // The results of these three reads are not compared; they only have to return.
    profile::GetPrivateProfileString("Any", nullptr, "", &out, 1 << 16, "junk.ini");
    profile::GetPrivateProfileString(nullptr, nullptr, "", &out, 1 << 16, "junk.ini");
    profile::GetPrivateProfileInt("Any", "k", 0, "junk.ini");
    ASSERT_TRUE(profile::WritePrivateProfileString("ZZ Test", "k", "v", "junk.ini"));
    std::string after = FileText("WINDOWS/JUNK.INI");
    ASSERT_GE(after.size(), junk.size());
    // The section is new to the file, so everything written comes after the junk, which must
    // remain as an unchanged prefix.
    EXPECT_EQ(after.substr(0, junk.size()), junk) << round;
    EXPECT_EQ(Get("ZZ Test", "k", "", 256, "junk.ini"), "v") << round;
  }
}

}  // namespace
