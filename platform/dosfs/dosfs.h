#pragma once
// The DOS view of the file system. Paths in settings, dialogs and fields are
// DOS paths ("C:\ORNAGRAF\FONTS\"); a drive map turns drive letters into host
// directories. C: is the "C" folder of the environment root, Z: the host's /.
//
// Rules: names match host names case-insensitively; ".." never leaves a
// drive's root; a directory search lists every entry under an upper-case 8.3
// name, and a host name that does not fit 8.3 gets a generated alias
// ("NIMBUS~1.PFB") that resolving a path accepts as well.
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace plat::dosfs {

// ---- drive map and current directory -------------------------------------

// Forgets every mapping and current directory (for tests).
void Reset();
// Makes hostRoot the environment root: creates hostRoot/C, maps C: to it and
// Z: to "/", and makes C:\ current. Returns false when the folder cannot be made.
bool SetRoot(const std::string& hostRoot);
const std::string& Root();
// Maps a drive letter (either case) to a host directory; false for a bad letter.
bool MapDrive(char drive, const std::string& hostDir);
void UnmapDrive(char drive);
// Host directory of a drive, "" when it is not mapped.
std::string DriveHostDir(char drive);
// The mapped drive letters, upper case, in order (the directory lists show them).
std::vector<char> MappedDrives();

char CurrentDrive();               // upper case, 'C' after SetRoot
bool SetCurrentDrive(char drive);  // false when unmapped
// Current directory of a drive (0 = current drive) as "C:\DIR\SUB" (no
// trailing backslash except at the root: "C:\").
std::string CurrentDirectory(char drive = 0);
// Sets the current directory of the drive the path names (the current drive
// when it names none). As on DOS, the current drive itself does not change.
bool ChangeDirectory(const std::string& dosPath);  // may name another drive

// ---- paths ----------------------------------------------------------------

// Canonical absolute DOS path: drive letter, backslashes, upper case, the
// current drive and directory applied, "." removed and ".." applied (stopping
// at the root). A trailing backslash is kept. False for an unmapped drive or
// a name with characters DOS does not allow.
bool FullPath(const std::string& dosPath, std::string* full);

enum class Resolve {
  Existing,   // every component must exist
  ForCreate,  // every directory must exist; the last component may be new
};
// Host path of a DOS path. Each existing component is matched
// case-insensitively or by its 8.3 alias; a new last component (ForCreate)
// is named in upper case.
bool ToHost(const std::string& dosPath, std::string* hostPath, Resolve how = Resolve::Existing);
// DOS path of a host path (for paths typed on the command line): the drive
// whose host directory is the longest prefix of the absolute host path.
// Existing components become their 8.3 names, new ones upper case.
bool FromHost(const std::string& hostPath, std::string* dosPath);
// The full path with every existing component replaced by its 8.3 name
// ("C:\FONTS\NIMBUS~1.PFB"); components that do not exist stay as they are.
bool ShortPath(const std::string& dosPath, std::string* shortPath);

// The host path of a regular file whose every host name is the DOS name
// itself ("C:\ORNAGRAF\KERNOLA.INI" as .../C/ORNAGRAF/KERNOLA.INI), found
// with one look at the host and `st` filled in; ToHost resolves such a path
// to the same file (an exact name is matched before any other), through the
// folders' listings. False when there is no such file.
bool ExactHostFile(const std::string& dosPath, std::string* hostPath, struct stat* st);

bool MakeDirectory(const std::string& dosPath);
bool Exists(const std::string& dosPath);
bool IsDirectory(const std::string& dosPath);

// ---- copies kept of host files and folders --------------------------------

// The clock a copy's reading starts at, for Settled below: taken before the
// bytes are read.
struct timespec ReadingStarts();
// True when a copy read from `st`'s file or folder, starting at `readStart`,
// stays good for as long as the identity, size and times still compare
// equal: the file had last changed before the reading started, so any later
// change bears a later time. Stamps without sub-second parts (a file system
// that keeps whole or even seconds) must be two seconds older.
bool Settled(const struct stat& st, const struct timespec& readStart);

// ---- this process's own changes to folders --------------------------------

// A change to a folder's entries made through this layer: the folder's kept
// listing (when it was current right before the change) takes the change
// in, instead of the folder being read again for the next name looked up.
// Made right before the change, with the host path of an entry in the
// folder; after the change, Added/Removed tell what it did and Done that it
// succeeded. A change not done (failed, or Done never called) drops the
// kept listing.
class FolderChange {
 public:
  explicit FolderChange(const std::string& hostPath);
  ~FolderChange();
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;
  void Added(const std::string& hostPath, bool isDir = false);
  void Removed(const std::string& hostPath);
  void Done();

 private:
  std::string dir_;
  bool current_ = false;  // the kept listing held right before the change
  bool done_ = false;
  std::vector<std::pair<std::string, int>> edits_;  // name, +1 added (+2 a folder), -1 removed
};

// A change made to host folders other than through this layer, in this
// process: called after it, so that no listing kept on this process's own
// word (above) hides it during the clock tick it was made in.
void ForgetOwnChanges();

// ---- a short run ----------------------------------------------------------

// A program that does one thing and ends (the command line) has the layer
// take what it saw of the host as holding for the rest of the run: a folder
// listed or a file looked at is not asked about again, unless this process
// changed it, through this layer (which enters its own changes) or outside
// it (followed by ForgetOwnChanges, which then forgets all that was seen).
// A program that stays open while files change under it (the main window)
// keeps looking at the host each time. Off after Reset.
void SetShortRun(bool on);
bool ShortRun();
// Told by the files layer after it changed a file's bytes or length: what
// was seen of files (ExactHostFile) is looked at again.
void FilesChanged();
// Counts the changes above and those to folders: a copy of a file kept with
// the count of its reading holds in a short run while the count is the same.
std::uint64_t ChangeCount();
// Counts the calls of ForgetOwnChanges and SetShortRun: what a short run
// kept of files opened before such a call no longer holds.
std::uint64_t ForgetCount();

// A listing of the host folder `hostDir` (as the layer names it: a drive's
// folder and the host names below it) read by someone else, handed over so
// that the layer need not read the folder again: `st` is the folder's, taken
// before `readStart` (ReadingStarts) and the reading, `entries` the names
// but "." and ".." with their directory types, in any order.
void KeepListing(const std::string& hostDir, const struct stat& st, const struct timespec& readStart,
                 std::vector<std::pair<std::string, unsigned char>> entries);
// In a short run, the listing kept of `hostDir` (names and directory types,
// in listing order); false when none is kept or the run is not short.
bool KeptListing(const std::string& hostDir, std::vector<std::pair<std::string, unsigned char>>* entries);

// ---- listings kept between runs ------------------------------------------

// Listings of folders that had settled (Settled) when they were read, kept
// in a host file from one run to the next, so that a run need not read again
// the folders the runs before it read: a stored listing stands for its
// folder while the folder bears the identity and times it was read with.
// LoadListings takes the file's listings (none when the file is missing,
// damaged or unreadable: false then, but for a missing file) and has every
// settled folder read from then on entered for SaveListings, which writes
// the file again when the run read such a folder the file did not hold (a
// folder that changed within a minute of the times it was stored with, as
// /tmp does, is written along with such news only). A folder the run
// changes through the layer drops out. The file keeps the
// most lately used listings, up to 64 folders and 65536 names; it is put in
// place whole or not at all. False when it cannot be written.
bool LoadListings(const std::string& hostFile);
bool SaveListings(const std::string& hostFile);

// ---- directory search ----------------------------------------------------

enum : std::uint8_t {
  ATTR_READONLY = 0x01,
  ATTR_HIDDEN = 0x02,
  ATTR_SYSTEM = 0x04,
  ATTR_VOLUME = 0x08,
  ATTR_DIRECTORY = 0x10,
  ATTR_ARCHIVE = 0x20,
};
// Not a DOS attribute: a search for folders alone (with ATTR_DIRECTORY),
// which passes over the entries the directory itself says are files
// instead of asking the host about each of them.
constexpr unsigned FIND_DIRECTORIES_ONLY = 0x100;

struct FindData {
  std::string name;      // 8.3 name, upper case ("NIMBUS~1.PFB")
  std::string hostName;  // the host's own name of the entry
  std::uint8_t attrib = 0;
  std::uint32_t size = 0;
};

// DOS wildcard match of an 8.3 name: '*' and '?' in name and extension, as
// findfirst does ("*.*" matches names without an extension too).
bool MatchPattern(const std::string& pattern, const std::string& name83);

// Generated 8.3 names for a directory's host names, in the same order:
// names that fit 8.3 become upper case, others "STEM~N.EXT" unique in the list.
std::vector<std::string> ShortNames(const std::vector<std::string>& hostNames);

// findfirst/findnext. The search state is a value: copying it gives a second
// search that goes on independently from the same place.
class DirSearch {
 public:
  // pattern: a DOS path whose last component may hold wildcards. Entries
  // with directory, hidden or system attributes are listed only when asked
  // for in `attrib` (as findfirst does); "." and ".." are listed for
  // directories other than a drive root when ATTR_DIRECTORY is asked for.
  bool First(const std::string& pattern, unsigned attrib, FindData* out);
  bool Next(FindData* out);

 private:
  // The entries that match by name; each is looked at (kind, size, marks)
  // only when the search comes to it, so that a list that stops after a
  // page does not ask the host about every file of a big folder.
  struct Candidate {
    FindData found;          // "." and "..", or name and host name only
    bool looked = false;     // found is complete
    unsigned char type = 0;  // the directory's word on the entry's kind
  };
  std::vector<Candidate> entries_;
  std::size_t next_ = 0;
  std::string dir_;      // host directory searched
  unsigned attrib_ = 0;  // attributes asked for
};

}  // namespace plat::dosfs
