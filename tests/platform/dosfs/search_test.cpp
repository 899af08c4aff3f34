// 8.3 names, DOS wildcards and the directory search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "platform/dosfs/dosfs.h"
#include "platform/support/temp_root.h"
#include "tests/support/case_name.h"

namespace {

namespace dosfs = plat::dosfs;
using plat::testing::TempRoot;
using Names = std::vector<std::string>;

// Checks three layers that build on one another: the making of 8.3 aliases for a folder's host
// names, the matching of such names against DOS wildcards, and the directory search that yields
// matching entries under their aliases. The first two run as tables of cases. The search runs on a
// small temporary tree, where First starts a search, Next continues it, and ToHost leads a listed
// alias back to its host file. In this struct, want[i] is the alias expected for host[i], so both
// lists have the same length and order.
struct ShortCase {
  Names host;
  Names want;
};

class ShortNamesTable : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortNamesTable, Generates) { EXPECT_EQ(dosfs::ShortNames(GetParam().host), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Names, ShortNamesTable,
    ::testing::Values(
        ShortCase{{"nimbus-sans.pfb"}, {"NIMBUS~1.PFB"}},
        ShortCase{{"README", "readme.txt", "Makefile.am", "lmr10.pfb"},
                  {"README", "README.TXT", "MAKEFILE.AM", "LMR10.PFB"}},
        // Listing order decides the numbers, not the order given.
        ShortCase{{"nimbus-sans.pfb", "nimbus-sans-bold.pfb", "nimbus-sans-italic.pfb"},
                  {"NIMBUS~3.PFB", "NIMBUS~1.PFB", "NIMBUS~2.PFB"}},
        // Equal but for case: the first in listing order keeps the name.
        ShortCase{{"a.pfb", "A.PFB"}, {"A~1.PFB", "A.PFB"}},
        // A real name that looks like an alias is never given to another.
        ShortCase{{"nimbus-sans.pfb", "NIMBUS~1.PFB"}, {"NIMBUS~2.PFB", "NIMBUS~1.PFB"}},
        ShortCase{{"archive.tar.gz"}, {"ARCHIV~1.GZ"}}, ShortCase{{".bashrc"}, {"BASHRC~1"}},
        ShortCase{{"index.html"}, {"INDEX~1.HTM"}}, ShortCase{{"my font.pfb"}, {"MYFONT~1.PFB"}},
        ShortCase{{"a+b;c.pfb"}, {"A_B_C~1.PFB"}}, ShortCase{{"trailing."}, {"TRAILI~1"}},
        ShortCase{{"+"}, {"_~1"}}, ShortCase{{"..."}, {"_~1"}}, ShortCase{{"x.y.z"}, {"XY~1.Z"}},
        ShortCase{{"123456789"}, {"123456~1"}}, ShortCase{{"\xe9t\xe9.pfb"}, {"\xe9T\xe9.PFB"}},
        ShortCase{{}, {}},
        // Three equal but for case among others, one of them a name
        // that looks like an alias, given in no order.
        ShortCase{{"b.txt", "A.TXT", "a.txt", "longname.text", "a.Txt", "LongName.text", "a~1.txt"},
                  {"B.TXT", "A.TXT", "A~3.TXT", "LONGNA~2.TEX", "A~2.TXT", "LONGNA~1.TEX", "A~1.TXT"}},
        // Names equal but for case apart in the input, beside longer ones.
        ShortCase{{"AB", "Ab", "abc", "ab", "abcd"}, {"AB", "AB~1", "ABC", "AB~2", "ABCD"}}),
    testsupport::CaseNamed([](const ShortCase& c) {
      // One case has no host names at all, and front() on an empty vector is undefined.
      return c.host.empty() ? std::string() : c.host.front();
    }));

TEST(ShortNames, MoreThanNineSharingAStemShortenIt) {
  Names host;
  // The letters a to l go in already sorted, so the name at index i is expected to get number i +
  // 1.
  for (int i = 0; i < 12; ++i) host.push_back("nimbus-sans-" + std::string(1, char('a' + i)) + ".pfb");
  Names got = dosfs::ShortNames(host);
  EXPECT_EQ(got[0], "NIMBUS~1.PFB");
  EXPECT_EQ(got[8], "NIMBUS~9.PFB");
  // The base may hold 8 characters: NIMBUS~9 fills them, so a two-digit number costs the stem a
  // letter and gives NIMBU~10.
  EXPECT_EQ(got[9], "NIMBU~10.PFB");
  EXPECT_EQ(got[11], "NIMBU~12.PFB");
}

TEST(ShortNames, UniqueAndIndependentOfOrder) {
  Names host;
  for (int i = 0; i < 150; ++i) {
    // Each round adds one name that needs an alias for its space and length, and two that differ
    // only in case and so compete for the same 8.3 name.
    host.push_back("font family " + std::to_string(i) + ".pfb");
    host.push_back("FONT" + std::to_string(i) + ".PFB");
    host.push_back("font" + std::to_string(i) + ".pfb");
  }
  Names first = dosfs::ShortNames(host);
  std::map<std::string, std::string> byHost;
  // Keyed by host name, since the shuffle below loses the positions; the 450 host names are all
  // different.
  for (std::size_t i = 0; i < host.size(); ++i) byHost[host[i]] = first[i];
  Names sorted = first;
  // adjacent_find compares neighbours only, so equal names must first be brought together.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "duplicate 8.3 name";
  for (const std::string& s : first) {
    // 8 for the base, 1 for the dot and 3 for the extension make 12.
    EXPECT_LE(s.size(), 12u) << s;
    EXPECT_EQ(s.find(' '), std::string::npos) << s;
  }
  // A fixed seed repeats the same shuffle on every run with the same library, so a failure can be
  // reproduced.
  std::mt19937 rng(7);
  std::shuffle(host.begin(), host.end(), rng);
  Names again = dosfs::ShortNames(host);
  for (std::size_t i = 0; i < host.size(); ++i) EXPECT_EQ(again[i], byHost[host[i]]) << host[i];
}

struct PatternCase {
  const char* pattern;
  const char* name;
  bool match;
};

class MatchPatternTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchPatternTable, AsFindFirst) {
  const auto& c = GetParam();
  EXPECT_EQ(dosfs::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchPatternTable,
    ::testing::Values(
        PatternCase{"*.*", "README", true}, PatternCase{"*.*", "A.PFB", true}, PatternCase{"*.*", ".", true},
        PatternCase{"*", "README", true}, PatternCase{"*", "A.PFB", false}, PatternCase{"*.", "README", true},
        PatternCase{"*.", "A.PFB", false}, PatternCase{"*.PFB", "LMR10.PFB", true},
        PatternCase{"*.pfb", "LMR10.PFB", true}, PatternCase{"*.PFB", "LMR10.PFA", false},
        PatternCase{"*.PF", "LMR10.PFB", false}, PatternCase{"*.P?B", "X.PFB", true},
        PatternCase{"?.PFB", "AB.PFB", false}, PatternCase{"??.PFB", "A.PFB", true},
        PatternCase{"A*B.PFB", "AXYZ.PFB", true}, PatternCase{"A*.PFB", "BA.PFB", false},
        PatternCase{"LMR10.PFB", "LMR10.PFB", true}, PatternCase{"LMR10.PFB", "LMR100.PFB", false},
        PatternCase{"LMR1????.*", "LMR100.PFB", true}, PatternCase{"NIMBUS~1.PFB", "NIMBUS~1.PFB", true},
        PatternCase{"", "A", false}, PatternCase{"*.*", "", false}),
    testsupport::CaseNamed([](const PatternCase& c) {
      // Patterns recur across the table, so the name is added to tell the cases apart.
      return std::string(std::string(c.pattern) + " " + c.name);
    }));

class DirSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    // The sizes 1234 and 2 differ so that FindData.size shows which file was found.
    root.Put("fonts/lmr10.pfb", std::string(1234, 'x'));
    root.Put("fonts/nimbus-sans.pfb", "ab");
    root.Put("fonts/LMR10.AFM", "");
    root.Put("fonts/readme", "");
    root.Put("fonts/.hidden.pfb", "");
    root.Put("fonts/locked.pfb", "");
    // With no write permission left, the file is expected to carry the read-only bit: 32 + 1 = 33.
    chmod(root.c("fonts/locked.pfb").c_str(), 0444);
    root.Mkdir("fonts/Sub Folder");
    // Its name fits *.PFB, yet no expected listing holds it: a pipe is neither a file nor a folder
    // to the search.
    mkfifo(root.c("fonts/pipe.pfb").c_str(), 0644);
  }
  // Every entry of a search, as "NAME attrib".
  std::vector<std::string> All(const std::string& pattern, unsigned attrib) {
    std::vector<std::string> out;
    dosfs::DirSearch s;
    dosfs::FindData f;
    for (bool ok = s.First(pattern, attrib, &f); ok; ok = s.Next(&f))
      out.push_back(f.name + " " + std::to_string(f.attrib));
    return out;
  }
  TempRoot root;
};

TEST_F(DirSearchTest, ListsMatchingFilesUnderShortNames) {
  // Attribute 0 still lists the read-only file, but leaves out the hidden file and the folder.
  EXPECT_EQ(All("C:\\FONTS\\*.PFB", 0),
            (std::vector<std::string>{"LMR10.PFB 32", "LOCKED.PFB 33", "NIMBUS~1.PFB 32"}));
}

TEST_F(DirSearchTest, AttributesSelectDirectoriesAndHiddenEntries) {
  EXPECT_EQ(All("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY),
            (std::vector<std::string>{". 16", ".. 16", "LMR10.AFM 32", "LMR10.PFB 32", "LOCKED.PFB 33",
                                      "NIMBUS~1.PFB 32", "README 32", "SUBFOL~1 16"}));
  // The hidden file shows 34, which is 32 + 2. Asking for hidden entries does not bring in folders
  // or the dot entries.
  EXPECT_EQ(
      All("C:\\FONTS\\*.PFB", dosfs::ATTR_HIDDEN),
      (std::vector<std::string>{"HIDDEN~1.PFB 34", "LMR10.PFB 32", "LOCKED.PFB 33", "NIMBUS~1.PFB 32"}));
  // "Sub Folder" has no extension either, but it is left out because folders were not asked for.
  EXPECT_EQ(All("C:\\FONTS\\*", 0), (std::vector<std::string>{"README 32"}));
}

// A search for folders alone lists what ATTR_DIRECTORY lists, less the
// files; a link to a folder is a folder, a link to a file is not.
TEST_F(DirSearchTest, ASearchForFoldersAlone) {
  root.Mkdir("fonts/Sub Folder/inner");
  std::filesystem::create_directory_symlink(root.c("fonts/Sub Folder"), root.c("fonts/dirlink"));
  std::filesystem::create_symlink(root.c("fonts/lmr10.pfb"), root.c("fonts/filelink"));
  EXPECT_EQ(All("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY | dosfs::FIND_DIRECTORIES_ONLY),
            (std::vector<std::string>{". 16", ".. 16", "DIRLINK 16", "SUBFOL~1 16"}));
  // Asking for hidden entries too changes nothing, as the only hidden entry is a file.
  EXPECT_EQ(All("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY | dosfs::ATTR_HIDDEN | dosfs::FIND_DIRECTORIES_ONLY),
            (std::vector<std::string>{". 16", ".. 16", "DIRLINK 16", "SUBFOL~1 16"}));
  // The folder part of a pattern may itself be an alias.
  EXPECT_EQ(All("C:\\FONTS\\SUBFOL~1\\*.*", dosfs::ATTR_DIRECTORY | dosfs::FIND_DIRECTORIES_ONLY),
            (std::vector<std::string>{". 16", ".. 16", "INNER 16"}));
}

TEST_F(DirSearchTest, TheRootHasNoDotEntries) {
  EXPECT_EQ(All("C:\\*.*", dosfs::ATTR_DIRECTORY), (std::vector<std::string>{"FONTS 16"}));
}

TEST_F(DirSearchTest, FindDataCarriesHostNameAndSize) {
  dosfs::DirSearch s;
  dosfs::FindData f;
  ASSERT_TRUE(s.First("C:\\FONTS\\NIMBUS~1.PFB", 0, &f));
  EXPECT_EQ(f.hostName, "nimbus-sans.pfb");
  EXPECT_EQ(f.size, 2u);
  // A pattern without wildcards names one entry, so the search is over after First.
  EXPECT_FALSE(s.Next(&f));
  // The same object is used again after it ran out: First starts a new search.
  ASSERT_TRUE(s.First("C:\\fonts\\lmr10.pfb", 0, &f));
  EXPECT_EQ(f.size, 1234u);
  // The long name finds the entry too.
  ASSERT_TRUE(s.First("C:\\FONTS\\nimbus-sans.pfb", 0, &f));
  EXPECT_EQ(f.name, "NIMBUS~1.PFB");
}

TEST_F(DirSearchTest, RelativePatternsUseTheCurrentDirectory) {
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\FONTS"));
  EXPECT_EQ(All("*.AFM", 0), (std::vector<std::string>{"LMR10.AFM 32"}));
  // ".." from C:\FONTS leads to the root, so the listing has no dot entries.
  EXPECT_EQ(All("..\\*.*", dosfs::ATTR_DIRECTORY), (std::vector<std::string>{"FONTS 16"}));
}

TEST_F(DirSearchTest, FailingSearches) {
  // In order: a missing folder, no match, no name after the last backslash, a drive that is not
  // there, a file used as a folder, a character DOS names may not hold, and an empty pattern.
  for (const char* bad : {"C:\\NOWHERE\\*.*", "C:\\FONTS\\*.XYZ", "C:\\FONTS\\", "Q:\\*.*",
                          "C:\\FONTS\\LMR10.PFB\\*.*", "C:\\FO|NTS\\*.*", ""}) {
    dosfs::DirSearch s;
    dosfs::FindData f;
    EXPECT_FALSE(s.First(bad, dosfs::ATTR_DIRECTORY, &f)) << bad;
    // Next after a failed First must report the end as well, not carry on from some earlier state.
    EXPECT_FALSE(s.Next(&f)) << bad;
  }
}

TEST_F(DirSearchTest, ACopiedSearchGoesOnIndependently) {
  dosfs::DirSearch s;
  dosfs::FindData f, g;
  ASSERT_TRUE(s.First("C:\\FONTS\\*.PFB", 0, &f));
  EXPECT_EQ(f.name, "LMR10.PFB");
  // The copy takes the position along. It is run to its end before the original moves, so a shared
  // position would make the original's Next fail.
  dosfs::DirSearch lookAhead = s;
  ASSERT_TRUE(lookAhead.Next(&g));
  EXPECT_EQ(g.name, "LOCKED.PFB");
  ASSERT_TRUE(lookAhead.Next(&g));
  EXPECT_EQ(g.name, "NIMBUS~1.PFB");
  EXPECT_FALSE(lookAhead.Next(&g));
  ASSERT_TRUE(s.Next(&f));
  EXPECT_EQ(f.name, "LOCKED.PFB");
}

TEST_F(DirSearchTest, EveryListedNameOpensItsEntry) {
  dosfs::DirSearch s;
  dosfs::FindData f;
  int n = 0;
  for (bool ok = s.First("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY | dosfs::ATTR_HIDDEN, &f); ok;
       ok = s.Next(&f)) {
    // The dot entries stand for the folder and its parent, so their host paths would not end in
    // the listed name.
    if (f.name == "." || f.name == "..") continue;
    std::string host;
    ASSERT_TRUE(dosfs::ToHost("C:\\FONTS\\" + f.name, &host)) << f.name;
    EXPECT_EQ(std::filesystem::path(host).filename().string(), f.hostName);
    ++n;
  }
  // Six files and folders plus the hidden file; the pipe is not counted.
  EXPECT_EQ(n, 7);
}

// The installed Latin Modern Type 1 fonts, seen through drive Z:.
TEST(DirSearchReal, LatinModernFontsListAndResolve) {
  const std::string dir = "/usr/share/texmf/fonts/type1/public/lm";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "lmodern is not installed";
  TempRoot root;
  ASSERT_TRUE(root.ok());
  std::string dosDir;
  ASSERT_TRUE(dosfs::FromHost(dir, &dosDir));
  EXPECT_EQ(dosDir, "Z:\\USR\\SHARE\\TEXMF\\FONTS\\TYPE1\\PUBLIC\\LM");
  std::size_t onHost = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    // DOS patterns ignore case, so both spellings count towards what *.PFB should list.
    if (ext == ".pfb" || ext == ".PFB") ++onHost;
  }
  // With nothing on the host, the loop below would check nothing and the counts would still agree
  // at 0.
  ASSERT_GT(onHost, 0u);
  dosfs::DirSearch s;
  dosfs::FindData f;
  std::size_t listed = 0;
  // The count goes up after Next has run, so the last entry is counted even though Next then
  // returns false.
  for (bool ok = s.First(dosDir + "\\*.PFB", 0, &f); ok; ok = s.Next(&f), ++listed) {
    std::string host;
    ASSERT_TRUE(dosfs::ToHost(dosDir + "\\" + f.name, &host)) << f.name;
    // Ties the alias to the very file it was made for; a mix-up between two similar long names
    // would show here.
    EXPECT_EQ(host, dir + "/" + f.hostName);
    EXPECT_EQ(f.size, std::filesystem::file_size(host)) << f.name;
  }
  EXPECT_EQ(listed, onHost);
}

}  // namespace
