#include "platform/profile/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

namespace plat::profile {
namespace {

const char kWinIni[] = "WIN.INI";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}
bool Blank(char c) { return c == ' ' || c == '\t'; }
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Blank(s[b])) ++b;
  while (e > b && Blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The DOS path of a profile file: a bare name lives in the Windows directory.
std::string ProfilePath(const char* file) {
  std::string f = file && *file ? file : kWinIni;
  if (f.find_first_of("\\/:") == std::string::npos) return WindowsDirectory() + "\\" + f;
  return f;
}

// One line of a profile file, as far as the profile functions care.
struct Line {
  std::string text;  // without its line end
  enum Kind { Other, Section, Key } kind = Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed
  std::string eol;    // its own line end, kept as it was
};

Line Classify(std::string text) {
  Line l;
  l.text = std::move(text);
  std::size_t b = 0;
  while (b < l.text.size() && Blank(l.text[b])) ++b;
  if (b == l.text.size() || l.text[b] == ';') return l;
  if (l.text[b] == '[') {
    std::size_t close = l.text.find(']', b + 1);
    if (close != std::string::npos) {
      l.kind = Line::Section;
      l.name = Trim(l.text.substr(b + 1, close - b - 1));
    }
    return l;
  }
  std::size_t eq = l.text.find('=');
  if (eq == std::string::npos) return l;
  l.kind = Line::Key;
  l.name = Trim(l.text.substr(0, eq));
  l.value = Trim(l.text.substr(eq + 1));
  return l;
}

struct Profile {
  std::vector<Line> lines;
  std::string eol = "\r\n";  // for new lines: the file's own kind
};

// Only regular files are read: a folder or a pipe in the file's place reads
// as empty (and cannot block).
bool ReadHostFile(const std::string& host, std::string* bytes) {
  bytes->clear();
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buf, std::size_t(n));
  }
  ::close(fd);
  return ok;
}

Profile Parse(const std::string& bytes) {
  Profile p;
  if (bytes.find('\n') != std::string::npos && bytes.find("\r\n") == std::string::npos) p.eol = "\n";
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t j = bytes.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      p.lines.push_back(Classify(bytes.substr(i)));
      break;
    }
    Line l = Classify(bytes.substr(i, j - i));
    std::size_t next = j + 1;
    if (bytes[j] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    l.eol = bytes.substr(j, next - j);
    p.lines.push_back(std::move(l));
    i = next;
  }
  return p;
}

Line NewLine(const Profile& p, std::string text) {
  Line l = Classify(std::move(text));
  l.eol = p.eol;
  return l;
}

// A profile file as last read and parsed. Programs read one file key by key
// (the installed fonts one name at a time), and parsing the whole file for
// every key made that quadratic.
struct ParsedFile {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {}, ctime = {};
  struct timespec readStart = {};  // when the copy's reading began
  std::string bytes;
  Profile profile;
};

std::map<std::string, ParsedFile>& ParsedFiles() {
  static std::map<std::string, ParsedFile> files;
  return files;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file for reading only. A file whose identity, size and times are
// those of the copy kept, and that had not changed since before that copy
// was read, is not read again; any other is read, and parsed again only
// when its bytes differ from the copy's. The result stays valid until the
// next call.
const Profile& LoadForReading(const char* file) {
  static const Profile empty;
  std::string host;
  const std::string dosPath = ProfilePath(file);
  const struct timespec readStart = dosfs::ReadingStarts();
  struct stat st;
  if (!dosfs::ExactHostFile(dosPath, &host, &st) &&
      (!dosfs::ToHost(dosPath, &host) || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
    return empty;
  auto& files = ParsedFiles();
  auto it = files.find(host);
  if (it != files.end()) {
    const ParsedFile& f = it->second;
    // In a short run a copy this run read holds while the file looks the same.
    if ((dosfs::ShortRun() || dosfs::Settled(st, f.readStart)) && f.dev == st.st_dev && f.ino == st.st_ino &&
        f.size == st.st_size && SameTime(f.mtime, st.st_mtim) && SameTime(f.ctime, st.st_ctim))
      return f.profile;
  }
  std::string bytes;
  if (!ReadHostFile(host, &bytes)) return empty;
  if (it == files.end()) {
    if (files.size() > 16) files.clear();
    it = files.emplace(host, ParsedFile{}).first;
  }
  ParsedFile& f = it->second;
  if (f.bytes != bytes || f.profile.lines.empty()) {
    f.profile = Parse(bytes);
    f.bytes = std::move(bytes);
  }
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  f.readStart = readStart;
  return f.profile;
}

// [begin, end) of the first section of that name: its header and its lines.
bool FindSection(const Profile& p, const std::string& section, std::size_t* begin, std::size_t* end) {
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    if (p.lines[i].kind != Line::Section || !EqualNoCase(p.lines[i].name, Trim(section))) continue;
    std::size_t j = i + 1;
    while (j < p.lines.size() && p.lines[j].kind != Line::Section) ++j;
    *begin = i;
    *end = j;
    return true;
  }
  return false;
}

int FindKey(const Profile& p, std::size_t begin, std::size_t end, const std::string& key) {
  std::string k = Trim(key);
  for (std::size_t i = begin + 1; i < end; ++i)
    if (p.lines[i].kind == Line::Key && EqualNoCase(p.lines[i].name, k)) return int(i);
  return -1;
}

// True when the host file, looked at a moment ago (st), holds exactly these
// bytes. A file this run read and that still looks the same as then holds
// the bytes it was read with.
bool SameContents(const std::string& host, const struct stat& st, const std::string& bytes) {
  if (!S_ISREG(st.st_mode) || std::size_t(st.st_size) != bytes.size()) return false;
  const auto& files = ParsedFiles();
  if (auto it = files.find(host); it != files.end()) {
    const ParsedFile& f = it->second;
    if ((dosfs::ShortRun() || dosfs::Settled(st, f.readStart)) && f.dev == st.st_dev && f.ino == st.st_ino &&
        f.size == st.st_size && SameTime(f.mtime, st.st_mtim) && SameTime(f.ctime, st.st_ctim))
      return f.bytes == bytes;
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::string have(bytes.size(), '\0');
  std::size_t done = 0;
  while (done < have.size()) {
    ssize_t n = ::read(fd, have.data() + done, have.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  return done == have.size() && have == bytes;
}

// Writes the profile as a replacement of the old file, so a failure
// half-way never leaves a file with lines lost.
bool Store(const Profile& p, const char* file) {
  std::string dosPath = ProfilePath(file);
  std::string host;
  if (!dosfs::ToHost(dosPath, &host, dosfs::Resolve::ForCreate)) {
    // The Windows directory itself is always there on a real system.
    std::string full;
    if (!dosfs::FullPath(dosPath, &full)) return false;
    std::size_t cut = full.rfind('\\');
    std::string dir = full.substr(0, cut);
    if (!EqualNoCase(dir, WindowsDirectory()) || !dosfs::MakeDirectory(dir) ||
        !dosfs::ToHost(dosPath, &host, dosfs::Resolve::ForCreate))
      return false;
  }
  struct stat st;
  const bool there = stat(host.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode)) return false;
  std::string out;
  for (const Line& l : p.lines) out += l.text + l.eol;
  if (there && SameContents(host, st, out)) return true;  // nothing changes: nothing to write
  OFSTRUCT of;
  HFILE h = OpenReplacement(dosPath.c_str(), &of, false);
  if (h == HFILE_ERROR) return false;
  if (!out.empty() && FileWrite(h, out.data(), long(out.size())) != long(out.size())) {
    FileClose(h);  // the old file stays as it was
    return false;
  }
  return FileCommit(h);
}

bool HasLineBreak(const char* s) {
  for (; s && *s; ++s)
    if (*s == '\r' || *s == '\n') return true;
  return false;
}

int CopyOut(const std::string& s, std::string* out, int maxChars) {
  if (maxChars <= 0) {
    if (out) out->clear();
    return 0;
  }
  std::size_t n = std::min(s.size(), std::size_t(maxChars - 1));
  if (out) out->assign(s, 0, n);
  return int(n);
}

// A list of names, each followed by NUL. When it does not fit, it is cut so
// that the buffer ends in two NULs, as the platform does.
int CopyList(const std::vector<std::string>& names, std::string* out, int maxChars) {
  std::string list;
  for (const std::string& n : names) {
    list += n;
    list += '\0';
  }
  if (maxChars <= 0) {
    if (out) out->clear();
    return 0;
  }
  if (list.size() + 1 <= std::size_t(maxChars)) {
    if (out) *out = list;
    return int(list.size());
  }
  if (maxChars < 2) {
    if (out) out->clear();
    return 0;
  }
  std::string cut = list.substr(0, std::size_t(maxChars - 2));
  cut += '\0';
  if (out) *out = cut;
  return maxChars - 2;
}

unsigned ParseLeadingNumber(const std::string& v) {
  std::size_t i = 0;
  unsigned long long n = 0;
  bool any = false;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    n = n * 10 + unsigned(v[i] - '0');
    if (n > UINT_MAX) n = UINT_MAX;
    any = true;
    ++i;
  }
  return any ? unsigned(n) : 0;
}

}  // namespace

std::string WindowsDirectory() { return "C:\\WINDOWS"; }
std::string SystemDirectory() { return "C:\\WINDOWS\\SYSTEM"; }

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, std::string* out,
                            int maxChars, const char* file) {
  const Profile& p = LoadForReading(file);
  if (!section) {
    std::vector<std::string> names;
    for (const Line& l : p.lines)
      if (l.kind == Line::Section) names.push_back(l.name);
    return CopyList(names, out, maxChars);
  }
  std::size_t b, e;
  bool found = FindSection(p, section, &b, &e);
  if (!key) {
    std::vector<std::string> names;
    if (found)
      for (std::size_t i = b + 1; i < e; ++i)
        if (p.lines[i].kind == Line::Key) names.push_back(p.lines[i].name);
    return CopyList(names, out, maxChars);
  }
  int k = found ? FindKey(p, b, e, key) : -1;
  if (k < 0) return CopyOut(defaultValue ? defaultValue : "", out, maxChars);
  return CopyOut(p.lines[std::size_t(k)].value, out, maxChars);
}

std::vector<std::pair<std::string, std::string>> GetPrivateProfileSectionKeys(const char* section,
                                                                              const char* file) {
  std::vector<std::pair<std::string, std::string>> keys;
  const Profile& p = LoadForReading(file);
  std::size_t b, e;
  if (!section || !FindSection(p, section, &b, &e)) return keys;
  for (std::size_t i = b + 1; i < e; ++i)
    if (p.lines[i].kind == Line::Key) keys.emplace_back(p.lines[i].name, p.lines[i].value);
  return keys;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section) return false;
  // A line break, a '=' in a key or a ']' in a section name would make the
  // file say something else than was written.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (std::string(section).find(']') != std::string::npos) return false;
  if (key && (std::string(key).find('=') != std::string::npos || Trim(key).empty() || Trim(key)[0] == '[' ||
              Trim(key)[0] == ';'))
    return false;

  // The copy read last, while the file looks the same; a missing or
  // unreadable file reads as empty.
  Profile p = LoadForReading(file);
  std::size_t b, e;
  bool found = FindSection(p, section, &b, &e);
  if (!key) {
    if (!found) return true;
    p.lines.erase(p.lines.begin() + long(b), p.lines.begin() + long(e));
    return Store(p, file);
  }
  int k = found ? FindKey(p, b, e, key) : -1;
  if (!value) {
    if (k < 0) return true;
    p.lines.erase(p.lines.begin() + k);
    return Store(p, file);
  }
  // The last line may have had no line end; what follows it needs one.
  if (!p.lines.empty() && p.lines.back().eol.empty()) p.lines.back().eol = p.eol;
  Line line = NewLine(p, Trim(key) + "=" + value);
  if (k >= 0) {
    line.eol = p.lines[std::size_t(k)].eol.empty() ? p.eol : p.lines[std::size_t(k)].eol;
    p.lines[std::size_t(k)] = line;
  } else if (found) {
    // After the section's last line that is not blank.
    std::size_t at = e;
    while (at > b + 1 && Trim(p.lines[at - 1].text).empty()) --at;
    p.lines.insert(p.lines.begin() + long(at), line);
  } else {
    if (!p.lines.empty() && !Trim(p.lines.back().text).empty()) p.lines.push_back(NewLine(p, ""));
    p.lines.push_back(NewLine(p, "[" + Trim(section) + "]"));
    p.lines.push_back(line);
  }
  return Store(p, file);
}

unsigned GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
  if (!section || !key) return unsigned(defaultValue);
  const Profile& p = LoadForReading(file);
  std::size_t b, e;
  if (!FindSection(p, section, &b, &e)) return unsigned(defaultValue);
  int k = FindKey(p, b, e, key);
  if (k < 0) return unsigned(defaultValue);
  return ParseLeadingNumber(p.lines[std::size_t(k)].value);
}

int GetProfileString(const char* section, const char* key, const char* defaultValue, std::string* out,
                     int maxChars) {
  return GetPrivateProfileString(section, key, defaultValue, out, maxChars, kWinIni);
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, kWinIni);
}

unsigned GetProfileInt(const char* section, const char* key, int defaultValue) {
  return GetPrivateProfileInt(section, key, defaultValue, kWinIni);
}

}  // namespace plat::profile
