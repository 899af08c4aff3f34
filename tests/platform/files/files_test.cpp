/*
 * Exercises the DOS-style file layer against a temporary host folder mapped as drive C:. The
 * fixture lays out a small fonts folder through the host, the tests act on it by DOS path and
 * handle, and the results are checked both through the layer and by looking at the host files
 * directly. Later tests cover replacements, which write to a hidden file and take the old file's
 * place on commit, and injected faults. The last group compares the directory listings that dosfs
 * keeps in memory with fresh readings. Handle table, drive limits and kept listings are
 * process-wide state, so tests that check exact handle numbers rely on starting with no handle
 * open.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/support/temp_root.h"
#include "tests/support/case_name.h"

namespace {

using namespace plat;
using plat::testing::TempRoot;

// Paths given to root are host paths below C:, so "fonts/lmr10.pfb" is C:\FONTS\LMR10.PFB to the
// layer. The host names are in lower case on purpose: the tests open them in upper case and so
// also cover case-blind lookup.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    // Each digit equals its own offset, so a read shows where it started: three bytes from offset
    // 0 are "012".
    root.Put("fonts/lmr10.pfb", "0123456789");
    root.Put("fonts/locked.pfb", "ro");
    chmod(root.c("fonts/locked.pfb").c_str(), 0444);
    root.Mkdir("fonts/sub");
    // A plain POSIX open of a FIFO for reading waits until a writer appears, so the layer has to
    // turn this file away without such an open or the test would hang.
    mkfifo(root.c("fonts/pipe.pfb").c_str(), 0644);
  }
  // For tests that need only the handle; the record, and with it the error code, is dropped.
  HFILE Open(const char* path, unsigned mode) {
    OFSTRUCT of;
    return OpenFile(path, &of, mode);
  }
  TempRoot root;
};

// One row of the open table. The path is a borrowed pointer, so a computed path must live in a
// string that outlasts the tests.
struct OpenCase {
  const char* path;
  unsigned mode;
  int errCode;  // 0: succeeds
};

// Every row runs with its own fixture, so a row that creates or deletes a file cannot change what
// another row sees: NEW.QGL is created in one and still missing in the next.
class OpenFileTable : public FilesTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFileTable, ReturnsHandleOrErrorCode) {
  const OpenCase& c = GetParam();
  OFSTRUCT of;
  // A value that no row expects, so both outcomes must write the field: success has to set it to
  // 0, not merely leave it alone.
  of.nErrCode = 999;
  HFILE h = OpenFile(c.path, &of, c.mode);
  if (c.errCode == 0) {
    EXPECT_NE(h, HFILE_ERROR) << c.path;
    EXPECT_EQ(of.nErrCode, 0) << c.path;
  } else {
    EXPECT_EQ(h, HFILE_ERROR) << c.path;
    EXPECT_EQ(of.nErrCode, c.errCode) << c.path;
  }
}

// 3 + 124 = 127 characters, which with the terminating zero makes 128 bytes.
const std::string k127 = "C:\\" + std::string(124, 'A');  // the longest name the record holds
// One character more, which must be refused with error 3 instead of being cut to fit. Both strings
// are at namespace scope because the table keeps only their c_str() pointers.
const std::string k128 = k127 + "A";

// The codes separate three failures. 2 means the folder exists but the file does not, 3 means the
// path itself cannot be used (missing folder, unknown drive, wildcard, bad character, empty or too
// long), and 5 means something is there but may not be opened that way. So FONTS\NEW.QGL gives 2,
// NODIR\NEW.QGL gives 3 and the folder FONTS\SUB gives 5. A file used as a folder, LMR10.PFB\X,
// counts as a bad path.
INSTANTIATE_TEST_SUITE_P(
    Modes, OpenFileTable,
    ::testing::Values(
        OpenCase{"C:\\FONTS\\LMR10.PFB", OF_READ, 0}, OpenCase{"c:\\fonts\\lmr10.pfb", OF_READWRITE, 0},
        OpenCase{"C:\\FONTS\\LMR10.PFB", OF_WRITE, 0},
        OpenCase{"C:\\FONTS\\LMR10.PFB", OF_READ | OF_SHARE_DENY_WRITE, 0},
        OpenCase{"C:\\FONTS\\LOCKED.PFB", OF_WRITE | OF_SHARE_EXCLUSIVE, 5},
        OpenCase{"C:\\FONTS\\LOCKED.PFB", OF_READ, 0},
        OpenCase{"C:\\FONTS\\NEW.QGL", OF_CREATE | OF_WRITE, 0}, OpenCase{"C:\\FONTS\\NEW.QGL", OF_READ, 2},
        OpenCase{"C:\\FONTS\\NEW.QGL", OF_EXIST, 2}, OpenCase{"C:\\FONTS\\NEW.QGL", OF_DELETE, 2},
        OpenCase{"C:\\NODIR\\NEW.QGL", OF_READ, 3}, OpenCase{"C:\\NODIR\\NEW.QGL", OF_CREATE, 3},
        OpenCase{"C:\\FONTS\\LMR10.PFB\\X", OF_CREATE, 3}, OpenCase{"Q:\\X.QGL", OF_READ, 3},
        OpenCase{"C:\\FO|NTS\\X.QGL", OF_CREATE, 3}, OpenCase{"C:\\FONTS\\*.PFB", OF_READ, 3},
        OpenCase{"C:\\FONTS\\", OF_READ, 3}, OpenCase{"", OF_READ, 3}, OpenCase{k127.c_str(), OF_CREATE, 0},
        OpenCase{k128.c_str(), OF_CREATE, 3}, OpenCase{"C:\\FONTS\\SUB", OF_READ, 5},
        OpenCase{"C:\\FONTS\\SUB", OF_CREATE, 5}, OpenCase{"C:\\FONTS\\SUB", OF_DELETE, 5},
        OpenCase{"C:\\FONTS\\LOCKED.PFB", OF_WRITE, 5}, OpenCase{"C:\\FONTS\\LOCKED.PFB", OF_READWRITE, 5},
        OpenCase{"C:\\FONTS\\LOCKED.PFB", OF_CREATE, 5}, OpenCase{"C:\\FONTS\\LOCKED.PFB", OF_DELETE, 5},
        OpenCase{"C:\\FONTS\\PIPE.PFB", OF_READ, 5},  // must not block
        OpenCase{"C:\\FONTS\\PIPE.PFB", OF_WRITE, 5}),
    testsupport::CaseNamed([](const OpenCase& c) {
      // The mode is part of the text because the same path occurs in several rows.
      return std::string(std::string(c.path) + " mode " + std::to_string(c.mode));
    }));

TEST_F(FilesTest, RecordHoldsTheFullPath) {
  // Makes the bare names below relative to C:\FONTS; the record must still hold the full path in
  // upper case.
  ASSERT_TRUE(dosfs::ChangeDirectory("C:\\FONTS"));
  OFSTRUCT of;
  HFILE h = OpenFile("lmr10.pfb", &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_STREQ(of.szPathName, "C:\\FONTS\\LMR10.PFB");
  EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(FilePath(h), "C:\\FONTS\\LMR10.PFB");
  // The record is filled in on failure too, so the caller can name the file.
  OFSTRUCT miss;
  EXPECT_EQ(OpenFile("none.afm", &miss, OF_READ), HFILE_ERROR);
  EXPECT_STREQ(miss.szPathName, "C:\\FONTS\\NONE.AFM");
  // A number that no open returned gives an empty path rather than a failure.
  EXPECT_EQ(FilePath(12345), "");
}

// OF_PARSE works on the text alone: NOWHERE does not exist, yet ".." cancels it and leaves
// C:\X.QGL. The positive result means success and is not a handle to close.
TEST_F(FilesTest, ParseOnlyFillsTheRecord) {
  OFSTRUCT of;
  EXPECT_GT(OpenFile("C:\\NOWHERE\\..\\X.QGL", &of, OF_PARSE), 0);
  EXPECT_STREQ(of.szPathName, "C:\\X.QGL");
  EXPECT_FALSE(std::filesystem::exists(root.c("X.QGL")));
  EXPECT_EQ(OpenFile("Q:\\X", &of, OF_PARSE), HFILE_ERROR);
}

TEST_F(FilesTest, ReopenUsesThePathInTheRecord) {
  OFSTRUCT of;
  // OF_EXIST is used here to fill the record with the full path, which the reopen below then
  // depends on.
  ASSERT_GT(OpenFile("C:\\FONTS\\LMR10.PFB", &of, OF_EXIST), 0);
  // The path argument names a file that does not exist, so the open can succeed only by taking the
  // path from the record.
  HFILE h = OpenFile("C:\\IGNORED", &of, OF_REOPEN | OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  // One byte more than is read, and zeroed, so that the three bytes read end in a terminator for
  // the string comparison.
  char buf[4] = {};
  EXPECT_EQ(FileRead(h, buf, 3), 3);
  EXPECT_STREQ(buf, "012");
  // A record whose path is not terminated is not read past its end.
  OFSTRUCT junk;
  std::memset(junk.szPathName, 'A', sizeof junk.szPathName);
  EXPECT_EQ(OpenFile(nullptr, &junk, OF_REOPEN | OF_READ), HFILE_ERROR);
  EXPECT_EQ(OpenFile("C:\\X", nullptr, OF_READ), HFILE_ERROR);
}

// Handles are given out from the lowest free number, so the first real open shows whether an
// earlier call kept one: had OF_EXIST held a handle, this open would return 6.
TEST_F(FilesTest, ExistAndDeleteHoldNoHandle) {
  OFSTRUCT of;
  EXPECT_GT(OpenFile("C:\\FONTS\\LMR10.PFB", &of, OF_EXIST), 0);
  HFILE h = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  EXPECT_EQ(h, 5);  // OF_EXIST took none
  EXPECT_GT(OpenFile("C:\\FONTS\\LMR10.PFB", &of, OF_DELETE), 0);
  EXPECT_FALSE(std::filesystem::exists(root.c("fonts/lmr10.pfb")));
  EXPECT_EQ(OpenFile("C:\\FONTS\\LMR10.PFB", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 2);
}

// The lowest free number is used again: with 5 and 6 open, closing 5 makes the next open return 5.
// A stale handle can therefore come to mean another file, so callers must drop a handle once it is
// closed.
TEST_F(FilesTest, HandlesStartAtFiveAndAreReused) {
  HFILE a = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  HFILE b = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  EXPECT_TRUE(FileClose(a));
  EXPECT_FALSE(FileClose(a));
  EXPECT_EQ(Open("C:\\FONTS\\LMR10.PFB", OF_READ), 5);
}

TEST_F(FilesTest, TooManyOpenFiles) {
  std::vector<HFILE> hs;
  OFSTRUCT of;
  for (;;) {
    HFILE h = OpenFile("C:\\FONTS\\LMR10.PFB", &of, OF_READ);
    if (h == HFILE_ERROR) break;
    hs.push_back(h);
    // Ends the loop if the layer never reports a full table.
    ASSERT_LT(hs.size(), 10000u);
  }
  EXPECT_EQ(of.nErrCode, 4);
  EXPECT_GE(hs.size(), 100u);
  // A duplicate takes a place in the same table, so it fails too while the table is full. Closing
  // one handle is enough to let the next open succeed.
  EXPECT_EQ(FileDuplicate(hs[0]), HFILE_ERROR);
  FileClose(hs.back());
  EXPECT_NE(OpenFile("C:\\FONTS\\LMR10.PFB", &of, OF_READ), HFILE_ERROR);
}

// The loop takes handles from outside each edge of the valid range: zero, negative, 4 just below
// the first handle, one already closed, and one far past the table. Each call must report failure
// in its own way, HFILE_ERROR, -1 or false, and touch nothing.
TEST_F(FilesTest, BadHandlesAreRefusedEverywhere) {
  HFILE ro = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  HFILE wo = Open("C:\\FONTS\\LMR10.PFB", OF_WRITE);
  HFILE closed = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  FileClose(closed);
  char buf[4];
  for (HFILE h : {0, -1, HFILE(4), closed, HFILE(1 << 20)}) {
    EXPECT_EQ(FileRead(h, buf, 1), HFILE_ERROR) << h;
    EXPECT_EQ(FileWrite(h, buf, 1), HFILE_ERROR) << h;
    EXPECT_EQ(FileSeek(h, 0, 0), -1) << h;
    EXPECT_EQ(FileTell(h), -1) << h;
    EXPECT_EQ(FileLength(h), -1) << h;
    EXPECT_FALSE(FileTruncate(h, 0)) << h;
    EXPECT_EQ(FileDuplicate(h), HFILE_ERROR) << h;
    EXPECT_FALSE(FileClose(h)) << h;
  }
  // Access the handle was not opened for.
  EXPECT_EQ(FileWrite(ro, "x", 1), HFILE_ERROR);
  EXPECT_FALSE(FileTruncate(ro, 0));
  EXPECT_EQ(FileRead(wo, buf, 1), HFILE_ERROR);
  EXPECT_EQ(FileRead(ro, buf, -1), HFILE_ERROR);
  EXPECT_EQ(FileRead(ro, nullptr, 1), HFILE_ERROR);
  // None of the refused writes and cuts above may have reached the file.
  EXPECT_EQ(root.Slurp(root.c("fonts/lmr10.pfb")), "0123456789");
}

TEST_F(FilesTest, ReadWriteSeekTell) {
  OFSTRUCT of;
  HFILE h = OpenFile("C:\\OUT.BIN", &of, OF_CREATE | OF_READWRITE);
  ASSERT_EQ(h, 5);
  EXPECT_EQ(FileWrite(h, "hello", 5), 5);
  EXPECT_EQ(FileTell(h), 5);
  EXPECT_EQ(FileLength(h), 5);

  // Origin 0 counts from the start, 1 from the current position and 2 from the end. The rows build
  // on one another: with 5 bytes in the file, 3 from the start gives 3, +1 gives 4, -2 gives 2,
  // and -1 from the end gives 4. A target before the start or an unknown origin gives -1, while
  // 100, past the end, is allowed.
  struct {
    long offset;
    int origin;
    long want;
  } seeks[] = {{0, 0, 0}, {3, 0, 3},   {1, 1, 4},   {-2, 1, 2}, {-1, 2, 4},
               {0, 2, 5}, {-6, 2, -1}, {-1, 0, -1}, {0, 3, -1}, {100, 0, 100}};
  // The write above left the position at 5. This follows successful seeks only, so after a refused
  // one FileTell must still give the older value.
  long pos = 5;
  for (const auto& s : seeks) {
    long got = FileSeek(h, s.offset, s.origin);
    EXPECT_EQ(got, s.want) << s.offset << "/" << s.origin;
    if (got >= 0) pos = got;
    EXPECT_EQ(FileTell(h), pos) << "a failed seek moves nothing";
  }
  // Writing past the end leaves zeros in the gap.
  EXPECT_EQ(FileWrite(h, "!", 1), 1);
  // The last seek stood at 100, so one byte makes the length 101, and offsets 5 to 99 are the 95
  // zero bytes checked below.
  EXPECT_EQ(FileLength(h), 101);
  ASSERT_EQ(FileSeek(h, 0, 0), 0);
  char buf[200] = {};
  EXPECT_EQ(FileRead(h, buf, sizeof buf), 101);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(std::string(buf + 5, 95), std::string(95, '\0'));
  EXPECT_EQ(buf[100], '!');
  EXPECT_EQ(FileRead(h, buf, 10), 0);  // at the end
  EXPECT_EQ(FileRead(h, buf, 0), 0);
  FileClose(h);
  std::string host;
  // Asks the layer for the host name, so the test does not depend on the case in which the new
  // file was made.
  ASSERT_TRUE(dosfs::ToHost("C:\\OUT.BIN", &host));
  EXPECT_EQ(root.Slurp(host).size(), 101u);
}

TEST_F(FilesTest, CreateTruncatesAndNamesNewFilesInUpperCase) {
  HFILE h = Open("C:\\fonts\\lmr10.pfb", OF_CREATE | OF_WRITE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(FileLength(h), 0);
  // Creating opens for reading too.
  EXPECT_EQ(FileWrite(h, "ab", 2), 2);
  FileSeek(h, 0, 0);
  char buf[2];
  EXPECT_EQ(FileRead(h, buf, 2), 2);
  HFILE n = Open("C:\\fonts\\brand new.qgl", OF_CREATE);
  ASSERT_NE(n, HFILE_ERROR);
  EXPECT_TRUE(std::filesystem::exists(root.c("fonts/BRAND NEW.QGL")));
  // Creating over an existing file empties it but keeps its host name in lower case; only a name
  // that is new to the folder is made in upper case.
  EXPECT_TRUE(std::filesystem::exists(root.c("fonts/lmr10.pfb")));
}

// The duplicate starts at the position of its source, 4, and then moves alone. POSIX dup would not
// do by itself, since descriptors made with it share one offset.
TEST_F(FilesTest, DuplicateHasItsOwnPositionAndKeepsTheFileOpen) {
  HFILE h = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  char buf[8] = {};
  ASSERT_EQ(FileRead(h, buf, 4), 4);
  HFILE d = FileDuplicate(h);
  ASSERT_NE(d, HFILE_ERROR);
  ASSERT_NE(d, h);
  EXPECT_EQ(FileTell(d), 4);
  EXPECT_EQ(FileSeek(d, 0, 0), 0);
  EXPECT_EQ(FileTell(h), 4);
  EXPECT_EQ(FilePath(d), "C:\\FONTS\\LMR10.PFB");
  EXPECT_TRUE(FileClose(h));
  EXPECT_EQ(FileRead(d, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "012");
}

// The length goes from 10 to 4 and then to 6, and the digits cut off must come back as zeros, not
// as the old "45". The position stays at 8 throughout, even though that is past the end.
TEST_F(FilesTest, TruncateCutsAndExtendsWithZeros) {
  HFILE h = Open("C:\\FONTS\\LMR10.PFB", OF_READWRITE);
  FileSeek(h, 8, 0);
  EXPECT_TRUE(FileTruncate(h, 4));
  EXPECT_EQ(FileLength(h), 4);
  EXPECT_EQ(FileTell(h), 8);  // the position stays
  EXPECT_TRUE(FileTruncate(h, 6));
  // The length is given because the expected text contains zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(root.Slurp(root.c("fonts/lmr10.pfb")), std::string("0123\0\0", 6));
  EXPECT_FALSE(FileTruncate(h, -1));
}

// The limit counts the bytes of all files on the drive, so the 40 already there leave 60 for
// OUT.DAT. A write that does not fit stores what it can and returns the shorter count, as a full
// disk would.
TEST_F(FilesTest, DriveSizeLimitMakesWritesShort) {
  root.Put("small/existing.dat", std::string(40, 'e'));
  ASSERT_TRUE(dosfs::MapDrive('D', root.c("small")));
  // The drive letter is accepted in either case; the limit is lifted further down with a capital
  // D.
  SetDriveSizeLimit('d', 100);
  HFILE h = Open("D:\\OUT.DAT", OF_CREATE | OF_READWRITE);
  ASSERT_NE(h, HFILE_ERROR);
  std::string block(50, 'x');
  EXPECT_EQ(FileWrite(h, block.data(), 50), 50);
  EXPECT_EQ(FileWrite(h, block.data(), 50), 10);  // 40 + 60 = 100
  EXPECT_EQ(FileWrite(h, block.data(), 50), 0);
  EXPECT_EQ(FileLength(h), 60);
  // Overwriting costs nothing.
  FileSeek(h, 0, 0);
  EXPECT_EQ(FileWrite(h, block.data(), 50), 50);
  // 40 + 61 = 101 would pass the limit of 100, so the extension is refused as a whole, unlike a
  // write, which is shortened.
  EXPECT_FALSE(FileTruncate(h, 61));
  // Cutting the file gives the room back.
  EXPECT_TRUE(FileTruncate(h, 30));
  FileSeek(h, 0, 2);
  // After the cut the drive holds 40 + 30 = 70 bytes, so 30 of the 50 fit.
  EXPECT_EQ(FileWrite(h, block.data(), 50), 30);
  // A seek past the room leaves nothing to write.
  FileSeek(h, 200, 0);
  EXPECT_EQ(FileWrite(h, "y", 1), 0);
  // Other drives are not limited, and the limit can be lifted.
  HFILE c = Open("C:\\BIG.DAT", OF_CREATE);
  std::string big(1000, 'b');
  EXPECT_EQ(FileWrite(c, big.data(), 1000), 1000);
  SetDriveSizeLimit('D', -1);
  FileSeek(h, 0, 2);
  EXPECT_EQ(FileWrite(h, big.data(), 1000), 1000);
}

// Host names in a folder that a replacement may have left.
std::vector<std::string> Leftovers(const std::string& dir) {
  // The names are gathered before they are returned, so a caller may delete these files without
  // changing a folder that is still being walked.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (IsReplacementLeftover(e.path().filename().string())) out.push_back(e.path().filename().string());
  return out;
}

// Runs all four pairings of keeping the old contents and committing. The old file must stay
// unchanged on the host until the commit, and closing without one must discard the new bytes.
TEST_F(FilesTest, AReplacementTakesThePlaceOnlyWhenCommitted) {
  struct Case {
    const char* what;
    bool keep;
    bool commit;
    std::string after;  // of fonts/lmr10.pfb
  } cases[] = {
      {"kept contents, committed", true, true, "0123456789AB"},
      {"kept contents, closed", true, false, "0123456789"},
      {"fresh contents, committed", false, true, "AB"},
      {"fresh contents, closed", false, false, "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back in every round, since a committed round leaves other contents behind.
    root.Put("fonts/lmr10.pfb", "0123456789");
    chmod(root.c("fonts/lmr10.pfb").c_str(), 0640);
    OFSTRUCT of;
    HFILE h = OpenReplacement("C:\\FONTS\\LMR10.PFB", &of, c.keep);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_STREQ(of.szPathName, "C:\\FONTS\\LMR10.PFB");
    EXPECT_TRUE(ReplacesExisting(h));
    EXPECT_EQ(FileLength(h), c.keep ? 10 : 0);
    // Goes to the end whatever the start position is, so "AB" is added after the ten kept bytes or
    // begins an empty file.
    FileSeek(h, 0, 2);
    EXPECT_EQ(FileWrite(h, "AB", 2), 2);
    EXPECT_EQ(root.Slurp(root.c("fonts/lmr10.pfb")), "0123456789");  // not yet
    // While the replacement is open, its bytes belong to one hidden file in the same folder.
    EXPECT_EQ(Leftovers(root.c("fonts")).size(), 1u);
    // Commit and close are alternatives: after a successful commit the handle is not closed again.
    if (c.commit) {
      EXPECT_TRUE(FileCommit(h));
    } else {
      EXPECT_TRUE(FileClose(h));
    }
    EXPECT_EQ(root.Slurp(root.c("fonts/lmr10.pfb")), c.after);
    EXPECT_TRUE(Leftovers(root.c("fonts")).empty());
    struct stat st;
    ASSERT_EQ(stat(root.c("fonts/lmr10.pfb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the permissions stay
  }
  // A new file appears only when committed.
  OFSTRUCT of;
  // Asking to keep the contents of a file that does not exist is no error; the replacement starts
  // empty.
  HFILE h = OpenReplacement("C:\\FONTS\\NEW.DAT", &of, true);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_FALSE(ReplacesExisting(h));
  EXPECT_EQ(FileWrite(h, "n", 1), 1);
  EXPECT_FALSE(std::filesystem::exists(root.c("fonts/NEW.DAT")));
  EXPECT_TRUE(FileCommit(h));
  EXPECT_EQ(root.Slurp(root.c("fonts/NEW.DAT")), "n");
}

// A replacement holds its bytes until it is committed; whatever a writer
// does on the way (seeks back over headers, reads, cuts, a second handle)
// must come out as on a plain file. The drive with a size limit writes
// through to the host at once.
TEST_F(FilesTest, AReplacementAnswersAsAPlainFileDoes) {
  // What a means depends on op: the offset for a seek, the count for a read, the new length for a
  // cut. Only seeks use origin, and d writes just the first byte of text.
  struct Step {
    char op;  // w write, s seek, r read, t truncate, d write through a duplicate
    long a;
    int origin;
    const char* text;
  };
  // Starting from "0123456789", the first steps give "01xy456789HEADER", 16 bytes. The file is
  // then extended to 30, "tail" goes to offsets 25 to 28, and the duplicate puts D at 29 while the
  // first handle stays at 29. The read from 27 therefore returns 3 bytes, "ilD". After the cut to
  // 12, "gap" lands at 40, so the last read returns 43 bytes.
  const std::vector<Step> steps = {
      {'s', 0, 2, ""},    {'w', 0, 0, "HEADER"}, {'s', 2, 0, ""},   {'w', 0, 0, "xy"}, {'s', 0, 0, ""},
      {'r', 4, 0, ""},    {'s', 0, 2, ""},       {'t', 30, 0, ""},  {'s', 25, 0, ""},  {'w', 0, 0, "tail"},
      {'d', 0, 0, "D"},   {'s', -3, 2, ""},      {'r', 10, 0, ""},  {'t', 12, 0, ""},  {'s', 40, 0, ""},
      {'w', 0, 0, "gap"}, {'s', 0, 0, ""},       {'r', 100, 0, ""},
  };
  // Notes each call's result and, after every step, the length and position, so a difference shows
  // at the step where it arises and not only in the final bytes.
  auto run = [&](HFILE h, std::vector<std::string>* said) {
    for (const Step& st : steps) {
      char buf[128] = {};
      switch (st.op) {
        case 'w':
          said->push_back(std::to_string(FileWrite(h, st.text, long(std::strlen(st.text)))));
          break;
        case 's':
          said->push_back(std::to_string(FileSeek(h, st.a, st.origin)));
          break;
        case 'r': {
          long n = FileRead(h, buf, st.a);
          said->push_back(std::to_string(n) + ":" + std::string(buf, std::size_t(n < 0 ? 0 : n)));
          break;
        }
        case 't':
          said->push_back(FileTruncate(h, st.a) ? "cut" : "no");
          break;
        case 'd': {
          HFILE d = FileDuplicate(h);
          said->push_back(std::to_string(FileWrite(d, st.text, 1)));
          FileClose(d);
          break;
        }
      }
      said->push_back("len " + std::to_string(FileLength(h)) + " at " + std::to_string(FileTell(h)));
    }
  };
  // The same steps on an ordinary file give the expected answers, so no results are written out by
  // hand.
  root.Put("fonts/plain.dat", "0123456789");
  HFILE p = Open("C:\\FONTS\\PLAIN.DAT", OF_READWRITE);
  ASSERT_NE(p, HFILE_ERROR);
  std::vector<std::string> plain;
  run(p, &plain);
  FileClose(p);
  const std::string plainBytes = root.Slurp(root.c("fonts/plain.dat"));
  // The room asked for is less than the steps write, more, or none.
  for (std::size_t room : {std::size_t(0), std::size_t(4), std::size_t(1) << 16})
    for (bool limited : {false, true}) {
      SCOPED_TRACE(std::string(limited ? "size limit" : "no limit") + ", room " + std::to_string(room));
      // One megabyte is far more than the steps need, so no write falls short; the limit is set
      // only to take the write-through path.
      if (limited) SetDriveSizeLimit('C', 1 << 20);
      root.Put("fonts/repl.dat", "0123456789");
      OFSTRUCT of;
      HFILE r = OpenReplacement("C:\\FONTS\\REPL.DAT", &of, true, room);
      ASSERT_NE(r, HFILE_ERROR);
      std::vector<std::string> repl;
      run(r, &repl);
      EXPECT_EQ(repl, plain);
      EXPECT_EQ(root.Slurp(root.c("fonts/repl.dat")), "0123456789");  // not before the commit
      EXPECT_TRUE(FileCommit(r));
      EXPECT_EQ(root.Slurp(root.c("fonts/repl.dat")), plainBytes);
      // Lifted in every round, or the next "no limit" round would run with it.
      SetDriveSizeLimit('C', -1);
    }
}

// The bytes kept are the old file's, every one, whatever its length
// against the pieces it is read in; what is written after them follows.
TEST_F(FilesTest, AReplacementKeepsALongFileWhole) {
  // 200001 is odd, so with pieces of any even size the last one is only partly filled. The lengths
  // from 4096 up are also well past the room of 100 that is asked for.
  for (std::size_t length : {std::size_t(1), std::size_t(4096), std::size_t(65536), std::size_t(200001)}) {
    SCOPED_TRACE(length);
    std::string old(length, '\0');
    // The first term alone would repeat every 256 bytes; the second shifts it, so pieces that are
    // swapped or read twice show up. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 modulo
    // 256.
    for (std::size_t i = 0; i < length; ++i) old[i] = char(i * 7 + i / 251);
    root.Put("fonts/long.dat", old);
    OFSTRUCT of;
    HFILE h = OpenReplacement("C:\\FONTS\\LONG.DAT", &of, true, 100);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(FileLength(h), long(length));
    std::string back(length, 'x');
    // There is no seek before this read, so a replacement that keeps the contents must start at
    // position 0, not at the end.
    EXPECT_EQ(FileRead(h, back.data(), long(length)), long(length));
    EXPECT_EQ(back, old);
    EXPECT_EQ(FileSeek(h, 0, 2), long(length));
    EXPECT_EQ(FileWrite(h, "end", 3), 3);
    EXPECT_TRUE(FileCommit(h));
    EXPECT_EQ(root.Slurp(root.c("fonts/long.dat")), old + "end");
  }
}

// POSIX rename needs write permission on the folder, not on the file it replaces, so a read-only
// file would not stop the swap. The layer has to check the target itself, and before it leaves a
// hidden file behind.
TEST_F(FilesTest, ReplacementsRefuseWhatOpeningToWriteRefuses) {
  const struct {
    const char* path;
    int errCode;
  } cases[] = {
      {"C:\\FONTS\\LOCKED.PFB", 5}, {"C:\\FONTS\\SUB", 5},   {"C:\\FONTS\\PIPE.PFB", 5},
      {"C:\\NOWHERE\\X.DAT", 3},    {"C:\\FONTS\\*.PFB", 3}, {"C:\\FONTS\\", 3},
  };
  for (const auto& c : cases) {
    OFSTRUCT of;
    EXPECT_EQ(OpenReplacement(c.path, &of, true), HFILE_ERROR) << c.path;
    EXPECT_EQ(of.nErrCode, c.errCode) << c.path;
  }
  EXPECT_EQ(root.Slurp(root.c("fonts/locked.pfb")), "ro");
  EXPECT_TRUE(Leftovers(root.c("fonts")).empty());
  // No room for the copy of the old file.
  root.Put("small/old.dat", std::string(40, 'o'));
  ASSERT_TRUE(dosfs::MapDrive('D', root.c("small")));
  // The old file counts until it is replaced, so keeping its contents needs 40 + 40 = 80 bytes,
  // over the limit of 60.
  SetDriveSizeLimit('D', 60);
  OFSTRUCT of;
  EXPECT_EQ(OpenReplacement("D:\\OLD.DAT", &of, true), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, 5);
  HFILE h = OpenReplacement("D:\\OLD.DAT", &of, false);  // a fresh one needs none
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(FileWrite(h, std::string(30, 'x').data(), 30), 20);  // 40 + 20 = 60
  FileClose(h);
  EXPECT_TRUE(Leftovers(root.c("small")).empty());
}

// A leftover's name is a dot, a word, a hyphen and then exactly six letters or digits. Five,
// seven, or a hyphen among the six do not count, nor does a name without the leading dot, so
// users' files are not mistaken for leftovers.
TEST(ReplacementNames, OnlyOurOwnCountAsLeftovers) {
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".kernola-a1B2c3", true},   {".profile-Zz09aa", true},  {".kernola-a1B2c", false},
      {".kernola-a1B2c34", false}, {".kernola-a1-2c3", false}, {"kernola-a1B2c3", false},
      {".profile-", false},        {"T0001.SCD", false},       {".kernola.lock", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsReplacementLeftover(c.name), c.ours) << c.name;
}

// The test hook: any one change can be made to fail, or every change from
// one on, which leaves the files as a kill at that moment would.
TEST_F(FilesTest, InjectedFaults) {
  auto run = [&]() {
    // Five changes: a creation, a write, a cut, a replacement made and put in place.
    OFSTRUCT of;
    HFILE a = OpenFile("C:\\A.DAT", &of, OF_CREATE);
    // -2 marks that the file could not be created, apart from 0, which a failed write returns.
    long wrote = a == HFILE_ERROR ? -2 : FileWrite(a, "abc", 3);
    bool cut = a != HFILE_ERROR && FileTruncate(a, 2);
    FileClose(a);
    HFILE r = OpenReplacement("C:\\FONTS\\LMR10.PFB", &of, false);
    bool committed = r != HFILE_ERROR && FileWrite(r, "new", 3) == 3 && FileCommit(r);
    // A commit that fails leaves the handle for the caller to close.
    if (r != HFILE_ERROR && !committed) FileClose(r);
    return std::make_tuple(wrote, cut, committed);
  };
  // n counts changes from 1, and the other fields are what run must return and leave on the host.
  // With change 2 failing alone, the write returns 0, yet the cut to 2 succeeds by extending the
  // empty file. With StopAll at 2 everything afterwards fails too, and only the created A.DAT
  // remains. StopAll at 7 lies past the last change, so the whole run succeeds.
  struct Case {
    long n;
    FileFault kind;
    long wrote;
    bool cut, committed;
    bool aExists;
    std::string font;
  } cases[] = {
      {1, FileFault::FailOne, -2, false, true, false, "new"},
      {2, FileFault::FailOne, 0, true, true, true, "new"},
      {3, FileFault::FailOne, 3, false, true, true, "new"},
      {4, FileFault::FailOne, 3, true, false, true, "0123456789"},
      {6, FileFault::FailOne, 3, true, false, true, "0123456789"},
      {2, FileFault::StopAll, 0, false, false, true, "0123456789"},
      {5, FileFault::StopAll, 3, true, false, true, "0123456789"},
      {7, FileFault::StopAll, 3, true, true, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::filesystem::remove(root.c("A.DAT"));
    root.Put("fonts/lmr10.pfb", "0123456789");
    // Armed only after the host files are set up; counting starts here, so n means the same change
    // in every round.
    InjectFileFault(c.n, c.kind);
    auto [wrote, cut, committed] = run();
    EXPECT_EQ(wrote, c.wrote);
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(committed, c.committed);
    // Switched off before the checks, so that a StopAll does not carry over into the next round.
    InjectFileFault(0, FileFault::None);
    EXPECT_EQ(std::filesystem::exists(root.c("A.DAT")), c.aExists);
    EXPECT_EQ(root.Slurp(root.c("fonts/lmr10.pfb")), c.font);
    // A stopped run may be unable to remove its own hidden file, so it is cleared here.
    for (const std::string& l : Leftovers(root.c("fonts"))) std::filesystem::remove(root.c("fonts/" + l));
  }
}

TEST_F(FilesTest, ResetFilesClosesEverything) {
  HFILE h = Open("C:\\FONTS\\LMR10.PFB", OF_READ);
  // With no room at all a write would return 0, so the full write of 3 after the reset shows that
  // the limits are dropped along with the handles.
  SetDriveSizeLimit('C', 0);
  ResetFiles();
  char c;
  EXPECT_EQ(FileRead(h, &c, 1), HFILE_ERROR);
  HFILE w = Open("C:\\X.DAT", OF_CREATE);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(FileWrite(w, "abc", 3), 3);
}

// A real Type 1 font read through drive Z: comes back byte for byte.
TEST(FilesReal, ReadsAnInstalledFontExactly) {
  const std::string host = "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb";
  if (!std::filesystem::exists(host)) GTEST_SKIP() << "lmodern is not installed";
  TempRoot root;
  ASSERT_TRUE(root.ok());
  std::string dos;
  // The font lies outside the temporary root, so its DOS path is asked for and not assumed.
  ASSERT_TRUE(dosfs::FromHost(host, &dos));
  OFSTRUCT of;
  HFILE h = OpenFile(dos.c_str(), &of, OF_READ);
  ASSERT_NE(h, HFILE_ERROR);
  std::string want = root.Slurp(host);
  ASSERT_EQ(FileLength(h), long(want.size()));
  // In odd-sized pieces, as a reader's buffer would take it.
  std::string got;
  char buf[1021];
  // Ends on 0 at the end of the file and also on an error; an early stop is caught by the
  // comparison that follows.
  for (long n; (n = FileRead(h, buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
  EXPECT_EQ(got, want);
  // The segment header of a PFB: 0x80 0x01 and the length of the clear text.
  ASSERT_EQ(FileSeek(h, 0, 0), 0);
  // Unsigned, because 0x80 in a signed char would be negative and not compare equal.
  unsigned char head[6];
  ASSERT_EQ(FileRead(h, head, 6), 6);
  EXPECT_EQ(head[0], 0x80);
  EXPECT_EQ(head[1], 0x01);
}

}  // namespace

namespace {

// What a search of every entry of a folder gives, hidden ones included.
std::vector<std::tuple<std::string, std::string, int, std::uint32_t>> ListAll(const std::string& folder) {
  std::vector<std::tuple<std::string, std::string, int, std::uint32_t>> out;
  dosfs::DirSearch s;
  dosfs::FindData fd;
  // Without these attributes the search could pass over folders and the hidden file of an open
  // replacement, and those must match as well.
  const unsigned all = dosfs::ATTR_DIRECTORY | dosfs::ATTR_HIDDEN | dosfs::ATTR_SYSTEM;
  for (bool ok = s.First(folder + "\\*.*", all, &fd); ok; ok = s.Next(&fd))
    out.emplace_back(fd.name, fd.hostName, fd.attrib, fd.size);
  return out;
}

// A change made through the layer to a folder whose listing is kept.
struct OwnChangeCase {
  const char* name;
  std::vector<const char*> before;  // host files in the folder at first
  const char* create;               // made with OF_CREATE, or nullptr
  const char* remove;               // deleted with OF_DELETE, or nullptr
  const char* replace;              // written as a replacement, or nullptr
  bool commit;                      // the replacement is put in place
  const char* mkdir;                // a folder made, or nullptr
};

// Listings are kept only for folders whose change time lies more than a
// clock tick back (two seconds where the host keeps whole seconds).
void SettleFolders() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

// After each change the layer's listing, which takes the change in without
// reading the folder again, must be what a fresh reading gives: the same
// entries under the same generated names, whose numbers depend on every
// other name of the folder.
TEST(OwnChanges, KeptListingIsWhatAFreshReadingGives) {
  // Long names get aliases such as NIMBUS~1.PFB, so one change can renumber its neighbours. In
  // "replacement of a long name" the real file kernol~1.ini already holds that name, so
  // kernola-settings.ini is reached as KERNOL~2.INI. In the tenth alias case ~10 takes one
  // character more than ~9, and the stem must give it up to stay within eight.
  const std::vector<OwnChangeCase> cases = {
      {"new long name before its sibling",
       {"nimbus-sans.pfb"},
       "NIMBUS-SANS-BOLD.PFB",
       nullptr,
       nullptr,
       false,
       nullptr},
      {"new long name after its sibling",
       {"nimbus-sans.pfb"},
       "NIMBUS-SANS-ZZ.PFB",
       nullptr,
       nullptr,
       false,
       nullptr},
      {"first alias removed",
       {"nimbus-sans-bold.pfb", "nimbus-sans.pfb"},
       nullptr,
       "NIMBUS~1.PFB",
       nullptr,
       false,
       nullptr},
      {"plain name removed", {"a.pfb", "longer-name.pfb"}, nullptr, "A.PFB", nullptr, false, nullptr},
      {"name fitting 8.3 that looks like an alias",
       {"LONGNA~1.TXT", "longname-a.txt"},
       "LONGNAME-B.TXT",
       nullptr,
       nullptr,
       false,
       nullptr},
      {"name equal but for case is the same file",
       {"a.txt", "b-long-name.txt"},
       "A.TXT",
       nullptr,
       nullptr,
       false,
       nullptr},
      {"replacement of a long name",
       {"kernola-settings.ini", "kernol~1.ini", "a.ini"},
       nullptr,
       nullptr,
       "KERNOL~2.INI",
       true,
       nullptr},
      {"replacement of a new name", {"kernola-settings.ini"}, nullptr, nullptr, "KERNOLA.INI", true, nullptr},
      {"replacement thrown away",
       {"kernola-settings.ini", "k.ini"},
       nullptr,
       nullptr,
       "K.INI",
       false,
       nullptr},
      {"tenth alias shortens the stem",
       {"fontname-1.pfb", "fontname-2.pfb", "fontname-3.pfb", "fontname-4.pfb", "fontname-5.pfb",
        "fontname-6.pfb", "fontname-7.pfb", "fontname-8.pfb", "fontname-9.pfb"},
       "FONTNAME-0.PFB",
       nullptr,
       nullptr,
       false,
       nullptr},
      {"long folder made", {"long folder.pfb"}, nullptr, nullptr, nullptr, false, "LONG FOLDER"},
      {"short folder made among files", {"sub.pfb", "sub-long.pfb"}, nullptr, nullptr, nullptr, false, "SUB"},
  };
  TempRoot root;
  ASSERT_TRUE(root.ok());
  // All folders are made first, so that a single wait serves every case. Each file contains its
  // own name, which gives files in a folder differing sizes to compare.
  for (std::size_t i = 0; i < cases.size(); ++i)
    for (const char* n : cases[i].before) root.Put("d" + std::to_string(i) + "/" + n, n);
  SettleFolders();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OwnChangeCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string folder = "C:\\D" + std::to_string(i);
    // This reading is what the layer then keeps and updates; without it the later listing would
    // itself be fresh and the comparison would prove nothing.
    ASSERT_FALSE(ListAll(folder).empty());  // read, and kept
    OFSTRUCT of;
    if (c.create) {
      HFILE h = OpenFile((folder + "\\" + c.create).c_str(), &of, OF_CREATE);
      ASSERT_NE(h, HFILE_ERROR);
      EXPECT_EQ(FileWrite(h, "new", 3), 3);
      FileClose(h);
    }
    if (c.remove) {
      EXPECT_NE(OpenFile((folder + "\\" + c.remove).c_str(), &of, OF_DELETE), HFILE_ERROR);
    }
    if (c.replace) {
      HFILE h = OpenReplacement((folder + "\\" + c.replace).c_str(), &of, false);
      ASSERT_NE(h, HFILE_ERROR);
      EXPECT_EQ(FileWrite(h, "replaced", 8), 8);
      // The replacement's own hidden file is in the folder meanwhile.
      auto during = ListAll(folder);
      // Reset drops the kept listings, and the root has to be set again before C: can be used. The
      // open replacement must survive this, as it is committed or closed below.
      dosfs::Reset();
      ASSERT_TRUE(dosfs::SetRoot(root.dir()));
      EXPECT_EQ(during, ListAll(folder));
      if (c.commit) {
        EXPECT_TRUE(FileCommit(h));
      } else {
        FileClose(h);
      }
    }
    if (c.mkdir) {
      EXPECT_TRUE(dosfs::MakeDirectory(folder + "\\" + c.mkdir));
    }
    auto kept = ListAll(folder);
    // Resolved before the reset, so the way from alias to host file is compared too, not only the
    // listing.
    std::vector<std::string> hosts;
    for (const auto& e : kept) {
      std::string host;
      EXPECT_TRUE(dosfs::ToHost(folder + "\\" + std::get<0>(e), &host)) << std::get<0>(e);
      hosts.push_back(host);
    }
    dosfs::Reset();
    ASSERT_TRUE(dosfs::SetRoot(root.dir()));
    auto fresh = ListAll(folder);
    EXPECT_EQ(kept, fresh);
    // Bounded by both sizes, because a mismatch in the listings above does not end the test.
    for (std::size_t k = 0; k < fresh.size() && k < hosts.size(); ++k) {
      std::string host;
      EXPECT_TRUE(dosfs::ToHost(folder + "\\" + std::get<0>(fresh[k]), &host));
      EXPECT_EQ(host, hosts[k]) << std::get<0>(fresh[k]);
    }
  }
}

// A listing that took in this process's own change is trusted only for the
// clock tick of that change: what another process makes in the folder is
// seen once the tick has passed, and at once after ForgetOwnChanges.
TEST(OwnChanges, OtherProcessesChangesAreSeen) {
  TempRoot root;
  ASSERT_TRUE(root.ok());
  root.Put("d/old.pfb", "x");
  root.Put("e/old.pfb", "x");
  SettleFolders();
  std::string host;
  OFSTRUCT of;
  // Resolving OLD.PFB first makes the layer read the folder, so the creation is taken into a
  // listing it already holds. A failed ASSERT here returns from the lambda only, not from the
  // test.
  auto ownChange = [&](const std::string& f) {
    ASSERT_TRUE(dosfs::ToHost(f + "\\OLD.PFB", &host));
    HFILE h = OpenFile((f + "\\MINE.PFB").c_str(), &of, OF_CREATE);
    ASSERT_NE(h, HFILE_ERROR);
    FileClose(h);
  };
  ownChange("C:\\D");
  // Written straight to the host without the layer's knowledge, which stands in for another
  // process.
  root.Put("d/theirs-long-name.pfb", "theirs");
  dosfs::ForgetOwnChanges();
  ASSERT_TRUE(dosfs::ToHost("C:\\D\\THEIRS~1.PFB", &host));
  EXPECT_EQ(root.Slurp(host), "theirs");
  // The second half uses a folder still untouched since the wait, and lets time pass instead of
  // calling ForgetOwnChanges.
  ownChange("C:\\E");
  root.Put("e/theirs-long-name.pfb", "theirs");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_TRUE(dosfs::ToHost("C:\\E\\THEIRS~1.PFB", &host));
  EXPECT_EQ(root.Slurp(host), "theirs");
  std::vector<std::string> names;
  for (const auto& e : ListAll("C:\\E")) names.push_back(std::get<0>(e));
  // Both the layer's own file and the foreign one must be present, so the new reading has lost
  // neither.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "MINE.PFB", "OLD.PFB", "THEIRS~1.PFB"}));
}

}  // namespace
