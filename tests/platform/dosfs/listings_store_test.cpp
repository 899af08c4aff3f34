// Listings kept between runs: a folder a run read, once settled, stands in
// the next run for as long as it bears the same identity and times; any
// change to it, a damaged file or a folder the run changed itself falls
// back to reading the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/support/temp_root.h"

namespace {

namespace dosfs = plat::dosfs;
using plat::testing::TempRoot;

std::vector<std::string> Names(const std::string& pattern) {
  std::vector<std::string> out;
  dosfs::DirSearch s;
  dosfs::FindData f;
  for (bool ok = s.First(pattern, 0, &f); ok; ok = s.Next(&f)) out.push_back(f.name);
  return out;
}

// Waits until a folder's last change lies before the clock's present tick,
// as a folder untouched for a while does.
void Settle(const std::string& hostDir) {
  for (int i = 0; i < 400; ++i) {
    struct stat st;
    ASSERT_EQ(stat(hostDir.c_str(), &st), 0);
    if (dosfs::Settled(st, dosfs::ReadingStarts())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << hostDir << " never settled";
}

// A record of the file for the host folder `dir` as it stands, listing the
// entries given (type byte and name) in the order given.
std::string Record(const std::string& dir, const std::vector<std::string>& entries) {
  struct stat st = {};
  stat(dir.c_str(), &st);
  std::string names;
  for (const std::string& e : entries) names += std::string(1, char(8)) + e + '\0';
  std::string r;
  for (unsigned long long n : {(unsigned long long)st.st_dev, (unsigned long long)st.st_ino,
                               (unsigned long long)st.st_mtim.tv_sec, (unsigned long long)st.st_mtim.tv_nsec,
                               (unsigned long long)st.st_ctim.tv_sec, (unsigned long long)st.st_ctim.tv_nsec,
                               (unsigned long long)entries.size(), (unsigned long long)names.size()})
    r += std::to_string(n) + ' ';
  return r + dir + '\0' + names;
}

class ListingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    root.Put("FONTS/AAA.PFB", "a");
    root.Put("FONTS/BBB.PFB", "b");
    store = root.dir() + "/listings.cache";
  }
  // A run's start: the layer as a new process finds it, the stored
  // listings loaded.
  bool BeginRun() {
    dosfs::Reset();
    EXPECT_TRUE(dosfs::SetRoot(root.dir()));
    dosfs::SetShortRun(true);
    return dosfs::LoadListings(store);
  }
  std::string Stored() const { return std::filesystem::exists(store) ? root.Slurp(store) : std::string(); }
  void Replace(const std::string& from, const std::string& to) {
    std::string bytes = Stored();
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, from.size(), to);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
  }
  TempRoot root;
  std::string store;
};

TEST_F(ListingsStoreTest, ASettledFolderStandsForItselfInTheNextRun) {
  Settle(root.c("FONTS"));
  EXPECT_TRUE(BeginRun());  // no file yet: nothing stored, nothing wrong
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"AAA.PFB", "BBB.PFB"}));
  EXPECT_TRUE(dosfs::SaveListings(store));
  ASSERT_NE(Stored().find(root.c("FONTS") + '\0'), std::string::npos);

  // A name left out of the stored listing alone shows that the next run
  // takes the folder from the file.
  std::ofstream(store, std::ios::binary | std::ios::trunc)
      << "kernola listings 1\n" + Record(root.c("FONTS"), {"AAA.PFB"});
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"AAA.PFB"}));

  // Once the folder changes, its times do: it is read again.
  root.Put("FONTS/DDD.PFB", "d");
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"AAA.PFB", "BBB.PFB", "DDD.PFB"}));
}

TEST_F(ListingsStoreTest, AFolderChangedJustBeforeItsReadingIsNotStored) {
  EXPECT_TRUE(BeginRun());
  root.Put("FONTS/DDD.PFB", "d");
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  EXPECT_EQ(Stored().find(root.c("FONTS") + '\0'), std::string::npos);
}

TEST_F(ListingsStoreTest, AFolderTheRunChangesIsNotStored) {
  Settle(root.c("FONTS"));
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 2u);
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile("C:\\FONTS\\NEW.PFB", &of, plat::OF_CREATE | plat::OF_WRITE);
  ASSERT_GT(h, 0);
  plat::FileClose(h);
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  EXPECT_EQ(Stored().find(root.c("FONTS") + '\0'), std::string::npos);
  // A change outside the layer, said, drops what the run read too.
  Settle(root.c("FONTS"));
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  dosfs::ForgetOwnChanges();
  EXPECT_TRUE(dosfs::SaveListings(store));
  EXPECT_EQ(Stored().find(root.c("FONTS") + '\0'), std::string::npos);
}

TEST_F(ListingsStoreTest, TheFileIsWrittenOnlyWhenARunLearnedAFolder) {
  Settle(root.c("FONTS"));
  Settle(root.c());
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 2u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  struct stat first;
  ASSERT_EQ(stat(store.c_str(), &first), 0);
  // The next run finds everything in the file: nothing to write.
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 2u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  struct stat second;
  ASSERT_EQ(stat(store.c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);
  // The folder that holds the file changes with each writing of it: never
  // stored, or every run would write the file again.
  EXPECT_EQ(Stored().find(root.dir() + '\0'), std::string::npos);
  // No leftover of the writing.
  for (const auto& e : std::filesystem::directory_iterator(root.dir()))
    EXPECT_FALSE(plat::IsReplacementLeftover(e.path().filename().string())) << e.path();
}

TEST_F(ListingsStoreTest, AFolderThatChangesOftenIsWrittenOnlyWithOtherNews) {
  auto inode = [&] {
    struct stat st = {};
    stat(store.c_str(), &st);
    return st.st_ino;
  };
  Settle(root.c("FONTS"));
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 2u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  const auto first = inode();
  // Changed within a minute of its stored times: read again, but the file
  // is not written for it alone.
  root.Put("FONTS/CCC.PFB", "c");
  Settle(root.c("FONTS"));
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  EXPECT_EQ(inode(), first);
  // Along with a folder the file did not hold, it is written as it is now:
  // the next run finds both and has nothing to write.
  root.Put("OTHER/X.PFB", "x");
  Settle(root.c("OTHER"));
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  EXPECT_EQ(Names("C:\\OTHER\\*.PFB").size(), 1u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  const auto second = inode();
  EXPECT_NE(second, first);
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 3u);
  EXPECT_EQ(Names("C:\\OTHER\\*.PFB").size(), 1u);
  EXPECT_TRUE(dosfs::SaveListings(store));
  EXPECT_EQ(inode(), second);
}

TEST_F(ListingsStoreTest, TheFilesOwnFolderIsNeverStoredUnderAnyName) {
  Settle(root.c("FONTS"));
  Settle(root.c());
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB").size(), 2u);
  const std::string inFonts = root.c("FONTS") + "/./listings.cache";
  EXPECT_TRUE(dosfs::SaveListings(inFonts));
  const std::string bytes = root.Slurp(inFonts);
  EXPECT_NE(bytes.find(root.c() + '\0'), std::string::npos);
  EXPECT_EQ(bytes.find(root.c("FONTS") + '\0'), std::string::npos);
}

TEST_F(ListingsStoreTest, ADamagedFileStandsForNothing) {
  Settle(root.c("FONTS"));
  const std::string header = "kernola listings 1\n";
  const std::string dir = root.c("FONTS");
  // Made as the layer makes it, the file is taken at its word: the folder
  // shows only the name it lists.
  const std::string one = Record(dir, {"AAA.PFB"});
  std::ofstream(store, std::ios::binary | std::ios::trunc) << header + one;
  EXPECT_TRUE(BeginRun());
  EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"AAA.PFB"}));

  // Each of these, taken at its word, would show the one name too.
  std::string unended = header + one;
  unended.back() = 'x';
  const struct {
    const char* what;
    std::string bytes;
  } damages[] = {
      {"another header", "kernola listings 2\n" + one},
      {"cut in a record's names", header + one.substr(0, one.size() - 4)},
      {"cut in a record's numbers", header + one.substr(0, 12)},
      {"the last name unended", unended},
      {"names out of order", header + Record(dir, {"ZZZ.PFB", "AAA.PFB"})},
      {"a name twice", header + Record(dir, {"AAA.PFB", "aaa.pfb", "AAA.PFB"})},
      {"a name with a slash", header + Record(dir, {"AAA.PFB", "B/B.PFB"})},
      {"a dot entry", header + Record(dir, {".", "AAA.PFB"})},
      {"an empty name", header + Record(dir, {"", "AAA.PFB"})},
      {"a folder twice", header + one + one},
      {"a relative folder", header + Record("FONTS", {"AAA.PFB"}) + one},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << d.bytes;
    BeginRun();
    // The folder as it is, whatever the file said.
    EXPECT_EQ(Names("C:\\FONTS\\*.PFB"), (std::vector<std::string>{"AAA.PFB", "BBB.PFB"}));
  }
}

}  // namespace
