#include "platform/dosfs/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace plat::dosfs {
namespace {

struct DriveState {
  std::string hostDir;              // "" when not mapped
  std::vector<std::string> curDir;  // components below the root, upper case
};

// The 8.3 names last made for a directory, with the listing they were made
// from: a batch over a big folder resolves every alias against the same
// listing, and making the names again each time would cost far more than
// comparing the listing.
struct ShortNameCache {
  std::vector<std::string> names, shorts;
};

// A host directory's sorted listing, kept while the directory's identity and
// change times stay the same: every open resolves its names against the
// listing, and reading a folder of a hundred fonts again for each of them
// dominated a conversion. Any entry made, removed or renamed in the folder
// changes its times, so a kept listing is never stale.
//
// A change this process makes itself (a file made, removed or renamed over
// another) is entered into the kept listing instead: the listing is then
// provisional, trusted while the folder's change time is still the clock's
// present tick and read again once that tick has passed, since a change
// another process made in the same tick would bear the same times.
struct ListingCache {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {}, ctime = {};
  std::vector<std::string> names;
  std::vector<unsigned char> types;  // d_type of each name
  bool provisional = false;          // our own changes entered, see above
};

// The seconds within which a folder that changes again is taken to change
// often (see Keep).
constexpr time_t kOftenChanged = 60;

// A listing kept between runs (LoadListings, SaveListings): a folder's, read
// when it had settled, with the identity and times it bore. Its names are
// this run's own when it read the folder, or else the bytes of the file's
// record, taken apart only when the folder is asked for.
struct StoredListing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {}, ctime = {};
  bool own = false;  // read by this run: in names and types
  std::vector<std::string> names;
  std::vector<unsigned char> types;
  std::size_t count = 0;      // else from the file: how many names, and
  std::string_view bytes;     // their bytes in DosState::storeData
  std::uint64_t lastUse = 0;  // larger for a listing used more lately
  bool learned = false;       // read by this run, not yet in the file
  bool news = false;          // learned, and worth writing the file for
};

// A directory part of a DOS path with the host directory it resolved to.
struct ResolvedDir {
  std::string driveDir;  // the drive's host directory at the time
  std::string host;
  std::vector<std::string> names;  // host name of each component
};

// A host path as a short run last looked at it (StatOf), with the change
// count of that look.
struct SeenFile {
  std::uint64_t count = 0;
  bool exists = false;
  struct stat st = {};
};

struct DosState {
  std::string root;
  std::array<DriveState, 26> drives;
  char current = 'C';
  std::map<std::string, ShortNameCache> shortNames;
  std::map<std::string, ListingCache> listings;
  std::map<std::string, ResolvedDir> resolvedDirs;
  bool shortRun = false;
  std::uint64_t changes = 0;
  std::uint64_t forgets = 0;
  std::map<std::string, SeenFile> seenFiles;
  // The listings kept between runs, by folder; `storing` once LoadListings
  // was called.
  std::map<std::string, StoredListing> stored;
  std::string storeData;  // the file's bytes
  bool storing = false;
  std::uint64_t storeClock = 0;
  void Reset() {
    root.clear();
    for (auto& d : drives) d = DriveState{};
    current = 'C';
    shortNames.clear();
    listings.clear();
    resolvedDirs.clear();
    shortRun = false;
    changes = 0;
    seenFiles.clear();
    stored.clear();
    storeData.clear();
    storing = false;
    storeClock = 0;
  }
};
// Made on first use: a library may set the drive map from its load-time
// constructor, before this file's static objects would have been built.
DosState& Dos() {
  static DosState state;
  return state;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
std::string UpperStr(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}
int DriveIndex(char drive) {
  char d = Upper(drive);
  return (d >= 'A' && d <= 'Z') ? d - 'A' : -1;
}

// Characters no DOS name may hold, wherever it is. Wildcards are let through
// here (patterns are paths too) and refused where a real name is needed.
bool ForbiddenInPath(unsigned char c) {
  return c < 0x20 || c == '"' || c == '<' || c == '>' || c == '|' || c == ':';
}
bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Characters allowed in an 8.3 name besides letters and digits.
bool Valid83Char(unsigned char c) {
  if (c >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static const std::string extra = "!#$%&'()-@^_`{}~";
  return extra.find(char(c)) != std::string::npos;
}

bool Fits83(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  const std::size_t dot = name.find('.');
  const std::size_t stemLen = dot == std::string::npos ? name.size() : dot;
  if (stemLen == 0 || stemLen > 8) return false;
  if (dot != std::string::npos) {
    const std::size_t extLen = name.size() - dot - 1;
    if (extLen == 0 || extLen > 3) return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i)
    if (i != dot && !Valid83Char((unsigned char)name[i])) return false;
  return true;
}

// Listing order: case-insensitive, ties by bytes, so it does not depend on
// the order the host file system returns entries in.
bool HostNameLess(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return (unsigned char)x < (unsigned char)y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Every entry of a host directory except "." and "..", in listing order.
bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when a kept listing still tells what the folder `st` holds.
bool KeptListingHolds(const ListingCache& l, const struct stat& st) {
  if (Dos().shortRun) return true;  // what the run saw holds, its own changes entered
  if (l.dev != st.st_dev || l.ino != st.st_ino || !SameTime(l.mtime, st.st_mtim) ||
      !SameTime(l.ctime, st.st_ctim))
    return false;
  return !l.provisional || !Settled(st, ReadingStarts());
}

// The listing of a host directory, sorted, with each entry's type as the
// directory reports it (DT_DIR, DT_REG, ...; DT_UNKNOWN or DT_LNK when it
// must be asked). Null when the directory cannot be read. The result stays
// valid until the next call.
const ListingCache* Keep(const std::string& dir, const struct stat& st, const struct timespec& readStart,
                         std::vector<std::pair<std::string, unsigned char>> entries);

// The names of a stored listing's record: each its type byte and its name
// ended by a NUL, in listing order. False when the bytes are not that.
bool NamesOfRecord(std::string_view bytes, std::size_t count, std::vector<std::string>* names,
                   std::vector<unsigned char>* types) {
  names->clear();
  types->clear();
  names->reserve(count);
  types->reserve(count);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (end - p < 3) return false;
    const unsigned char type = static_cast<unsigned char>(*p++);
    const char* nul = static_cast<const char*>(std::memchr(p, 0, std::size_t(end - p)));
    if (!nul || nul == p) return false;
    std::string name(p, std::size_t(nul - p));
    p = nul + 1;
    if (name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    // Each name once, in listing order: every look-up depends on it.
    if (!names->empty() && !HostNameLess(names->back(), name)) return false;
    names->push_back(std::move(name));
    types->push_back(type);
  }
  return p == end;
}

// The listing kept between runs of the folder `st`, when the folder still
// bears the identity and times it was read with: entered as this run's own.
const ListingCache* FromStore(const std::string& dir, const struct stat& st) {
  DosState& dos = Dos();
  auto s = dos.stored.find(dir);
  if (s == dos.stored.end()) return nullptr;
  StoredListing& from = s->second;
  if (from.dev != st.st_dev || from.ino != st.st_ino || !SameTime(from.mtime, st.st_mtim) ||
      !SameTime(from.ctime, st.st_ctim))
    return nullptr;
  ListingCache l{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, {}, {}, false};
  if (from.own) {
    l.names = from.names;
    l.types = from.types;
  } else if (!NamesOfRecord(from.bytes, from.count, &l.names, &l.types)) {
    dos.stored.erase(s);  // damaged: the folder is read instead
    return nullptr;
  }
  from.lastUse = ++dos.storeClock;
  if (dos.listings.size() > 64) dos.listings.clear();
  ListingCache& kept = dos.listings[dir];
  kept = std::move(l);
  return &kept;
}

const ListingCache* ListingOf(const std::string& dir) {
  auto& listings = Dos().listings;
  auto it = listings.find(dir);
  // In a short run a folder listed once is not looked at again.
  if (it != listings.end() && Dos().shortRun) return &it->second;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  if (it != listings.end() && KeptListingHolds(it->second, st)) return &it->second;
  if (const ListingCache* l = FromStore(dir, st)) return l;
  const struct timespec readStart = ReadingStarts();
  DIR* d = opendir(dir.c_str());
  if (!d) return nullptr;
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    entries.emplace_back(std::move(n), e->d_type);
  }
  closedir(d);
  return Keep(dir, st, readStart, std::move(entries));
}

const ListingCache* Keep(const std::string& dir, const struct stat& st, const struct timespec& readStart,
                         std::vector<std::pair<std::string, unsigned char>> entries) {
  auto& listings = Dos().listings;
  // Listing order (HostNameLess) is the order of the upper-case names, ties
  // by bytes: each name is upper-cased once and the comparisons are memcmp,
  // which made sorting a big folder several times cheaper.
  // The first 8 bytes of each key, as a number that orders as they do
  // (names hold no NUL), settle most comparisons by themselves.
  std::vector<std::string> keys(entries.size());
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys[i] = UpperStr(entries[i].first);
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < keys[i].size() ? (unsigned char)keys[i][k] : 0u);
    order[i] = {head, std::uint32_t(i)};
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const int c = keys[a.second].compare(keys[b.second]);
    return c != 0 ? c < 0 : entries[a.second].first < entries[b.second].first;
  });
  ListingCache fresh{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, {}, {}};
  fresh.names.reserve(entries.size());
  fresh.types.reserve(entries.size());
  for (const auto& [head, i] : order) {
    fresh.names.push_back(std::move(entries[i].first));
    fresh.types.push_back(entries[i].second);
  }
  if (listings.size() > 64) listings.clear();
  const bool settled = Settled(st, readStart);
  if (settled && Dos().storing) {
    StoredListing& s = Dos().stored[dir];
    // Stored with these times already (the folder read by someone else and
    // handed over): the file holds it.
    if (s.lastUse != 0 && s.dev == fresh.dev && s.ino == fresh.ino && SameTime(s.mtime, fresh.mtime) &&
        SameTime(s.ctime, fresh.ctime)) {
      s.lastUse = ++Dos().storeClock;
    } else {
      // A folder stored before that changed within a minute of its stored
      // times changes often (a folder like /tmp): written again only along
      // with other news, or every run would write the file for it.
      const bool often = s.lastUse != 0 && fresh.ctime.tv_sec - s.ctime.tv_sec < kOftenChanged;
      s = StoredListing{fresh.dev,   fresh.ino, fresh.mtime, fresh.ctime,        true, fresh.names,
                        fresh.types, 0,         {},          ++Dos().storeClock, true, !often};
    }
  }
  // A folder changed since the reading began could change again unseen at
  // the same time stamp: such a listing is not kept, but in a short run.
  if (!settled && !Dos().shortRun) {
    listings.erase(dir);
    static ListingCache scratch;
    scratch = std::move(fresh);
    return &scratch;
  }
  ListingCache& kept = listings[dir];
  kept = std::move(fresh);
  return &kept;
}

const std::vector<std::string>& ShortNamesFor(const std::string& dir, const std::vector<std::string>& names) {
  if (Dos().shortNames.size() > 64) Dos().shortNames.clear();
  ShortNameCache& c = Dos().shortNames[dir];
  if (c.names != names || c.shorts.size() != names.size()) {
    c.names = names;
    c.shorts = ShortNames(names);
  }
  return c.shorts;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool HostIsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// A folder whose listing a short run keeps is one, as far as the run goes.
bool SeenDir(const std::string& p) { return Dos().shortRun && Dos().listings.count(p) != 0; }
bool IsDir(const std::string& p) { return SeenDir(p) || HostIsDir(p); }
bool HostExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// Splits "/a/b/../c" into components with "." and ".." applied.
std::vector<std::string> HostComponents(const std::string& abs) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= abs.size()) {
    std::size_t j = abs.find('/', i);
    if (j == std::string::npos) j = abs.size();
    std::string c = abs.substr(i, j - i);
    if (c == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!c.empty() && c != ".") {
      out.push_back(c);
    }
    i = j + 1;
  }
  return out;
}
std::string HostJoinAll(const std::vector<std::string>& comps, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && i < comps.size(); ++i) s += "/" + comps[i];
  return s.empty() ? "/" : s;
}

std::string HostAbsolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  std::string cwd;
  if (char* c = getcwd(nullptr, 0)) {
    cwd = c;
    std::free(c);
  } else {
    cwd = "/";
  }
  return JoinHost(cwd, p);
}

// Absolute, normalised, and with the longest existing prefix resolved
// through realpath so that symbolic links in the prefix compare equal.
std::string HostCanonical(const std::string& p) {
  std::vector<std::string> comps = HostComponents(HostAbsolute(p));
  for (std::size_t n = comps.size() + 1; n-- > 0;) {
    std::string prefix = HostJoinAll(comps, n);
    char buf[PATH_MAX];
    if (realpath(prefix.c_str(), buf)) {
      std::string r = buf;
      for (std::size_t i = n; i < comps.size(); ++i) r = JoinHost(r, comps[i]);
      return r;
    }
  }
  return HostJoinAll(comps, comps.size());
}

struct ParsedPath {
  int drive = -1;
  std::vector<std::string> comps;  // upper case, "." and ".." applied
  bool trailingSlash = false;
};

// The common parser of FullPath, ToHost and the search.
bool Parse(const std::string& dosPath, ParsedPath* out) {
  if (dosPath.empty()) return false;
  std::string rest = dosPath;
  int drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = DriveIndex(rest[0]);
    if (drive < 0) return false;
    rest = rest.substr(2);
  } else {
    drive = DriveIndex(Dos().current);
  }
  if (drive < 0 || Dos().drives[drive].hostDir.empty()) return false;
  for (char& c : rest)
    if (c == '/') c = '\\';
  for (unsigned char c : rest)
    if (ForbiddenInPath(c)) return false;

  std::vector<std::string> comps;
  if (rest.empty() || rest[0] != '\\') comps = Dos().drives[drive].curDir;
  bool trailing = !rest.empty() && rest.back() == '\\';
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find('\\', i);
    if (j == std::string::npos) j = rest.size();
    std::string c = rest.substr(i, j - i);
    i = j + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!comps.empty()) comps.pop_back();  // never above the root
      continue;
    }
    // "NAME." is "NAME" on DOS; a component of dots only names nothing.
    while (!c.empty() && c.back() == '.') c.pop_back();
    if (c.empty()) return false;
    comps.push_back(UpperStr(c));
  }
  // "C:\A\." and "C:\A\.." end in a directory just as "C:\A\" does.
  out->drive = drive;
  out->comps = std::move(comps);
  out->trailingSlash = trailing && !out->comps.empty();
  return true;
}

std::string Format(const ParsedPath& p) {
  std::string s;
  s += char('A' + p.drive);
  s += ":\\";
  for (std::size_t i = 0; i < p.comps.size(); ++i) {
    if (i) s += '\\';
    s += p.comps[i];
  }
  if (p.trailingSlash) s += '\\';
  return s;
}

// The host entry of `dir` that the DOS component names, "" when none: a
// unique case-insensitive match, or the entry whose 8.3 name it is.
std::string MatchComponent(const std::string& dir, const std::string& comp, bool* isDir = nullptr) {
  if (isDir) *isDir = false;
  const ListingCache* l = ListingOf(dir);
  if (!l) {
    // A folder that may be passed through but not read: only the name as
    // written can be found.
    struct stat st;
    if (lstat(JoinHost(dir, comp).c_str(), &st) != 0) return {};
    if (isDir) *isDir = HostIsDir(JoinHost(dir, comp));
    return comp;
  }
  const std::vector<std::string>& names = l->names;
  auto found = [&](std::size_t i) {
    // The directory's own word on the entry's type saves asking the host.
    if (isDir)
      *isDir = l->types[i] == DT_DIR ||
               ((l->types[i] == DT_UNKNOWN || l->types[i] == DT_LNK) && HostIsDir(JoinHost(dir, names[i])));
    return names[i];
  };
  // The listing is sorted by the names in upper case first, so the names
  // equal to the component but for case stand together: found by halving,
  // not by comparing every name of a big folder.
  auto upperLess = [](const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char x = (unsigned char)Upper(a[i]), y = (unsigned char)Upper(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  };
  auto range = std::equal_range(names.begin(), names.end(), comp, upperLess);
  std::size_t only = range.first == range.second ? names.size() : std::size_t(range.first - names.begin());
  const int matches = int(range.second - range.first);
  for (auto it = range.first; it != range.second; ++it)
    if (*it == comp) return found(std::size_t(it - names.begin()));
  // A name that equals a generated alias fits 8.3 itself, so a single
  // case-insensitive match can never be another entry's alias.
  if (matches == 1) return found(only);
  // Any other entry's short name equal to the component is an alias made
  // for it, and every alias holds a '~'.
  if (matches == 0 && comp.find('~') == std::string::npos) return std::string();
  const std::vector<std::string>& shorts = ShortNamesFor(dir, names);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (shorts[i] == comp) return found(i);
  // Names equal but for case: the first in listing order.
  return only < names.size() ? found(only) : std::string();
}

// stat() of a host path; in a short run the answer of an earlier look holds
// while the run has changed nothing.
bool StatOf(const std::string& path, struct stat* st) {
  DosState& dos = Dos();
  if (!dos.shortRun) return stat(path.c_str(), st) == 0;
  auto it = dos.seenFiles.find(path);
  if (it == dos.seenFiles.end() || it->second.count != dos.changes) {
    if (dos.seenFiles.size() > 64) dos.seenFiles.clear();
    SeenFile& f = dos.seenFiles[path];
    f.count = dos.changes;
    f.exists = stat(path.c_str(), &f.st) == 0;
    it = dos.seenFiles.find(path);
  }
  if (!it->second.exists) return false;
  *st = it->second.st;
  return true;
}

// What a short run's listing of `dir` says of its entry `name`: -1 nothing
// (no such listing, or not a short run), 0 no such entry, 1 an entry, 2 a
// folder (a link asked about).
int SeenEntry(const std::string& dir, const std::string& name) {
  if (!Dos().shortRun) return -1;
  const ListingCache* l = ListingOf(dir);
  if (!l) return -1;
  auto at = std::lower_bound(l->names.begin(), l->names.end(), name, HostNameLess);
  if (at == l->names.end() || *at != name) return 0;
  const unsigned char type = l->types[std::size_t(at - l->names.begin())];
  if (type == DT_DIR) return 2;
  if (type == DT_UNKNOWN || type == DT_LNK) return HostIsDir(JoinHost(dir, name)) ? 2 : 1;
  return 1;
}

std::string ShortNameOf(const std::string& dir, const std::string& hostName) {
  const ListingCache* l = ListingOf(dir);
  if (!l) return UpperStr(hostName);
  // A name that fits 8.3 is its own short name unless a name equal to it
  // but for case comes before it in listing order; those stand together in
  // the sorted listing, so the names of the whole folder need not be made.
  if (Fits83(hostName)) {
    auto upperLess = [](const std::string& a, const std::string& b) {
      std::size_t n = std::min(a.size(), b.size());
      for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)Upper(a[i]), y = (unsigned char)Upper(b[i]);
        if (x != y) return x < y;
      }
      return a.size() < b.size();
    };
    auto first = std::lower_bound(l->names.begin(), l->names.end(), hostName, upperLess);
    if (first != l->names.end() && *first == hostName) return UpperStr(hostName);
  }
  const std::vector<std::string>& names = l->names;
  const std::vector<std::string>& shorts = ShortNamesFor(dir, names);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == hostName) return shorts[i];
  return UpperStr(hostName);
}

// Host path of a parsed path; hostNames receives the host name of each component.
bool ResolveFrom(const ParsedPath& p, Resolve how, std::string* host, std::vector<std::string>* hostNames,
                 bool useKept);

bool ResolveParsed(const ParsedPath& p, Resolve how, std::string* host, std::vector<std::string>* hostNames) {
  std::size_t had = hostNames ? hostNames->size() : 0;
  if (ResolveFrom(p, how, host, hostNames, true)) return true;
  // A kept directory that has gone away or changed: match every component
  // again before giving up.
  if (hostNames) hostNames->resize(had);
  return ResolveFrom(p, how, host, hostNames, false);
}

bool ResolveFrom(const ParsedPath& p, Resolve how, std::string* host, std::vector<std::string>* hostNames,
                 bool useKept) {
  const std::string& driveDir = Dos().drives[p.drive].hostDir;
  std::string cur = driveDir;
  std::size_t start = 0;
  // The directory part of the path, resolved before: matching the last
  // component in it checks that it is still a directory, and replaces
  // matching every component again.
  std::string dirKey;
  if (p.comps.size() >= 2) {
    dirKey.push_back(char('A' + p.drive));
    for (std::size_t i = 0; i + 1 < p.comps.size(); ++i) dirKey += '\\' + p.comps[i];
    auto& kept = Dos().resolvedDirs;
    auto it = kept.find(dirKey);
    if (it != kept.end() && !useKept) {
      kept.erase(it);
    } else if (it != kept.end() && it->second.driveDir == driveDir) {
      cur = it->second.host;
      if (hostNames) hostNames->insert(hostNames->end(), it->second.names.begin(), it->second.names.end());
      start = p.comps.size() - 1;
    }
  }
  if (start == 0 && !IsDir(cur)) return false;
  std::vector<std::string> prefixNames;
  for (std::size_t i = start; i < p.comps.size(); ++i) {
    const std::string& c = p.comps[i];
    bool last = i + 1 == p.comps.size();
    if (HasWildcard(c)) return false;
    bool isDir = false;
    std::string name = MatchComponent(cur, c, &isDir);
    if (name.empty()) {
      if (!(last && how == Resolve::ForCreate)) return false;
      // A new name in a kept directory: that it is still one was not seen.
      if (start > 0 && !IsDir(cur)) return false;
      cur = JoinHost(cur, c);
      if (hostNames) hostNames->push_back(c);
      break;
    }
    cur = JoinHost(cur, name);
    if (hostNames) hostNames->push_back(name);
    if (!last && !isDir) return false;
    if (!last && start == 0) {
      prefixNames.push_back(name);
      if (i + 2 == p.comps.size() && !dirKey.empty()) {
        auto& kept = Dos().resolvedDirs;
        if (kept.size() > 256) kept.clear();
        kept[dirKey] = ResolvedDir{driveDir, cur, prefixNames};
      }
    }
  }
  *host = cur;
  return true;
}

}  // namespace

// ---- drive map and current directory -------------------------------------

void Reset() { Dos().Reset(); }

bool SetRoot(const std::string& hostRoot) {
  if (hostRoot.empty()) return false;
  std::string root = HostCanonical(hostRoot);
  const std::string rootC = JoinHost(root, "C");
  // Make every missing folder up to and including root/C; a C folder of its
  // own (no link) in the canonical root is canonical itself.
  struct stat cst;
  const bool cThere = lstat(rootC.c_str(), &cst) == 0 && S_ISDIR(cst.st_mode);
  if (!cThere) {
    std::vector<std::string> comps = HostComponents(root);
    comps.push_back("C");
    for (std::size_t n = 1; n <= comps.size(); ++n) {
      std::string p = HostJoinAll(comps, n);
      if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return false;
      if (!HostIsDir(p)) return false;
    }
  }
  Dos().root = root;
  if (cThere) {
    Dos().drives['C' - 'A'].hostDir = rootC;
    Dos().drives['C' - 'A'].curDir.clear();
  } else {
    MapDrive('C', rootC);
  }
  MapDrive('Z', "/");
  Dos().current = 'C';
  return true;
}

const std::string& Root() { return Dos().root; }

bool MapDrive(char drive, const std::string& hostDir) {
  int i = DriveIndex(drive);
  if (i < 0 || hostDir.empty()) return false;
  Dos().drives[i].hostDir = HostCanonical(hostDir);
  Dos().drives[i].curDir.clear();
  return true;
}

void UnmapDrive(char drive) {
  int i = DriveIndex(drive);
  if (i >= 0) Dos().drives[i] = DriveState{};
}

std::string DriveHostDir(char drive) {
  int i = DriveIndex(drive);
  return i < 0 ? std::string() : Dos().drives[i].hostDir;
}

std::vector<char> MappedDrives() {
  std::vector<char> out;
  for (int i = 0; i < 26; ++i)
    if (!Dos().drives[i].hostDir.empty()) out.push_back(char('A' + i));
  return out;
}

char CurrentDrive() { return Dos().current; }

bool SetCurrentDrive(char drive) {
  int i = DriveIndex(drive);
  if (i < 0 || Dos().drives[i].hostDir.empty()) return false;
  Dos().current = char('A' + i);
  return true;
}

std::string CurrentDirectory(char drive) {
  int i = DriveIndex(drive ? drive : Dos().current);
  if (i < 0) return {};
  ParsedPath p;
  p.drive = i;
  p.comps = Dos().drives[i].curDir;
  return Format(p);
}

bool ChangeDirectory(const std::string& dosPath) {
  ParsedPath p;
  if (!Parse(dosPath, &p)) return false;
  std::string host;
  std::vector<std::string> names;
  if (!ResolveParsed(p, Resolve::Existing, &host, &names) || !IsDir(host)) return false;
  // Kept under the 8.3 names, as DOS reports a current directory.
  std::vector<std::string> shorts;
  std::string dir = Dos().drives[p.drive].hostDir;
  for (const std::string& n : names) {
    shorts.push_back(ShortNameOf(dir, n));
    dir = JoinHost(dir, n);
  }
  Dos().drives[p.drive].curDir = std::move(shorts);
  return true;
}

// ---- paths ----------------------------------------------------------------

bool FullPath(const std::string& dosPath, std::string* full) {
  ParsedPath p;
  if (!Parse(dosPath, &p)) return false;
  *full = Format(p);
  return true;
}

bool ToHost(const std::string& dosPath, std::string* hostPath, Resolve how) {
  ParsedPath p;
  if (!Parse(dosPath, &p)) return false;
  std::string host;
  if (!ResolveParsed(p, how, &host, nullptr)) return false;
  // "C:\FILE.TXT\" names a directory that is not there.
  if (p.trailingSlash && !IsDir(host) && HostExists(host)) return false;
  *hostPath = host;
  return true;
}

bool ShortPath(const std::string& dosPath, std::string* shortPath) {
  ParsedPath p;
  if (!Parse(dosPath, &p)) return false;
  std::string dir = Dos().drives[p.drive].hostDir;
  bool exists = HostIsDir(dir);
  for (std::string& c : p.comps) {
    if (!exists || HasWildcard(c)) break;
    std::string name = MatchComponent(dir, c);
    if (name.empty()) break;
    c = ShortNameOf(dir, name);
    dir = JoinHost(dir, name);
    exists = HostIsDir(dir);
  }
  *shortPath = Format(p);
  return true;
}

bool FromHost(const std::string& hostPath, std::string* dosPath) {
  if (hostPath.empty()) return false;
  std::string canon = HostCanonical(hostPath);
  bool trailing = hostPath.back() == '/';
  std::vector<std::string> comps = HostComponents(canon);
  int best = -1;
  std::size_t bestLen = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& d = Dos().drives[i].hostDir;
    if (d.empty()) continue;
    std::vector<std::string> dc = HostComponents(d);
    if (dc.size() > comps.size()) continue;
    if (!std::equal(dc.begin(), dc.end(), comps.begin())) continue;
    if (best < 0 || dc.size() > bestLen) {
      best = i;
      bestLen = dc.size();
    }
  }
  if (best < 0) return false;
  ParsedPath p;
  p.drive = best;
  std::string dir = Dos().drives[best].hostDir;
  bool exists = IsDir(dir);
  for (std::size_t i = bestLen; i < comps.size(); ++i) {
    const std::string& c = comps[i];
    std::string child = JoinHost(dir, c);
    std::string dosName;
    struct stat st;
    const int seen = exists ? SeenEntry(dir, c) : 0;
    if (seen > 0 || (seen < 0 && lstat(child.c_str(), &st) == 0)) {
      dosName = ShortNameOf(dir, c);
    } else {
      exists = false;
      for (unsigned char ch : c)
        if (ForbiddenInPath(ch) || ch == '\\' || ch == '*' || ch == '?') return false;
      dosName = UpperStr(c);
      while (!dosName.empty() && dosName.back() == '.') dosName.pop_back();
      if (dosName.empty()) return false;
    }
    p.comps.push_back(dosName);
    dir = child;
    if (exists) exists = seen == 2 || (seen < 0 && HostIsDir(dir)) || i + 1 == comps.size();
  }
  p.trailingSlash = trailing && !p.comps.empty();
  *dosPath = Format(p);
  return true;
}

bool ExactHostFile(const std::string& dosPath, std::string* hostPath, struct stat* st) {
  ParsedPath p;
  if (!Parse(dosPath, &p) || p.comps.empty() || p.trailingSlash) return false;
  std::string exact = Dos().drives[p.drive].hostDir;
  if (exact.empty()) return false;
  for (const std::string& c : p.comps) {
    if (HasWildcard(c)) return false;
    exact = JoinHost(exact, c);
  }
  // Seen before in a short run and nothing changed since: the same answer.
  if (!StatOf(exact, st) || !S_ISREG(st->st_mode)) return false;
  *hostPath = std::move(exact);
  return true;
}

bool MakeDirectory(const std::string& dosPath) {
  std::string host;
  if (!ToHost(dosPath, &host, Resolve::ForCreate)) return false;
  FolderChange change(host);
  if (mkdir(host.c_str(), 0777) != 0) return false;
  change.Added(host, true);
  change.Done();
  return true;
}

namespace {
// What a short run's listing of the host path's folder says of it (as
// SeenEntry); -1 when there is none to ask.
int SeenPath(const std::string& host) {
  const std::size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash + 1 == host.size()) return -1;
  return SeenEntry(slash == 0 ? std::string("/") : host.substr(0, slash), host.substr(slash + 1));
}
}  // namespace

bool Exists(const std::string& dosPath) {
  std::string host;
  if (!ToHost(dosPath, &host, Resolve::Existing)) return false;
  const int seen = SeenPath(host);
  return seen >= 0 ? seen > 0 : HostExists(host);
}

bool IsDirectory(const std::string& dosPath) {
  std::string host;
  if (!ToHost(dosPath, &host, Resolve::Existing)) return false;
  const int seen = SeenPath(host);
  return seen >= 0 ? seen == 2 : HostIsDir(host);
}

// ---- copies kept of host files and folders --------------------------------

struct timespec ReadingStarts() {
  // The coarse clock is the one the kernel stamps changes with: a change
  // made after this moment is stamped no earlier than it.
  struct timespec t;
  clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

bool Settled(const struct stat& st, const struct timespec& readStart) {
  auto before = [&](const struct timespec& stamp) {
    if (stamp.tv_nsec == 0) return readStart.tv_sec > stamp.tv_sec + 1;
    return stamp.tv_sec < readStart.tv_sec ||
           (stamp.tv_sec == readStart.tv_sec && stamp.tv_nsec < readStart.tv_nsec);
  };
  return before(st.st_mtim) && before(st.st_ctim);
}

// ---- this process's own changes to folders --------------------------------

namespace {
std::string FolderOf(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}
std::string EntryOf(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}
}  // namespace

FolderChange::FolderChange(const std::string& hostPath) : dir_(FolderOf(hostPath)) {
  ++Dos().changes;
  // The folder will bear other times: its stored listing would never be used.
  Dos().stored.erase(dir_);
  auto& listings = Dos().listings;
  auto it = listings.find(dir_);
  if (it == listings.end()) return;
  if (Dos().shortRun) {
    current_ = true;
    return;
  }
  struct stat st;
  current_ = stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && KeptListingHolds(it->second, st);
  if (!current_) listings.erase(it);
}

void FolderChange::Added(const std::string& hostPath, bool isDir) {
  if (FolderOf(hostPath) != dir_) current_ = false;
  edits_.emplace_back(EntryOf(hostPath), isDir ? 2 : 1);
}

void FolderChange::Removed(const std::string& hostPath) {
  if (FolderOf(hostPath) != dir_) current_ = false;
  edits_.emplace_back(EntryOf(hostPath), -1);
}

void FolderChange::Done() { done_ = true; }

FolderChange::~FolderChange() {
  auto& listings = Dos().listings;
  auto it = listings.find(dir_);
  if (it == listings.end()) return;
  ++Dos().changes;
  struct stat st = {};
  ListingCache& l = it->second;
  // A short run knows the folder from its own listing and changes: it need
  // not look at it again.
  const bool shortRun = Dos().shortRun;
  if (!current_ || !done_ ||
      (!shortRun &&
       (stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || l.dev != st.st_dev || l.ino != st.st_ino))) {
    listings.erase(it);
    return;
  }
  for (const auto& e : edits_) {
    auto at = std::lower_bound(l.names.begin(), l.names.end(), e.first, HostNameLess);
    const bool there = at != l.names.end() && *at == e.first;
    const std::size_t i = std::size_t(at - l.names.begin());
    if (e.second < 0 && there) {
      l.names.erase(at);
      l.types.erase(l.types.begin() + std::ptrdiff_t(i));
    } else if (e.second > 0 && !there) {
      l.names.insert(at, e.first);
      l.types.insert(l.types.begin() + std::ptrdiff_t(i), e.second == 2 ? DT_DIR : DT_REG);
    }
  }
  if (!shortRun) {
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
  }
  l.provisional = true;
}

void ForgetOwnChanges() {
  DosState& dos = Dos();
  ++dos.changes;
  ++dos.forgets;
  // A folder read by this run may have changed since: it is not stored.
  for (auto it = dos.stored.begin(); it != dos.stored.end();)
    it = it->second.learned ? dos.stored.erase(it) : std::next(it);
  auto& listings = dos.listings;
  if (dos.shortRun) {
    // Nothing seen can be trusted to hold past a change the layer did not see.
    listings.clear();
    dos.resolvedDirs.clear();
    dos.seenFiles.clear();
    return;
  }
  for (auto it = listings.begin(); it != listings.end();)
    it = it->second.provisional ? listings.erase(it) : std::next(it);
}

void SetShortRun(bool on) {
  DosState& dos = Dos();
  if (dos.shortRun && !on) {
    // What was kept on the run's word alone is looked at again.
    dos.listings.clear();
    dos.resolvedDirs.clear();
  }
  dos.seenFiles.clear();
  ++dos.forgets;
  dos.shortRun = on;
}

bool ShortRun() { return Dos().shortRun; }

void FilesChanged() { ++Dos().changes; }

std::uint64_t ChangeCount() { return Dos().changes; }

std::uint64_t ForgetCount() { return Dos().forgets; }

void KeepListing(const std::string& hostDir, const struct stat& st, const struct timespec& readStart,
                 std::vector<std::pair<std::string, unsigned char>> entries) {
  if (!S_ISDIR(st.st_mode)) return;
  Keep(hostDir, st, readStart, std::move(entries));
}

bool KeptListing(const std::string& hostDir, std::vector<std::pair<std::string, unsigned char>>* entries) {
  if (!Dos().shortRun) return false;
  auto it = Dos().listings.find(hostDir);
  if (it == Dos().listings.end()) return false;
  entries->clear();
  for (std::size_t i = 0; i < it->second.names.size(); ++i)
    entries->emplace_back(it->second.names[i], it->second.types[i]);
  return true;
}

// ---- listings kept between runs ------------------------------------------

namespace {

// The file: a header line, then a record a folder: "DEV INO MSEC MNSEC CSEC
// CNSEC COUNT BYTES PATH" ended by a NUL, then the BYTES of its COUNT
// entries, each its type byte and its name ended by a NUL, in listing
// order. Names hold neither NUL nor '/', so the records need no quoting.
constexpr char kStoreHeader[] = "kernola listings 1\n";
constexpr std::size_t kStoreMaxFolders = 64;
constexpr std::size_t kStoreMaxNames = 1 << 16;
constexpr long long kStoreMaxBytes = 16ll << 20;

bool NumberAt(const char*& p, const char* end, std::uint64_t* v) {
  const char* q = p;
  std::uint64_t n = 0;
  for (; q < end && *q >= '0' && *q <= '9'; ++q) {
    if (n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + std::uint64_t(*q - '0');
  }
  if (q == p || q >= end || *q != ' ') return false;
  p = q + 1;
  *v = n;
  return true;
}

// The records of the file's bytes, their names left as they are; false
// when the bytes are not such a file.
bool ParseStore(const std::string& data, std::map<std::string, StoredListing>* out) {
  const std::size_t headerLength = sizeof kStoreHeader - 1;
  if (data.compare(0, headerLength, kStoreHeader) != 0) return false;
  const char* p = data.data() + headerLength;
  const char* const end = data.data() + data.size();
  std::size_t names = 0;
  while (p < end) {
    std::uint64_t f[8];
    for (std::uint64_t& v : f)
      if (!NumberAt(p, end, &v)) return false;
    if (f[3] >= 1000000000u || f[5] >= 1000000000u || f[6] > kStoreMaxNames - names) return false;
    const char* nul = static_cast<const char*>(std::memchr(p, 0, std::size_t(end - p)));
    if (!nul || nul == p || *p != '/' || f[7] > std::uint64_t(end - nul - 1)) return false;
    std::string path(p, std::size_t(nul - p));
    p = nul + 1;
    StoredListing& l = (*out)[path];
    if (l.lastUse != 0 || out->size() > kStoreMaxFolders) return false;  // twice, or too many
    l.dev = dev_t(f[0]);
    l.ino = ino_t(f[1]);
    l.mtime = {time_t(f[2]), long(f[3])};
    l.ctime = {time_t(f[4]), long(f[5])};
    l.count = std::size_t(f[6]);
    l.bytes = std::string_view(p, std::size_t(f[7]));
    p += f[7];
    names += l.count;
    // The file lists the most lately used first.
    l.lastUse = kStoreMaxFolders + 1 - out->size();
  }
  return true;
}

void PutNumbers(std::string* out, std::initializer_list<std::uint64_t> numbers) {
  for (std::uint64_t n : numbers) {
    *out += std::to_string(n);
    *out += ' ';
  }
}

bool WriteWhole(int fd, const std::string& data) {
  std::size_t put = 0;
  while (put < data.size()) {
    const ssize_t n = write(fd, data.data() + put, data.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += std::size_t(n);
  }
  return true;
}

std::string FolderOfFile(const std::string& hostFile) {
  const std::size_t slash = hostFile.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : hostFile.substr(0, slash);
}

}  // namespace

bool LoadListings(const std::string& hostFile) {
  DosState& dos = Dos();
  dos.stored.clear();
  dos.storeData.clear();
  dos.storing = true;
  dos.storeClock = kStoreMaxFolders + 1;
  const int fd = open(hostFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  std::string data;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kStoreMaxBytes;
  if (ok) {
    data.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::size_t(n);
    }
    ok = got == data.size();
  }
  close(fd);
  dos.storeData = std::move(data);
  if (ok && ParseStore(dos.storeData, &dos.stored)) return true;
  dos.stored.clear();
  return false;
}

bool SaveListings(const std::string& hostFile) {
  DosState& dos = Dos();
  if (!dos.storing) return false;
  // The file's own folder changes with every writing of it, under whatever
  // name it was reached.
  const std::string own = FolderOfFile(hostFile);
  struct stat ownSt = {};
  const bool ownKnown = stat(own.c_str(), &ownSt) == 0;
  auto isOwn = [&](const StoredListing& l) {
    return ownKnown && l.dev == ownSt.st_dev && l.ino == ownSt.st_ino;
  };
  bool news = false;
  for (const auto& [path, l] : dos.stored) news = news || (l.learned && l.news && !isOwn(l));
  if (!news) return true;
  std::vector<const std::pair<const std::string, StoredListing>*> order;
  for (const auto& e : dos.stored)
    if (!isOwn(e.second)) order.push_back(&e);
  std::sort(order.begin(), order.end(),
            [](const auto* a, const auto* b) { return a->second.lastUse > b->second.lastUse; });
  std::string data = kStoreHeader;
  std::size_t folders = 0, names = 0;
  std::string bytes;
  for (const auto* e : order) {
    const StoredListing& l = e->second;
    const std::size_t count = l.own ? l.names.size() : l.count;
    if (folders == kStoreMaxFolders) break;
    if (count > kStoreMaxNames - names) continue;
    ++folders;
    names += count;
    std::string_view of = l.bytes;
    if (l.own) {
      bytes.clear();
      for (std::size_t i = 0; i < l.names.size(); ++i) {
        bytes += char(l.types[i]);
        bytes += l.names[i];
        bytes += '\0';
      }
      of = bytes;
    }
    PutNumbers(&data, {std::uint64_t(l.dev), std::uint64_t(l.ino), std::uint64_t(l.mtime.tv_sec),
                       std::uint64_t(l.mtime.tv_nsec), std::uint64_t(l.ctime.tv_sec),
                       std::uint64_t(l.ctime.tv_nsec), count, of.size()});
    data += e->first;
    data += '\0';
    data += of;
  }
  // Written beside the old file and put in its place: a killed run leaves
  // the old one or the new one, and the leftover carries the name the
  // environment's sweep removes.
  std::string temp = (own == "." ? std::string() : own + (own == "/" ? "" : "/")) + ".kernola-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = WriteWhole(fd, data);
  if (close(fd) != 0 || !written || rename(temp.c_str(), hostFile.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  for (auto& [path, l] : dos.stored) l.learned = l.news = false;
  return true;
}

// ---- directory search ----------------------------------------------------

namespace {

// The 11 characters of a name in a directory entry: name padded to 8,
// extension to 3. In a pattern '*' fills the rest of its part with '?', and
// what follows it in that part is ignored, as findfirst does.
void FcbInto(const std::string& s, char out[11]) {
  std::memset(out, ' ', 11);
  if (s == "." || s == "..") {
    std::memcpy(out, s.data(), s.size());
    return;
  }
  std::size_t dot = s.rfind('.');
  const std::size_t stemLen = dot == std::string::npos ? s.size() : dot;
  auto fill = [&](std::size_t from, std::size_t len, std::size_t at, std::size_t room) {
    for (std::size_t i = 0; i < len && i < room; ++i) {
      if (s[from + i] == '*') {
        for (std::size_t k = i; k < room; ++k) out[at + k] = '?';
        return;
      }
      out[at + i] = Upper(s[from + i]);
    }
  };
  fill(0, stemLen, 0, 8);
  if (dot != std::string::npos) fill(dot + 1, s.size() - dot - 1, 8, 3);
}

bool FcbMatches(const char pattern[11], const char name[11]) {
  for (std::size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

std::string CleanAliasPart(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == ' ' || c == '.') continue;
    out += Valid83Char(c) ? Upper(char(c)) : '_';
  }
  return out;
}

}  // namespace

bool MatchPattern(const std::string& pattern, const std::string& name83) {
  if (pattern.empty() || name83.empty()) return false;
  char p[11], n[11];
  FcbInto(pattern, p);
  FcbInto(name83, n);
  return FcbMatches(p, n);
}

std::vector<std::string> ShortNames(const std::vector<std::string>& hostNames) {
  std::vector<std::size_t> order(hostNames.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A folder's listing comes sorted already.
  if (!std::is_sorted(hostNames.begin(), hostNames.end(), HostNameLess))
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return HostNameLess(hostNames[a], hostNames[b]); });
  std::vector<std::string> out(hostNames.size());
  std::vector<std::size_t> needAlias;
  // Names that fit keep themselves (the first of names equal but for case).
  // In listing order names equal but for case stand together, and either
  // all of them fit or none: the first is the one before which the last
  // fitting name differs.
  const std::string* lastFit = nullptr;
  for (std::size_t i : order) {
    const std::string& n = hostNames[i];
    if (!Fits83(n)) {
      needAlias.push_back(i);
      continue;
    }
    std::string up = UpperStr(n);
    if (lastFit && *lastFit == up) {
      needAlias.push_back(i);
      continue;
    }
    out[i] = std::move(up);
    lastFit = &out[i];
  }
  // The names taken, for the aliases to keep clear of.
  std::unordered_set<std::string> taken;
  if (!needAlias.empty()) {
    taken.reserve(hostNames.size() * 2);
    for (const std::string& o : out)
      if (!o.empty()) taken.insert(o);
  }
  std::unordered_map<std::string, unsigned> nextNumber;
  for (std::size_t i : needAlias) {
    std::string n = hostNames[i];
    std::size_t lead = n.find_first_not_of('.');
    n = lead == std::string::npos ? std::string() : n.substr(lead);
    std::size_t dot = n.rfind('.');
    std::string stem = CleanAliasPart(n.substr(0, dot));
    std::string ext = dot == std::string::npos ? std::string() : CleanAliasPart(n.substr(dot + 1));
    if (ext.size() > 3) ext.resize(3);
    if (stem.empty()) stem = "_";
    std::string key = stem.substr(0, 6) + "." + ext;
    unsigned& num = nextNumber[key];
    for (;;) {
      ++num;
      std::string digits = std::to_string(num);
      std::size_t keep = digits.size() >= 7 ? 0 : 7 - digits.size();
      std::string alias = stem.substr(0, keep) + "~" + digits;
      if (!ext.empty()) alias += "." + ext;
      if (taken.insert(alias).second) {
        out[i] = alias;
        break;
      }
    }
  }
  return out;
}

bool DirSearch::First(const std::string& pattern, unsigned attrib, FindData* out) {
  entries_.clear();
  next_ = 0;
  dir_.clear();
  attrib_ = attrib;
  ParsedPath p;
  if (!Parse(pattern, &p) || p.comps.empty() || p.trailingSlash) return false;
  std::string want = p.comps.back();
  p.comps.pop_back();
  std::string dir;
  if (!ResolveParsed(p, Resolve::Existing, &dir, nullptr) || !IsDir(dir)) return false;
  const ListingCache* l = ListingOf(dir);
  if (!l) return false;
  // The listing stays as it is until the next listing is asked for.
  const std::vector<std::string>& names = l->names;
  const std::vector<unsigned char>& types = l->types;
  const std::vector<std::string>& shorts = ShortNamesFor(dir, names);
  dir_ = dir;
  bool wild = HasWildcard(want);
  if (!p.comps.empty() && (attrib & ATTR_DIRECTORY)) {
    for (const char* dots : {".", ".."})
      if (MatchPattern(want, dots))
        entries_.push_back(Candidate{FindData{dots, dots, ATTR_DIRECTORY, 0}, true, DT_DIR});
  }
  // The pattern in its 11 characters once, not again for every entry.
  char wantFcb[11], nameFcb[11];
  FcbInto(want, wantFcb);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A short name's first character is the first of its 11 (no stem is
    // empty): most names of a folder differ from the pattern there.
    bool match = !shorts[i].empty() && (wantFcb[0] == '?' || shorts[i][0] == wantFcb[0]);
    if (match) {
      FcbInto(shorts[i], nameFcb);
      match = FcbMatches(wantFcb, nameFcb);
    }
    if (!match && (wild || !EqualNoCase(want, names[i]))) continue;
    // A folder not asked for is passed over on the directory's word alone,
    // and so is a file in a search for folders.
    if (types[i] == DT_DIR && !(attrib & ATTR_DIRECTORY)) continue;
    if (types[i] == DT_REG && (attrib & FIND_DIRECTORIES_ONLY)) continue;
    Candidate c;
    c.found.name = shorts[i];
    c.found.hostName = names[i];
    c.type = types[i];
    entries_.push_back(std::move(c));
  }
  return Next(out);
}

bool DirSearch::Next(FindData* out) {
  auto wanted = [&](std::uint8_t a) {
    const std::uint8_t special = ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM;
    return (a & special & ~attrib_) == 0;
  };
  while (next_ < entries_.size()) {
    Candidate& c = entries_[next_++];
    if (!c.looked) {
      struct stat st;
      if (!StatOf(JoinHost(dir_, c.found.hostName), &st)) continue;
      std::uint8_t a = 0;
      if (S_ISDIR(st.st_mode))
        a = ATTR_DIRECTORY;
      else if (S_ISREG(st.st_mode))
        a = ATTR_ARCHIVE;
      else
        continue;  // devices, pipes and sockets are no files to a DOS program
      if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
      if (c.found.hostName[0] == '.') a |= ATTR_HIDDEN;
      if (!wanted(a)) continue;
      if ((attrib_ & FIND_DIRECTORIES_ONLY) && !(a & ATTR_DIRECTORY)) continue;
      c.found.attrib = a;
      c.found.size = S_ISDIR(st.st_mode)              ? 0
                     : st.st_size > (off_t)UINT32_MAX ? UINT32_MAX
                                                      : std::uint32_t(st.st_size);
      c.looked = true;
    }
    *out = c.found;
    return true;
  }
  return false;
}

}  // namespace plat::dosfs
