#include "converter/cli/terminal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"

namespace cli {
namespace {

bool gUtf8 = false;

// One message of the string table and how a terminal says it: "{1}" and
// "{2}" stand for what the message's %s, %c or %d fields held.
struct PlainMessage {
  int id;
  const char* plain;
};

const PlainMessage kPlain[] = {
    {3, "cannot open the QGL file"},
    // The command line names every missing companion file itself, with the
    // font it belongs to, once the conversion is over.
    {23, ""},
    {27, "cannot create the settings file KERNOLA.INI"},
    {40, ""},
    {46, "the complement of this TypeDirector font was not found in its directory"},
    {50, "the character {1} has too many points; try --compress"},
    {53, "the disk is full; the conversion was stopped and no file was changed"},
    {68, "another kernola is running with this environment root"},
    {114, "cannot open the .OTL file"},
    {115, "cannot open the .PFB file"},
};

// Whether text is the message of this format, its %s, %c and %d fields
// standing for any run of characters within a line; the fields' texts go to
// fields. A field takes the longest run that lets the rest match, so that
// a field followed by text that also occurs inside it ends at the last
// place it can.
bool MatchFormat(const std::string& format, std::size_t f, const std::string& text, std::size_t t,
                 std::vector<std::string>* fields) {
  for (;;) {
    if (f + 1 < format.size() && format[f] == '%' && std::strchr("scd", format[f + 1]) && format[f + 1]) {
      std::size_t run = t;
      while (run < text.size() && text[run] != '\r' && text[run] != '\n') ++run;
      for (std::size_t end = run + 1; end-- > t;) {
        fields->push_back(text.substr(t, end - t));
        if (MatchFormat(format, f + 2, text, end, fields)) return true;
        fields->pop_back();
      }
      return false;
    }
    if (f == format.size()) return t == text.size();
    if (t == text.size() || format[f] != text[t]) return false;
    ++f;
    ++t;
  }
}

struct CompiledPlain {
  std::string format;
  std::string plain;
};

const std::vector<CompiledPlain>& Compiled() {
  static const std::vector<CompiledPlain> table = [] {
    std::vector<CompiledPlain> t;
    for (const PlainMessage& m : kPlain) t.push_back({LoadConverterString(m.id), m.plain});
    return t;
  }();
  return table;
}

// Where the DOS path at text[i] ends ("X:\" and what follows up to a
// space, a separator or a quote), or i when none starts there.
std::size_t DosPathEnd(const std::string& text, std::size_t i) {
  if (i + 2 >= text.size() || text[i] < 'A' || text[i] > 'Z' || text[i + 1] != ':' || text[i + 2] != '\\')
    return i;
  std::size_t end = i + 3;
  auto stops = [](char c) { return c == ' ' || c == ';' || c == ',' || c == '\'' || c == '"'; };
  while (end < text.size() && !stops(text[end])) ++end;
  return end;
}

}  // namespace

void InitTerminalEncoding() {
  // The locale's name says the character set; the program's own locale
  // stays "C", so that no byte of a font or a DOS name changes meaning.
  const char* name = nullptr;
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* e = std::getenv(v); e && *e) {
      name = e;
      break;
    }
  std::string n = name ? name : "";
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  gUtf8 = n.find("utf-8") != std::string::npos || n.find("utf8") != std::string::npos;
}

std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else if (u >= 0xA0 && gUtf8) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += c;
    }
  }
  return out;
}

std::string HostShown(const std::string& dosPath) {
  std::string host;
  if (dosPath.empty() || !plat::dosfs::ToHost(dosPath, &host, plat::dosfs::Resolve::Existing))
    return Shown(dosPath);
  const char* home = std::getenv("HOME");
  std::string h = home ? home : "";
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  if (h.size() > 1 && host.compare(0, h.size(), h) == 0 && (host.size() == h.size() || host[h.size()] == '/'))
    host = "~" + host.substr(h.size());
  return Shown(host);
}

std::string Plain(const std::string& appText) {
  std::string text = appText;
  for (char& c : text)
    if (c == '\n') c = ' ';
  for (const CompiledPlain& m : Compiled()) {
    std::vector<std::string> fields;
    if (!MatchFormat(m.format, 0, text, 0, &fields)) continue;
    std::string said = m.plain;
    for (std::size_t g = 0; g < fields.size(); ++g) {
      const std::string mark = "{" + std::to_string(g + 1) + "}";
      for (std::size_t at = said.find(mark); at != std::string::npos;
           at = said.find(mark, at + fields[g].size()))
        said.replace(at, mark.size(), fields[g]);
    }
    text = said;
    break;
  }
  if (text.empty()) return text;
  // Every DOS path the text names, as the host path.
  std::string out;
  auto last = text.cbegin();
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = DosPathEnd(text, i);
    if (end == i) {
      ++i;
      continue;
    }
    out += Shown(std::string(last, text.cbegin() + std::ptrdiff_t(i)));
    std::string path = text.substr(i, end - i);
    std::string tail;
    while (!path.empty() && (path.back() == '.' || path.back() == ')')) {
      tail.insert(tail.begin(), path.back());
      path.pop_back();
    }
    out += HostShown(path) + tail;
    last = text.cbegin() + std::ptrdiff_t(end);
    i = end;
  }
  out += Shown(std::string(last, text.cend()));
  return out;
}

}  // namespace cli
