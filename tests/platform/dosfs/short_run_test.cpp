// A short run: what the layer saw of the host holds for the rest of the run,
// the run's own changes entered, anything else forgotten on ForgetOwnChanges.
// Files put behind the layer's back show whether a folder was read again.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/support/temp_root.h"

namespace {

namespace dosfs = plat::dosfs;
using plat::testing::TempRoot;

// The 8.3 names a search of the pattern lists, in order.
std::vector<std::string> Names(const std::string& pattern, unsigned attrib = 0) {
  std::vector<std::string> out;
  dosfs::DirSearch s;
  dosfs::FindData f;
  for (bool ok = s.First(pattern, attrib, &f); ok; ok = s.Next(&f)) out.push_back(f.name);
  return out;
}

std::uint32_t SizeOf(const std::string& pattern) {
  dosfs::DirSearch s;
  dosfs::FindData f;
  return s.First(pattern, 0, &f) ? f.size : 0xFFFFFFFFu;
}

class ShortRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    root.Put("FONTS/A.PFB", "a");
    root.Put("FONTS/B.PFB", "bb");
  }
  TempRoot root;
};

TEST_F(ShortRunTest, AFolderListedOnceIsNotReadAgain) {
  dosfs::SetShortRun(true);
  EXPECT_TRUE(dosfs::ShortRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"A.PFB", "B.PFB"}));
  // Made behind the layer's back: the run goes on with what it saw.
  root.Put("FONTS/C.PFB", "c");
  std::filesystem::remove(root.c("FONTS/A.PFB"));
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"A.PFB", "B.PFB"}));
  std::string host;
  EXPECT_FALSE(dosfs::ToHost("C:\\FONTS\\C.PFB", &host));
  EXPECT_TRUE(dosfs::Exists("C:\\FONTS\\A.PFB"));
  // A change the run made outside the layer, said: the host is read again.
  dosfs::ForgetOwnChanges();
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"B.PFB", "C.PFB"}));
  EXPECT_TRUE(dosfs::ToHost("C:\\FONTS\\C.PFB", &host));
  EXPECT_FALSE(dosfs::Exists("C:\\FONTS\\A.PFB"));
}

TEST_F(ShortRunTest, WithoutItTheHostIsReadEachTime) {
  EXPECT_FALSE(dosfs::ShortRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"A.PFB", "B.PFB"}));
  root.Put("FONTS/C.PFB", "c");
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"A.PFB", "B.PFB", "C.PFB"}));
  // Ending a short run drops what was kept on its word.
  dosfs::SetShortRun(true);
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  root.Put("FONTS/D.PFB", "d");
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  dosfs::SetShortRun(false);
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 4u);
  // And Reset ends it.
  dosfs::SetShortRun(true);
  dosfs::Reset();
  EXPECT_FALSE(dosfs::ShortRun());
}

// Each change the run makes through the layer is seen by the names, the
// searches and the sizes after it, while the folder is not read again (a
// file put behind the layer's back stays unseen).
struct OwnChange {
  const char* what;
  std::function<bool()> make;
  std::vector<std::string> names;  // of C:\FONTS\*.* afterwards
  const char* sized;               // a name whose size is then `size`
  std::uint32_t size;
};

class ShortRunOwnChanges : public ShortRunTest, public ::testing::WithParamInterface<int> {};

std::vector<OwnChange> OwnChanges() {
  using plat::HFILE;
  using plat::OFSTRUCT;
  auto write = [](const char* path, unsigned mode, const std::string& bytes) {
    OFSTRUCT of;
    HFILE h = plat::OpenFile(path, &of, mode);
    if (h == plat::HFILE_ERROR) return false;
    bool ok = plat::FileWrite(h, bytes.data(), long(bytes.size())) == long(bytes.size());
    return plat::FileClose(h) && ok;
  };
  return {
      {"a file made",
       [=] { return write("C:\\FONTS\\N.QGL", plat::OF_CREATE | plat::OF_WRITE, "12345"); },
       {"A.PFB", "B.PFB", "N.QGL"},
       "C:\\FONTS\\N.QGL",
       5},
      {"a file deleted",
       [] {
         OFSTRUCT of;
         return plat::OpenFile("C:\\FONTS\\A.PFB", &of, plat::OF_DELETE) != plat::HFILE_ERROR;
       },
       {"B.PFB"},
       "C:\\FONTS\\B.PFB",
       2},
      {"a file written longer",
       [=] { return write("C:\\FONTS\\B.PFB", plat::OF_READWRITE, "longer"); },
       {"A.PFB", "B.PFB"},
       "C:\\FONTS\\B.PFB",
       6},
      {"a file replaced",
       [] {
         OFSTRUCT of;
         HFILE h = plat::OpenReplacement("C:\\FONTS\\A.PFB", &of, false);
         return h != plat::HFILE_ERROR && plat::FileWrite(h, "four", 4) == 4 && plat::FileCommit(h);
       },
       {"A.PFB", "B.PFB"},
       "C:\\FONTS\\A.PFB",
       4},
      {"a new file put in place",
       [] {
         OFSTRUCT of;
         HFILE h = plat::OpenReplacement("C:\\FONTS\\NEW.AFM", &of, false);
         return h != plat::HFILE_ERROR && plat::FileWrite(h, "abc", 3) == 3 && plat::FileCommit(h);
       },
       {"A.PFB", "B.PFB", "NEW.AFM"},
       "C:\\FONTS\\NEW.AFM",
       3},
      {"a replacement thrown away",
       [] {
         OFSTRUCT of;
         HFILE h = plat::OpenReplacement("C:\\FONTS\\A.PFB", &of, false);
         return h != plat::HFILE_ERROR && plat::FileWrite(h, "gone", 4) == 4 && plat::FileClose(h);
       },
       {"A.PFB", "B.PFB"},
       "C:\\FONTS\\A.PFB",
       1},
      {"a folder made",
       [] { return dosfs::MakeDirectory("C:\\FONTS\\SUB"); },
       {"A.PFB", "B.PFB", "SUB"},
       "C:\\FONTS\\A.PFB",
       1},
  };
}

TEST_P(ShortRunOwnChanges, AreSeenWithoutReadingTheFolderAgain) {
  const OwnChange c = OwnChanges()[std::size_t(GetParam())];
  SCOPED_TRACE(c.what);
  dosfs::SetShortRun(true);
  EXPECT_EQ(Names("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY | dosfs::ATTR_HIDDEN).size(), 4u);  // . .. A B
  root.Put("FONTS/UNSEEN.PFB", "u");
  ASSERT_TRUE(c.make());
  std::vector<std::string> names = Names("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY | dosfs::ATTR_HIDDEN);
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }),
              names.end());
  EXPECT_EQ(names, c.names);
  EXPECT_EQ(SizeOf(c.sized), c.size);
  for (const std::string& n : c.names) EXPECT_TRUE(dosfs::Exists("C:\\FONTS\\" + n)) << n;
  // No hidden file of a replacement is left in the listing or on the host.
  for (const auto& e : std::filesystem::directory_iterator(root.c("FONTS")))
    EXPECT_FALSE(plat::IsReplacementLeftover(e.path().filename().string())) << e.path();
  // What the host holds, once the run says it changed things itself.
  dosfs::ForgetOwnChanges();
  names = Names("C:\\FONTS\\*.*");
  EXPECT_NE(std::find(names.begin(), names.end(), "UNSEEN.PFB"), names.end());
  EXPECT_EQ(SizeOf(c.sized), c.size);
}

INSTANTIATE_TEST_SUITE_P(Changes, ShortRunOwnChanges, ::testing::Range(0, int(OwnChanges().size())));

TEST_F(ShortRunTest, AFileLookedAtIsLookedAtAgainAfterTheRunWritesAFile) {
  dosfs::SetShortRun(true);
  std::string host;
  struct stat st;
  ASSERT_TRUE(dosfs::ExactHostFile("C:\\FONTS\\B.PFB", &host, &st));
  EXPECT_EQ(st.st_size, 2);
  EXPECT_FALSE(dosfs::ExactHostFile("C:\\FONTS\\Z.PFB", &host, &st));
  // Behind the layer's back: the answer stays.
  root.Put("FONTS/B.PFB", "grown");
  root.Put("FONTS/Z.PFB", "z");
  ASSERT_TRUE(dosfs::ExactHostFile("C:\\FONTS\\B.PFB", &host, &st));
  EXPECT_EQ(st.st_size, 2);
  EXPECT_FALSE(dosfs::ExactHostFile("C:\\FONTS\\Z.PFB", &host, &st));
  // Any write through the layer, to any file, has it look again.
  const std::uint64_t before = dosfs::ChangeCount();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\FONTS\\A.PFB", &of, plat::OF_READWRITE);
  ASSERT_NE(h, plat::HFILE_ERROR);
  EXPECT_EQ(plat::FileWrite(h, "x", 1), 1);
  plat::FileClose(h);
  EXPECT_GT(dosfs::ChangeCount(), before);
  ASSERT_TRUE(dosfs::ExactHostFile("C:\\FONTS\\B.PFB", &host, &st));
  EXPECT_EQ(st.st_size, 5);
  EXPECT_TRUE(dosfs::ExactHostFile("C:\\FONTS\\Z.PFB", &host, &st));
}

TEST_F(ShortRunTest, AListingHandedOverIsTheOneUsed) {
  dosfs::SetShortRun(true);
  root.Mkdir("FONTS/sub");
  struct stat st;
  ASSERT_EQ(stat(root.c("FONTS").c_str(), &st), 0);
  // Names the host does not hold show that the layer did not read the folder.
  dosfs::KeepListing(dosfs::DriveHostDir('C') + "/FONTS", st, dosfs::ReadingStarts(),
                     {{"zeta.pfb", (unsigned char)DT_REG},
                      {"Alpha.pfb", (unsigned char)DT_REG},
                      {"sub", (unsigned char)DT_DIR}});
  EXPECT_EQ(Names("C:\\FONTS\\*.*", dosfs::ATTR_DIRECTORY | dosfs::ATTR_HIDDEN),
            (std::vector<std::string>{".", "..", "SUB"}));  // its files are not on the host
  std::string host;
  ASSERT_TRUE(dosfs::ToHost("C:\\FONTS\\ALPHA.PFB", &host));
  EXPECT_EQ(host, dosfs::DriveHostDir('C') + "/FONTS/Alpha.pfb");
  EXPECT_FALSE(dosfs::ToHost("C:\\FONTS\\A.PFB", &host));
  std::vector<std::pair<std::string, unsigned char>> kept;
  ASSERT_TRUE(dosfs::KeptListing(dosfs::DriveHostDir('C') + "/FONTS", &kept));
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, unsigned char>>{{"Alpha.pfb", (unsigned char)DT_REG},
                                                                      {"sub", (unsigned char)DT_DIR},
                                                                      {"zeta.pfb", (unsigned char)DT_REG}}));
  EXPECT_FALSE(dosfs::KeptListing(dosfs::DriveHostDir('C') + "/OTHER", &kept));
  // Outside a short run nothing is handed back.
  dosfs::SetShortRun(false);
  EXPECT_FALSE(dosfs::KeptListing(dosfs::DriveHostDir('C') + "/FONTS", &kept));
}

}  // namespace

namespace {

// The bytes a fresh handle on the DOS path reads, "" when it cannot be opened.
std::string ReadVia(const char* dosPath) {
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(dosPath, &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return "";
  char buf[64] = {};
  const long n = plat::FileRead(h, buf, sizeof buf);
  plat::FileClose(h);
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

TEST_F(ShortRunTest, AFileOpenedForReadingIsOpenedAgainOnlyAfterTheRunChangedIt) {
  dosfs::SetShortRun(true);
  EXPECT_EQ(ReadVia("C:\\FONTS\\B.PFB"), "bb");
  // Replaced behind the layer's back: the run reads the file it opened.
  root.Put("FONTS/B.PFB.new", "other");
  std::filesystem::rename(root.c("FONTS/B.PFB.new"), root.c("FONTS/B.PFB"));
  EXPECT_EQ(ReadVia("C:\\FONTS\\B.PFB"), "bb");
  plat::OFSTRUCT of;
  EXPECT_EQ(plat::OpenFile("C:\\FONTS\\B.PFB", &of, plat::OF_READ | plat::OF_EXIST), 1);
  // Said: the file as it is now.
  dosfs::ForgetOwnChanges();
  EXPECT_EQ(ReadVia("C:\\FONTS\\B.PFB"), "other");
  // Replaced through the layer: the new bytes.
  plat::HFILE h = plat::OpenReplacement("C:\\FONTS\\B.PFB", &of, false);
  ASSERT_NE(h, plat::HFILE_ERROR);
  ASSERT_EQ(plat::FileWrite(h, "third", 5), 5);
  ASSERT_TRUE(plat::FileCommit(h));
  EXPECT_EQ(ReadVia("C:\\FONTS\\B.PFB"), "third");
  // Written in place: the same file, read as it is.
  h = plat::OpenFile("C:\\FONTS\\B.PFB", &of, plat::OF_READWRITE);
  ASSERT_NE(h, plat::HFILE_ERROR);
  ASSERT_EQ(plat::FileWrite(h, "T", 1), 1);
  plat::FileClose(h);
  EXPECT_EQ(ReadVia("C:\\FONTS\\B.PFB"), "Third");
  // Deleted through the layer: not there.
  ASSERT_NE(plat::OpenFile("C:\\FONTS\\B.PFB", &of, plat::OF_DELETE), plat::HFILE_ERROR);
  EXPECT_EQ(ReadVia("C:\\FONTS\\B.PFB"), "");
  EXPECT_EQ(plat::OpenFile("C:\\FONTS\\B.PFB", &of, plat::OF_READ | plat::OF_EXIST), plat::HFILE_ERROR);
  // Two handles on a file kept open read apart.
  plat::HFILE a = plat::OpenFile("C:\\FONTS\\A.PFB", &of, plat::OF_READ);
  plat::HFILE b = plat::OpenFile("C:\\FONTS\\A.PFB", &of, plat::OF_READ);
  ASSERT_NE(a, plat::HFILE_ERROR);
  ASSERT_NE(b, a);
  char c1 = 0, c2 = 0;
  EXPECT_EQ(plat::FileRead(a, &c1, 1), 1);
  EXPECT_EQ(plat::FileRead(b, &c2, 1), 1);
  EXPECT_EQ(c1, 'a');
  EXPECT_EQ(c2, 'a');
  EXPECT_EQ(plat::FilePath(b), "C:\\FONTS\\A.PFB");
  plat::FileClose(a);
  plat::FileClose(b);
}

}  // namespace
