/*
 * Checks the mapping between DOS paths and host files: drive letters, current directories,
 * canonical paths, 8.3 aliases and lookups that ignore case. The tests put files under a temporary
 * root whose C folder serves as drive C, then reach them through DOS paths, or turn host paths
 * into DOS ones. The drive map and the current directories are state behind free functions, so a
 * test relies on its fixture for a start with C current at its root. The table tests run one body
 * over many cases, and the last test waits on the clock so that folder listings can be kept.
 */
#include "platform/dosfs/dosfs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/support/temp_root.h"
#include "tests/support/case_name.h"

namespace {

namespace dosfs = plat::dosfs;
using plat::testing::TempRoot;

class DosfsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a root that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(root.ok()); }
  TempRoot root;
};

// Nothing is set up in the body: these are the conditions the other tests start from. Drive
// letters are taken in either case, and an unmapped drive gives an empty folder instead of an
// error.
TEST_F(DosfsTest, SetRootMapsCAndZAndMakesCCurrent) {
  EXPECT_TRUE(std::filesystem::is_directory(root.c()));
  EXPECT_EQ(dosfs::CurrentDrive(), 'C');
  EXPECT_EQ(dosfs::CurrentDirectory(), "C:\\");
  EXPECT_EQ(dosfs::DriveHostDir('z'), "/");
  // The drive's folder is held with its links resolved, so the expected side must be canonical
  // too; a temporary folder reached through a link would otherwise compare unequal.
  EXPECT_EQ(std::filesystem::path(dosfs::DriveHostDir('C')), std::filesystem::canonical(root.c()));
  EXPECT_EQ(dosfs::MappedDrives(), (std::vector<char>{'C', 'Z'}));
  EXPECT_EQ(dosfs::DriveHostDir('D'), "");
}

TEST_F(DosfsTest, SetRootMakesMissingFolders) {
  std::string deep = root.dir() + "/a/b";
  ASSERT_TRUE(dosfs::SetRoot(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep + "/C"));
  // A file in the way of the root's C folder.
  root.Put("x/C", "");
  // x/C is a plain file, so the C folder that SetRoot needs under x cannot be made.
  EXPECT_FALSE(dosfs::SetRoot(root.c("x")));
}

TEST_F(DosfsTest, MapDriveRejectsBadLetters) {
  EXPECT_FALSE(dosfs::MapDrive('1', root.c()));
  // '@' is the character just before 'A' in ASCII, the near miss for a range check.
  EXPECT_FALSE(dosfs::MapDrive('@', root.c()));
  EXPECT_TRUE(dosfs::MapDrive('d', root.c()));
  // Two letters may share one host folder. Unmapping D then leaves C alone, and a failed switch to
  // D keeps C current.
  EXPECT_EQ(dosfs::DriveHostDir('D'), dosfs::DriveHostDir('C'));
  dosfs::UnmapDrive('D');
  EXPECT_EQ(dosfs::DriveHostDir('D'), "");
  EXPECT_FALSE(dosfs::SetCurrentDrive('D'));
  EXPECT_EQ(dosfs::CurrentDrive(), 'C');
}

struct FullPathCase {
  const char* in;
  const char* want;  // nullptr: FullPath fails
};

// gtest builds a new fixture object for each case, so the files and directories of one case do not
// reach the next.
class FullPathTable : public DosfsTest, public ::testing::WithParamInterface<FullPathCase> {};

TEST_P(FullPathTable, Canonical) {
  root.Mkdir("WORK");
  // A current directory other than the root shows which inputs are taken from it: "C:x.afm"
  // becomes C:\WORK\X.AFM, while "\a\..\..\..\b" starts at the root.
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\WORK"));
  const FullPathCase& c = GetParam();
  std::string full = "untouched";
  bool ok = dosfs::FullPath(c.in, &full);
  if (!c.want) {
    EXPECT_FALSE(ok) << c.in << " gave " << full;
  } else {
    ASSERT_TRUE(ok) << c.in;
    EXPECT_EQ(full, c.want) << c.in;
  }
}

// FullPath works on the text: only WORK exists, yet the other paths succeed. A ".." at the root is
// dropped, so in "\a\..\..\..\b" the first one removes a, the next two do nothing, and C:\B is
// left. A closing backslash is kept but a closing "\." is not. Wildcards pass here, though ToHost
// refuses them.
INSTANTIATE_TEST_SUITE_P(
    Paths, FullPathTable,
    ::testing::Values(
        FullPathCase{"c:\\fonts\\a.pfb", "C:\\FONTS\\A.PFB"},
        FullPathCase{"fonts\\x.afm", "C:\\WORK\\FONTS\\X.AFM"}, FullPathCase{"C:x.afm", "C:\\WORK\\X.AFM"},
        FullPathCase{"C:", "C:\\WORK"}, FullPathCase{".", "C:\\WORK"}, FullPathCase{"..", "C:\\"},
        FullPathCase{"\\a\\..\\..\\..\\b", "C:\\B"}, FullPathCase{"C:..\\..\\", "C:\\"},
        FullPathCase{"C:\\A\\", "C:\\A\\"}, FullPathCase{"C:\\A\\\\B", "C:\\A\\B"},
        FullPathCase{"C:\\A\\.\\B\\.", "C:\\A\\B"}, FullPathCase{"c:/a/b", "C:\\A\\B"},
        FullPathCase{"FOO.", "C:\\WORK\\FOO"}, FullPathCase{"Z:\\", "Z:\\"},
        FullPathCase{"z:\\usr\\..\\..\\etc", "Z:\\ETC"}, FullPathCase{"C:\\FONTS\\*.PFB", "C:\\FONTS\\*.PFB"},
        FullPathCase{"C:\\My Fonts\\nimbus-sans.pfb", "C:\\MY FONTS\\NIMBUS-SANS.PFB"},
        FullPathCase{"C:\\\xe9t\xe9", "C:\\\xe9T\xe9"},  // only ASCII changes case
        FullPathCase{"", nullptr}, FullPathCase{"Q:\\X", nullptr}, FullPathCase{"1:\\X", nullptr},
        FullPathCase{"C:\\A|B", nullptr}, FullPathCase{"C:\\A\"B", nullptr}, FullPathCase{"C:\\A<B", nullptr},
        FullPathCase{"C:\\A>B", nullptr}, FullPathCase{"C:\\A:B", nullptr},
        FullPathCase{"C:\\A\x01", nullptr}, FullPathCase{"C:\\...\\X", nullptr}),
    testsupport::CaseNamed([](const FullPathCase& c) { return std::string(c.in); }));

TEST_F(DosfsTest, EachDriveKeepsItsOwnCurrentDirectory) {
  root.Mkdir("fonts/sub");
  // A relative name is joined to the directory set before it: "fonts" from C:\, then "sub" from
  // C:\FONTS.
  EXPECT_TRUE(dosfs::ChangeDirectory("fonts"));
  EXPECT_EQ(dosfs::CurrentDirectory(), "C:\\FONTS");
  EXPECT_TRUE(dosfs::ChangeDirectory("sub"));
  EXPECT_EQ(dosfs::CurrentDirectory(), "C:\\FONTS\\SUB");
  // Another drive's directory changes; the current drive does not.
  EXPECT_TRUE(dosfs::ChangeDirectory("Z:\\usr"));
  EXPECT_EQ(dosfs::CurrentDrive(), 'C');
  EXPECT_EQ(dosfs::CurrentDirectory('Z'), "Z:\\USR");
  EXPECT_EQ(dosfs::CurrentDirectory(), "C:\\FONTS\\SUB");
  ASSERT_TRUE(dosfs::SetCurrentDrive('z'));
  EXPECT_EQ(dosfs::CurrentDirectory(), "Z:\\USR");
  std::string full;
  // Z is current by now, yet "C:x" is still joined to the directory C was left in.
  ASSERT_TRUE(dosfs::FullPath("C:x", &full));
  EXPECT_EQ(full, "C:\\FONTS\\SUB\\X");
  EXPECT_FALSE(dosfs::SetCurrentDrive('Q'));
  EXPECT_EQ(dosfs::CurrentDrive(), 'Z');
}

TEST_F(DosfsTest, ChangeDirectoryRefusesFilesAndMissingFoldersAndKeepsTheOldOne) {
  root.Put("fonts/lmr10.pfb", "x");
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\FONTS"));
  // In turn: a file, a missing folder, an unmapped drive and a character not allowed in names.
  for (const char* bad : {"C:\\FONTS\\LMR10.PFB", "C:\\NOWHERE", "Q:\\", "C:\\FO|NTS"})
    EXPECT_FALSE(dosfs::ChangeDirectory(bad)) << bad;
  EXPECT_EQ(dosfs::CurrentDirectory(), "C:\\FONTS");
}

TEST_F(DosfsTest, CurrentDirectoryIsKeptUnderShortNames) {
  root.Mkdir("My Long Folder");
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\my long folder"));
  // The alias drops the blanks, keeps six letters and adds a number: My Long Folder gives MYLONG,
  // then MYLONG~1.
  EXPECT_EQ(dosfs::CurrentDirectory(), "C:\\MYLONG~1");
}

struct ToHostCase {
  const char* dos;
  dosfs::Resolve how;
  const char* hostRel;  // below C; nullptr: fails
};

class ToHostTable : public DosfsTest, public ::testing::WithParamInterface<ToHostCase> {};

TEST_P(ToHostTable, Resolves) {
  root.Put("Fonts/Lmr10.PFB", "a");
  // This name and the next both shorten to NIMBUS and compete for the numbers. '-' sorts before
  // '.', so nimbus-sans-bold.pfb comes first and gets NIMBUS~1, leaving NIMBUS~2 for
  // nimbus-sans.pfb.
  root.Put("Fonts/nimbus-sans.pfb", "b");
  root.Put("Fonts/nimbus-sans-bold.pfb", "c");
  root.Put("Fonts/My Font.afm", "d");
  root.Mkdir("Fonts/Sub Dir");
  const ToHostCase& c = GetParam();
  std::string host;
  bool ok = dosfs::ToHost(c.dos, &host, c.how);
  if (!c.hostRel) {
    EXPECT_FALSE(ok) << c.dos << " gave " << host;
    return;
  }
  ASSERT_TRUE(ok) << c.dos;
  // An empty hostRel means the drive's folder itself, which comes back without a closing slash.
  EXPECT_EQ(host, dosfs::DriveHostDir('C') + (*c.hostRel ? "/" : "") + c.hostRel) << c.dos;
}

// Existing needs the whole path to be there. ForCreate lets the last component be missing, but the
// folder that holds it must exist.
constexpr auto kEx = dosfs::Resolve::Existing;
constexpr auto kNew = dosfs::Resolve::ForCreate;
// An entry that exists comes back in its host spelling, even for ForCreate: LMR10.PFB gives
// Lmr10.PFB. A new name is made in upper case, so new.qgl gives NEW.QGL. Surplus ".." stop at the
// drive's folder: C:\..\..\..\ETC is ETC below C, not a folder of the host's root.
INSTANTIATE_TEST_SUITE_P(
    Paths, ToHostTable,
    ::testing::Values(ToHostCase{"C:\\", kEx, ""}, ToHostCase{"C:\\FONTS\\LMR10.PFB", kEx, "Fonts/Lmr10.PFB"},
                      ToHostCase{"c:\\fonts\\lmr10.pfb", kEx, "Fonts/Lmr10.PFB"},
                      ToHostCase{"C:\\FONTS\\NIMBUS~1.PFB", kEx, "Fonts/nimbus-sans-bold.pfb"},
                      ToHostCase{"C:\\FONTS\\NIMBUS~2.PFB", kEx, "Fonts/nimbus-sans.pfb"},
                      ToHostCase{"C:\\FONTS\\NIMBUS~3.PFB", kEx, nullptr},
                      ToHostCase{"C:\\FONTS\\NIMBUS-SANS.PFB", kEx, "Fonts/nimbus-sans.pfb"},
                      ToHostCase{"C:\\FONTS\\MYFONT~1.AFM", kEx, "Fonts/My Font.afm"},
                      ToHostCase{"C:\\FONTS\\SUBDIR~1\\", kEx, "Fonts/Sub Dir"},
                      ToHostCase{"C:\\FONTS\\SUB DIR\\NEW.QGL", kNew, "Fonts/Sub Dir/NEW.QGL"},
                      ToHostCase{"C:\\FONTS\\LMR10.PFB", kNew, "Fonts/Lmr10.PFB"},
                      ToHostCase{"C:\\FONTS\\new.qgl", kEx, nullptr},
                      ToHostCase{"C:\\FONTS\\new.qgl", kNew, "Fonts/NEW.QGL"},
                      ToHostCase{"C:\\NODIR\\NEW.QGL", kNew, nullptr},
                      ToHostCase{"C:\\FONTS\\LMR10.PFB\\X", kNew, nullptr},
                      ToHostCase{"C:\\FONTS\\*.PFB", kEx, nullptr},
                      ToHostCase{"C:\\FONTS\\?.QGL", kNew, nullptr},
                      ToHostCase{"C:\\..\\..\\..\\etc\\passwd", kEx, nullptr},
                      ToHostCase{"C:\\..\\..\\..\\ETC", kNew, "ETC"}, ToHostCase{"Q:\\X", kNew, nullptr}),
    testsupport::CaseNamed([](const ToHostCase& c) { return std::string(c.dos); }));

TEST_F(DosfsTest, NamesEqualButForCaseStayApart) {
  // Needs a host file system that tells case apart; otherwise the second Put would write over the
  // first file. 'A' sorts before 'a', so A.PFB keeps its name and a.pfb becomes A~1.PFB.
  root.Put("d/a.pfb", "lower");
  root.Put("d/A.PFB", "upper");
  std::string upper, lower, alias;
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\A.PFB", &upper));
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\A~1.PFB", &alias));
  EXPECT_EQ(root.Slurp(upper), "upper");
  EXPECT_EQ(root.Slurp(alias), "lower");
}

// An alias number belongs to a place in the listing, not to a file: NIMBUS~1 means the plain font,
// then the bold one, then the plain one again. An alias kept across a change of the folder may
// therefore name another file.
TEST_F(DosfsTest, AliasesFollowTheFolderAsItIsNow) {
  root.Put("d/nimbus-sans.pfb", "plain");
  std::string host;
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\NIMBUS~1.PFB", &host));
  EXPECT_EQ(root.Slurp(host), "plain");
  root.Put("d/nimbus-sans-bold.pfb", "bold");  // comes first in the listing
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\NIMBUS~1.PFB", &host));
  EXPECT_EQ(root.Slurp(host), "bold");
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\NIMBUS~2.PFB", &host));
  EXPECT_EQ(root.Slurp(host), "plain");
  std::filesystem::remove(root.c("d/nimbus-sans-bold.pfb"));
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\NIMBUS~1.PFB", &host));
  EXPECT_EQ(root.Slurp(host), "plain");
  EXPECT_FALSE(dosfs::ToHost("C:\\D\\NIMBUS~2.PFB", &host));
}

TEST_F(DosfsTest, ToHostOnADriveWhoseFolderIsGone) {
  // MapDrive accepts a folder that does not exist; the failure shows only when a path on the drive
  // is resolved.
  ASSERT_TRUE(dosfs::MapDrive('D', root.dir() + "/missing"));
  std::string host;
  EXPECT_FALSE(dosfs::ToHost("D:\\", &host));
  EXPECT_FALSE(dosfs::ToHost("D:\\X", &host, dosfs::Resolve::ForCreate));
  EXPECT_FALSE(dosfs::IsDirectory("D:\\"));
}

TEST_F(DosfsTest, HugeComponentsFailQuietly) {
  // Far longer than usual host file systems allow for one name. The calls that touch the disk must
  // return false, while FullPath, which only handles text, still succeeds.
  std::string longName(5000, 'A');
  std::string host;
  EXPECT_FALSE(dosfs::ToHost("C:\\" + longName, &host));
  EXPECT_FALSE(dosfs::MakeDirectory("C:\\" + longName));
  std::string full;
  EXPECT_TRUE(dosfs::FullPath("C:\\" + longName, &full));
}

struct FromHostCase {
  const char* host;  // "@" stands for drive C's folder
  const char* want;  // nullptr: fails
};

class FromHostTable : public DosfsTest, public ::testing::WithParamInterface<FromHostCase> {};

TEST_P(FromHostTable, Maps) {
  root.Put("Fonts/nimbus-sans.pfb", "b");
  root.Put("Fonts/LMR10.pfb", "b");
  root.Mkdir("Fonts/deep/er");
  // F lies inside C, and both lie inside Z. The deepest mapped folder wins, so Fonts/deep/er is
  // F:\ER and not C:\FONTS\DEEP\ER.
  ASSERT_TRUE(dosfs::MapDrive('F', root.c("Fonts/deep")));
  std::string in = GetParam().host;
  // The root's path is known only at run time, hence the "@". Reading in[0] is also valid for the
  // empty case, where std::string yields a null character.
  if (in[0] == '@') in = root.c() + in.substr(1);
  std::string dos;
  bool ok = dosfs::FromHost(in, &dos);
  if (!GetParam().want) {
    EXPECT_FALSE(ok) << in << " gave " << dos;
    return;
  }
  ASSERT_TRUE(ok) << in;
  EXPECT_EQ(dos, GetParam().want) << in;
}

// Dots are removed without looking at the disk: x in "/./x/../" does not exist. A missing last
// name such as new-font.qgl still maps, in upper case.
INSTANTIATE_TEST_SUITE_P(
    Paths, FromHostTable,
    ::testing::Values(FromHostCase{"@", "C:\\"}, FromHostCase{"@/", "C:\\"},
                      FromHostCase{"@/Fonts/", "C:\\FONTS\\"},
                      FromHostCase{"@/Fonts/nimbus-sans.pfb", "C:\\FONTS\\NIMBUS~1.PFB"},
                      FromHostCase{"@/Fonts/./x/../LMR10.pfb", "C:\\FONTS\\LMR10.PFB"},
                      FromHostCase{"@/Fonts/new-font.qgl", "C:\\FONTS\\NEW-FONT.QGL"},
                      FromHostCase{"@/Fonts/deep/er", "F:\\ER"}, FromHostCase{"@/Fonts/deep", "F:\\"},
                      FromHostCase{"@/Fonts/bad|name", nullptr}, FromHostCase{"/", "Z:\\"},
                      FromHostCase{"/usr/share/", "Z:\\USR\\SHARE\\"}, FromHostCase{"", nullptr}),
    testsupport::CaseNamed([](const FromHostCase& c) { return std::string(c.host); }));

TEST_F(DosfsTest, FromHostTakesRelativePathsFromTheHostDirectory) {
  root.Put("Fonts/x.pfb", "");
  std::string keep = std::filesystem::current_path().string();
  std::filesystem::current_path(root.c());
  std::string dos;
  bool ok = dosfs::FromHost("Fonts/x.pfb", &dos);
  // Restored before the first assertion, since a fatal one returns at once and would leave later
  // tests in this temporary folder.
  std::filesystem::current_path(keep);
  ASSERT_TRUE(ok);
  EXPECT_EQ(dos, "C:\\FONTS\\X.PFB");
}

TEST_F(DosfsTest, FromHostThroughASymbolicLinkToTheRoot) {
  root.Put("Fonts/x.pfb", "");
  // The link lies beside the C folder, not in it. Unless it is resolved, only Z would cover this
  // path.
  std::string link = root.dir() + "/link";
  ASSERT_EQ(symlink(root.c().c_str(), link.c_str()), 0);
  std::string dos;
  ASSERT_TRUE(dosfs::FromHost(link + "/Fonts/x.pfb", &dos));
  EXPECT_EQ(dos, "C:\\FONTS\\X.PFB");
}

TEST_F(DosfsTest, FromHostAndToHostAgree) {
  root.Put("Type 1/Nimbus Sans L Regular.pfb", "n");
  std::string dos, host;
  ASSERT_TRUE(dosfs::FromHost(root.c("Type 1/Nimbus Sans L Regular.pfb"), &dos));
  EXPECT_EQ(dos, "C:\\TYPE1~1\\NIMBUS~1.PFB");
  ASSERT_TRUE(dosfs::ToHost(dos, &host));
  EXPECT_EQ(root.Slurp(host), "n");
}

// A name that fits 8.3 is its own short name only when no name equal to it
// but for case comes before it: the others get aliases, as ShortNames makes
// them for the whole folder.
TEST_F(DosfsTest, FromHostNamesEqualButForCase) {
  // Not in listing order: by byte value FONTS comes before Fonts and fonts, though it stands
  // second here. ShortNames must answer in the order given, so shorts[i] belongs to names[i].
  const std::vector<std::string> names = {"fonts",     "FONTS",     "Fonts", "fOnts.x",
                                          "LMR10.pfb", "lmr10.PFB", "other"};
  // The names become folders, so the aliases are tested in the middle of a path. This too needs a
  // host that tells case apart.
  for (const std::string& n : names) root.Put("case/" + n + "/f", "x");
  std::vector<std::string> shorts = dosfs::ShortNames(names);
  ASSERT_EQ(shorts.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string dos;
    ASSERT_TRUE(dosfs::FromHost(root.c("case/" + names[i] + "/f"), &dos)) << names[i];
    EXPECT_EQ(dos, "C:\\CASE\\" + shorts[i] + "\\F") << names[i];
  }
  // The first in listing order keeps the name; the rest do not.
  EXPECT_EQ(shorts[1], "FONTS");
  EXPECT_NE(shorts[0], "FONTS");
  EXPECT_NE(shorts[2], "FONTS");
  EXPECT_EQ(shorts[4], "LMR10.PFB");
  EXPECT_NE(shorts[5], "LMR10.PFB");
  EXPECT_EQ(shorts[6], "OTHER");
}

TEST_F(DosfsTest, ShortPathReplacesExistingComponents) {
  root.Put("Type 1/Nimbus Sans.pfb", "n");
  std::string s;
  ASSERT_TRUE(dosfs::ShortPath("C:\\type 1\\nimbus sans.pfb", &s));
  EXPECT_EQ(s, "C:\\TYPE1~1\\NIMBUS~1.PFB");
  // Only entries on the disk have aliases, so the missing file keeps its long name with the blank,
  // in upper case.
  ASSERT_TRUE(dosfs::ShortPath("C:\\type 1\\new file.qgl", &s));
  EXPECT_EQ(s, "C:\\TYPE1~1\\NEW FILE.QGL");
  EXPECT_FALSE(dosfs::ShortPath("Q:\\X", &s));
}

TEST_F(DosfsTest, MakeDirectoryExistsIsDirectory) {
  root.Put("file.txt", "x");
  EXPECT_TRUE(dosfs::MakeDirectory("C:\\NEWDIR"));
  EXPECT_TRUE(std::filesystem::is_directory(root.c("NEWDIR")));
  EXPECT_FALSE(dosfs::MakeDirectory("C:\\newdir"));  // already there, in any case
  EXPECT_TRUE(dosfs::MakeDirectory("C:\\NEWDIR\\SUB\\"));
  EXPECT_FALSE(dosfs::MakeDirectory("C:\\NO\\SUB"));
  EXPECT_FALSE(dosfs::MakeDirectory("C:\\"));

  struct {
    const char* path;
    bool exists, dir;
  } cases[] = {
      {"C:\\", true, true},          {"C:\\NEWDIR\\SUB", true, true},  {"c:\\newdir\\", true, true},
      {"C:\\FILE.TXT", true, false}, {"C:\\FILE.TXT\\", false, false}, {"C:\\NONE", false, false},
      {"C:\\*.TXT", false, false},   {"Q:\\", false, false},           {"C:\\FILE.TXT\\X", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosfs::Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(dosfs::IsDirectory(c.path), c.dir) << c.path;
  }
}

TEST_F(DosfsTest, ResetForgetsEverything) {
  dosfs::Reset();
  EXPECT_EQ(dosfs::DriveHostDir('C'), "");
  EXPECT_TRUE(dosfs::MappedDrives().empty());
  std::string full;
  // Without a mapped drive even a full path fails, although FullPath needs no file on the disk.
  EXPECT_FALSE(dosfs::FullPath("C:\\X", &full));
  EXPECT_EQ(dosfs::Root(), "");
}

}  // namespace

namespace {

// Listings are kept only for folders whose change time lies more than a
// clock tick back, which no call can set: the test waits that long.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

TEST_F(DosfsTest, KeptListingsAndDirectoriesFollowTheHost) {
  root.Put("Fonts/old.pfb", "x");
  // Without the wait the folder would be too freshly changed for its listing to be kept, and the
  // checks below would pass without testing a kept one.
  Settle();
  std::string host;
  ASSERT_TRUE(dosfs::ToHost("C:\\FONTS\\OLD.PFB", &host));
  EXPECT_EQ(host, root.c("Fonts/old.pfb"));

  // A file made behind the view's back is found at once: the folder's times
  // changed, so its kept listing is not used.
  root.Put("Fonts/new.pfb", "y");
  ASSERT_TRUE(dosfs::ToHost("C:\\FONTS\\NEW.PFB", &host));
  EXPECT_EQ(host, root.c("Fonts/new.pfb"));

  // And an entry removed is gone at once.
  std::filesystem::remove(root.c("Fonts/old.pfb"));
  EXPECT_FALSE(dosfs::ToHost("C:\\FONTS\\OLD.PFB", &host));

  // A folder renamed under a kept resolution: the old name no longer
  // resolves, the new one does.
  std::filesystem::rename(root.c("Fonts"), root.c("Type1"));
  EXPECT_FALSE(dosfs::ToHost("C:\\FONTS\\NEW.PFB", &host));
  ASSERT_TRUE(dosfs::ToHost("C:\\TYPE1\\NEW.PFB", &host));
  EXPECT_EQ(host, root.c("Type1/new.pfb"));

  // A folder made again under another case is found through the kept name,
  // for existing entries and for new ones alike.
  Settle();
  // Looks the path up after the wait, so that there is a kept resolution for the renames below to
  // make stale.
  ASSERT_TRUE(dosfs::ToHost("C:\\TYPE1\\NEW.PFB", &host));
  std::filesystem::rename(root.c("Type1"), root.c("TYPE1x"));
  // A new file must not be placed through the kept name either: while the folder is called TYPE1x,
  // nothing answers to TYPE1.
  EXPECT_FALSE(dosfs::ToHost("C:\\TYPE1\\LATER.PFB", &host, dosfs::Resolve::ForCreate));
  std::filesystem::rename(root.c("TYPE1x"), root.c("type1"));
  ASSERT_TRUE(dosfs::ToHost("C:\\TYPE1\\NEW.PFB", &host));
  EXPECT_EQ(host, root.c("type1/new.pfb"));
  ASSERT_TRUE(dosfs::ToHost("C:\\TYPE1\\LATER.PFB", &host, dosfs::Resolve::ForCreate));
  EXPECT_EQ(host, root.c("type1/LATER.PFB"));
  // Brings back the spelling used below. Otherwise remove_all would find no Type1 on a host that
  // tells case apart, and the folder type1 would stay beside the new file.
  std::filesystem::rename(root.c("type1"), root.c("Type1"));

  // A folder replaced by a file of its name is no directory any more.
  std::filesystem::remove_all(root.c("Type1"));
  root.Put("Type1", "a file now");
  EXPECT_FALSE(dosfs::ToHost("C:\\TYPE1\\NEW.PFB", &host));
}

}  // namespace
