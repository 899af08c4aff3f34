#pragma once
// Files through integer handles and an open-file record, with the semantics
// of the platform's OpenFile/_lread/_lwrite/_llseek/_lclose. All paths are DOS
// paths (see dosfs.h).
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

// The open-file record: OpenFile fills in the full DOS path and, on failure,
// a DOS error code (2 file not found, 3 path not found, 4 too many open
// files, 5 access denied).
struct OFSTRUCT {
  std::uint8_t cBytes = sizeof(OFSTRUCT);
  std::uint8_t fFixedDisk = 1;
  std::uint16_t nErrCode = 0;
  char szPathName[128] = {};
};

enum : unsigned {
  OF_READ = 0x0000,
  OF_WRITE = 0x0001,
  OF_READWRITE = 0x0002,
  // Sharing modes are accepted and have no effect: one program uses the files.
  OF_SHARE_COMPAT = 0x0000,
  OF_SHARE_EXCLUSIVE = 0x0010,
  OF_SHARE_DENY_WRITE = 0x0020,
  OF_SHARE_DENY_READ = 0x0030,
  OF_SHARE_DENY_NONE = 0x0040,
  OF_PARSE = 0x0100,   // only fill in szPathName
  OF_DELETE = 0x0200,  // delete the file; returns a positive value on success
  OF_CREATE = 0x1000,  // create, or truncate to 0 when it exists
  OF_EXIST = 0x4000,   // open and close again; returns a positive value
  OF_REOPEN = 0x8000,  // use the path in the record instead of the argument
};

// Opens, creates, tests or deletes a file. Returns a handle (or, for
// OF_EXIST/OF_DELETE/OF_PARSE, a positive value) or HFILE_ERROR.
HFILE OpenFile(const char* dosPath, OFSTRUCT* of, unsigned mode);

// Read and write return the number of bytes moved, HFILE_ERROR on a bad
// handle. A write that meets the drive's size limit comes back short.
long FileRead(HFILE h, void* buf, long count);
long FileWrite(HFILE h, const void* buf, long count);
// origin: 0 from the start, 1 from the current position, 2 from the end.
// Returns the new position, or -1 (position unchanged) when it would be negative.
long FileSeek(HFILE h, long offset, int origin);
long FileTell(HFILE h);
long FileLength(HFILE h);
// Sets the file's length (chsize): cuts, or extends with zeros. False on failure.
bool FileTruncate(HFILE h, long length);
// A second handle on the same open file, with a position of its own that
// starts where the original's is.
HFILE FileDuplicate(HFILE h);
bool FileClose(HFILE h);
// Full DOS path a handle was opened with.
std::string FilePath(HFILE h);

// A file that replaces another whole. Its writes go to a new file beside
// dosPath (hidden, named REPLACEMENT_PREFIX + six characters), which takes
// the old file's place only at FileCommit; closing it uncommitted throws it
// away. So a killed run or a full disk leaves the old file or the new one,
// never a mix. With keepContents the new file starts as a copy of the old one
// (when there is one). Fills *of with dosPath's full path; errors as
// OpenFile's: 3 a bad path or a missing folder, 5 a folder, pipe or
// read-only file in the way (or no room for the copy), 4 too many files.
// room: the bytes the caller expects to write beyond those kept, which the
// new file's copy in memory has ready from the start (a hint: more can be
// written; room not written costs no memory).
HFILE OpenReplacement(const char* dosPath, OFSTRUCT* of, bool keepContents, std::size_t room = 0);
// Puts a replacement in its file's place and closes the handle. False, with
// the old file as it was and the new one gone, when that fails. On a plain
// handle it only closes.
bool FileCommit(HFILE h);
// Whether the replacement's file existed when it was opened.
bool ReplacesExisting(HFILE h);

constexpr char REPLACEMENT_PREFIX[] = ".kernola-";
// True for a host file name a replacement left behind when its run was
// killed: REPLACEMENT_PREFIX or ".profile-" (the name earlier profile
// writes used), then six letters or digits.
bool IsReplacementLeftover(const std::string& hostName);

// Test hook: a drive's total size. Writes that would make the files on the
// drive exceed it come back short ("disk full"). A negative size removes it.
void SetDriveSizeLimit(char drive, long long bytes);
// Test hook: faults in the calls that change files (a write, a cut, a
// creation, a deletion, a replacement made or put in place). Counting starts
// now; change number n (1 = the next) is the first to fail. FailOne: only
// that one fails (a full disk at that moment), the rest go through. StopAll:
// it and every later one fail and change nothing, which leaves the files
// exactly as a run killed at that moment would. None removes the fault.
enum class FileFault { None, FailOne, StopAll };
void InjectFileFault(long n, FileFault kind);
// Changes counted since InjectFileFault (0 without a fault set).
long FileChangesCounted();

// Closes every handle and removes the size limits and faults (for tests).
void ResetFiles();

// Handles opened and not yet closed.
std::size_t OpenHandleCount();

}  // namespace plat
