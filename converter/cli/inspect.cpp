// kernola info's counted facts, kernola glyphs and kernola preview: a QGL
// file read block by block with the converter's QGL reader, the way the
// export conversions read it, but read only.
#include "converter/cli/inspect.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converter/cli/sheet.h"
#include "converter/cli/terminal.h"
#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// One QGL file opened for reading: the chain of its blocks, and the block
// the reader has selected.
class QglFile {
 public:
  QglFile() = default;
  QglFile(const QglFile&) = delete;
  QglFile& operator=(const QglFile&) = delete;
  ~QglFile() {
    FreeQglCharEntries();
    if (h_ != plat::HFILE_ERROR) plat::FileClose(h_);
  }

  // "" when the file is open and its chain of blocks sound, else why not.
  std::string Open(const std::string& host) {
    std::error_code ec;
    if (fs::is_directory(host, ec)) return "is a directory";
    if (!fs::exists(host, ec)) return "no such file";
    if (!fs::is_regular_file(host, ec)) return "not a regular file";
    if (access(host.c_str(), R_OK) != 0) return std::strerror(errno);
    std::string dos;
    if (!plat::dosfs::FromHost(fs::absolute(host, ec).lexically_normal().string(), &dos))
      return "cannot be reached";
    plat::OFSTRUCT of;
    h_ = plat::OpenFile(dos.c_str(), &of, plat::OF_READ);
    if (h_ == plat::HFILE_ERROR) return "cannot be opened";
    length_ = plat::FileLength(h_);
    // Each block starts with its header; a link that leads past the end of
    // the file, or back into the chain, is damage, not the end of the chain.
    std::uint32_t pos = 0;
    for (;;) {
      if (long(pos) + QGL_HEADER_SIZE > length_)
        return starts_.empty()
                   ? "not a QGL font file (too short for a font block)"
                   : "damaged: block " + std::to_string(starts_.size()) + " lies past the end of the file";
      std::uint8_t link[2];
      if (plat::FileSeek(h_, long(pos), 0) != long(pos) || plat::FileRead(h_, link, 2) != 2)
        return "cannot be read";
      starts_.push_back(pos);
      const std::uint16_t len = GetLE16(link);
      if (len == 0) break;
      if (len < QGL_HEADER_SIZE)
        return "damaged: block " + std::to_string(starts_.size() - 1) + " is shorter than its header";
      pos += len;
    }
    return "";
  }

  int Blocks() const { return int(starts_.size()); }
  long BlockSize(int b) const {
    return (b + 1 < Blocks() ? long(starts_[std::size_t(b) + 1]) : length_) - long(starts_[std::size_t(b)]);
  }
  plat::HFILE handle() const { return h_; }
  const QGLHEADER& header() const { return QglReader().QglHeader; }

  // Makes block b the reader's selected block; "" or what is damaged.
  std::string Select(int b) {
    FreeQglCharEntries();
    QglReaderState& r = QglReader();
    r.dwHoldPosQgl = starts_[std::size_t(b)];
    if (!ReadSelectedHeader(h_)) return "its header cannot be read";
    if (!LoadQglCharEntries(h_)) return "out of memory";
    const QGLHEADER& head = r.QglHeader;
    const std::uint16_t first = head.u16(QGLHEADER::kFirstChar), last = head.u16(QGLHEADER::kLastChar);
    const long size = BlockSize(b);
    if (last < first) return "its last key lies before its first";
    if (QGL_HEADER_SIZE + long(r.wNumEntries) * QGL_ENTRY_SIZE > size)
      return "its character table is cut off";
    for (std::uint32_t k = first; k < std::uint32_t(first) + r.wNumEntries; ++k) {
      QGLCHARENTRY e;
      GetQglCharEntry(k, &e);
      if (e.wOffset >= size || e.wKern >= size)
        return "the entry of key " + std::to_string(k) + " points past the end of the block";
    }
    return "";
  }

  // Keys of the selected block's entries.
  std::uint32_t FirstKey() const { return header().u16(QGLHEADER::kFirstChar); }
  std::uint32_t EndKey() const { return FirstKey() + QglReader().wNumEntries; }

 private:
  plat::HFILE h_ = plat::HFILE_ERROR;
  long length_ = 0;
  std::vector<std::uint32_t> starts_;
};

// A key's outline decoded and its point count (without the closing
// entry); false when an include of it was refused or a level cut off.
bool Decode(QglFile& f, std::uint32_t key, sheet::Path* path, int* points) {
  *points = 0;
  if (path) path->clear();
  if (!SeekToCharDefn(key, f.handle())) return true;
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  if (!def) return false;
  const int n = ReadCharDefn(f.handle(), def);
  const bool sound = !QglReader().bIncludeRefused;
  *points = n > 0 ? n - 1 : 0;
  if (!path || n < 2) return sound;
  // Outlines are stored as their source drew them; the contours are put in
  // the directions a nonzero fill needs (outer ones one way, holes the
  // other), as the Type 1 export does before it writes them.
  CheckCharDefinition(def);
  const std::uint8_t* pts = def.data() + 4;
  const std::uint8_t* flags = pts + 4 * std::size_t(n);
  auto at = [&](int i) {
    return sheet::Pt{double(std::int16_t(GetLE16(pts + 4 * i))),
                     double(std::int16_t(GetLE16(pts + 4 * i + 2)))};
  };
  // As the Type 1 export reads points: a move starts a contour (the last
  // of several in a row), controls wait for their curve end, and controls
  // that do not come in pairs before one are drawn as lines.
  sheet::Pt pending[2];
  int nPending = 0;
  bool started = false;
  auto line = [&](sheet::Pt p) {
    if (!started) path->push_back({sheet::Seg::kMove, {}, {}, {0, 0}});
    started = true;
    path->push_back({sheet::Seg::kLine, {}, {}, p});
  };
  auto flush = [&] {
    for (int k = 0; k < nPending; ++k) line(pending[k]);
    nPending = 0;
  };
  for (int i = 0; i + 1 < n; ++i) {
    const int kind = flags[i] & PF_KINDMASK;
    if (kind == PF_MOVETO) {
      while (i + 2 < n && (flags[i + 1] & PF_KINDMASK) == PF_MOVETO) ++i;
      nPending = 0;
      path->push_back({sheet::Seg::kMove, {}, {}, at(i)});
      started = true;
    } else if (kind == PF_LINETO) {
      flush();
      line(at(i));
    } else if (kind == PF_CONTROL) {
      if (nPending == 2) flush();
      pending[nPending++] = at(i);
    } else if (nPending != 2) {
      flush();
      line(at(i));
    } else {
      if (!started) path->push_back({sheet::Seg::kMove, {}, {}, {0, 0}});
      started = true;
      path->push_back({sheet::Seg::kCurve, pending[0], pending[1], at(i)});
      nPending = 0;
    }
  }
  return sound;
}

int Fail(const std::string& file, const std::string& why) {
  std::fprintf(stderr, "kernola: %s: %s\n", Shown(file).c_str(), why.c_str());
  return kExitFailed;
}

// The file opened and the block of --block (0 without it) selected; an
// exit status other than kExitOk when that cannot be.
int OpenBlock(const Options& o, QglFile& f, int* block) {
  const std::string& src = o.sources[0];
  if (const std::string why = f.Open(src); !why.empty()) return Fail(src, why);
  *block = o.block < 0 ? 0 : o.block;
  if (*block >= f.Blocks())
    return Fail(src,
                "has no block " + std::to_string(*block) + " (it has " + std::to_string(f.Blocks()) + ")");
  if (const std::string why = f.Select(*block); !why.empty())
    return Fail(src, "block " + std::to_string(*block) + " is damaged: " + why);
  return kExitOk;
}

std::string NameOf(std::uint32_t key) {
  const char* n = key <= 0xFFFF ? KeyName(std::uint16_t(key)) : "";
  return n && *n ? n : "-";
}

// Text in UTF-8 (or, where it is no valid UTF-8, Latin-1) as code points.
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0xF8) more = 0;
    char32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
    bool valid = c < 0x80 || more > 0;
    for (int k = 1; valid && k <= more; ++k) {
      if (i + std::size_t(k) >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!valid) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(cp);
      i += std::size_t(more) + 1;
    }
  }
  return out;
}

// A character as the font's key: ASCII as itself; the rest through its
// Windows code (code page 1252), as the application maps typed text. 0
// when it has none.
std::uint16_t KeyOfChar(char32_t cp) {
  static const char32_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (cp < 0x80) return std::uint16_t(cp);
  unsigned code = 0;
  if (cp >= 0xA0 && cp <= 0xFF) code = unsigned(cp);
  for (unsigned i = 0; i < 32 && !code; ++i)
    if (k1252[i] == cp) code = 0x80 + i;
  if (!code) return 0;
  const std::uint16_t key = CodeToKey(awAdobeRemap, code);
  // The table's 32 stands for a code without a key of its own.
  return key == 32 && code != 0xA0 ? 0 : key;
}

std::string CharShown(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
  std::string s = buf;
  if (cp >= 0x20 && cp < 0x7F) s += std::string(" '") + char(cp) + "'";
  return s;
}

// Latin-1 text of the file as UTF-8 for cairo, controls left out.
std::string Utf8(const std::string& latin1) {
  std::string out;
  for (unsigned char c : latin1) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool PrintBlockFacts(const std::string& hostPath, int block) {
  QglFile f;
  std::string why = f.Open(hostPath);
  if (why.empty() && block >= f.Blocks()) why = "has no block " + std::to_string(block);
  if (why.empty()) {
    why = f.Select(block);
    if (!why.empty()) why = "block " + std::to_string(block) + " is damaged: " + why;
  }
  if (!why.empty()) {
    Fail(hostPath, why);
    return false;
  }
  int glyphs = 0, kerns = 0;
  auto list = std::make_unique<QglKernList>();
  for (std::uint32_t k = f.FirstKey(); k < f.EndKey(); ++k) {
    QGLCHARENTRY e;
    GetQglCharEntry(k, &e);
    if (e.wOffset) ++glyphs;
    ReadQglKernList(f.handle(), k, list.get());
    kerns += list->count;
  }
  const QGLHEADER& h = f.header();
  std::printf("  glyphs=%d\n  kernpairs=%d\n  units=%u\n  encoding=%s\n  size=%ld\n", glyphs, kerns,
              unsigned(h.u16(QGLHEADER::kEmSize)), h.bytes[QGLHEADER::kStdEncoding] ? "standard" : "font",
              f.BlockSize(block));
  return true;
}

int RunGlyphs(const Options& o) {
  QglFile f;
  int block = 0;
  if (int rc = OpenBlock(o, f, &block); rc != kExitOk) return rc;
  int damaged = 0;
  for (std::uint32_t k = f.FirstKey(); k < f.EndKey(); ++k) {
    QGLCHARENTRY e;
    GetQglCharEntry(k, &e);
    if (e.wOffset == 0 && e.nWidth == 0) continue;
    int points = 0;
    if (!Decode(f, k, nullptr, &points)) {
      std::fprintf(stderr,
                   "kernola: %s: key %u: its outline is damaged (a cut-off definition, or an include"
                   " of itself)\n",
                   Shown(o.sources[0]).c_str(), unsigned(k));
      ++damaged;
    }
    std::printf("%u\t%s\t%d\t%d\n", unsigned(k), NameOf(k).c_str(), int(e.nWidth), points);
  }
  return damaged ? kExitFailed : kExitOk;
}

int RunPreview(const Options& o) {
  QglFile f;
  int block = 0;
  if (int rc = OpenBlock(o, f, &block); rc != kExitOk) return rc;
  const QGLHEADER& h = f.header();
  const double em = h.u16(QGLHEADER::kEmSize) ? h.u16(QGLHEADER::kEmSize) : 512;
  std::map<std::uint32_t, sheet::Glyph> glyphs;
  int damaged = 0;
  // The key's glyph, decoded once; null when the font has none for it.
  auto glyph = [&](std::uint32_t k) -> const sheet::Glyph* {
    auto it = glyphs.find(k);
    if (it != glyphs.end()) return &it->second;
    QGLCHARENTRY e;
    if (!GetQglCharEntry(k, &e) || (e.wOffset == 0 && e.nWidth == 0)) return nullptr;
    sheet::Glyph g;
    g.key = int(k);
    g.width = e.nWidth;
    int points = 0;
    if (!Decode(f, k, &g.path, &points)) {
      std::fprintf(stderr, "kernola: %s: key %u: its outline is damaged\n", Shown(o.sources[0]).c_str(),
                   unsigned(k));
      ++damaged;
    }
    return &glyphs.emplace(k, std::move(g)).first->second;
  };

  std::string why;
  if (!o.text) {
    std::vector<sheet::Glyph> all;
    for (std::uint32_t k = f.FirstKey(); k < f.EndKey(); ++k)
      if (const sheet::Glyph* g = glyph(k)) all.push_back(*g);
    const std::string title = Utf8(h.family().empty() ? h.psName() : h.family()) + " (block " +
                              std::to_string(block) + ", " + std::to_string(all.size()) + " characters)";
    why = sheet::DrawGrid(title, em, all, o.output);
  } else {
    std::map<std::uint32_t, std::map<std::uint32_t, int>> kerns;
    auto kern = [&](std::uint32_t left, std::uint32_t right) {
      auto it = kerns.find(left);
      if (it == kerns.end()) {
        auto list = std::make_unique<QglKernList>();
        ReadQglKernList(f.handle(), left, list.get());
        std::map<std::uint32_t, int>& m = kerns[left];
        // The first pair for a right key counts, as a reader of the list finds it.
        for (int i = 0; i < list->count; ++i) m.emplace(list->pairs[i].wRightKey, list->pairs[i].nAmount);
        it = kerns.find(left);
      }
      auto p = it->second.find(right);
      return p == it->second.end() ? 0 : p->second;
    };
    std::vector<sheet::TextLine> lines(1);
    std::uint32_t prev = 0;
    std::vector<char32_t> missing;
    for (char32_t cp : CodePoints(*o.text)) {
      if (cp == '\n') {
        lines.emplace_back();
        prev = 0;
        continue;
      }
      const std::uint16_t key = KeyOfChar(cp);
      const sheet::Glyph* g = key ? glyph(key) : nullptr;
      if (!g) {
        if (std::find(missing.begin(), missing.end(), cp) == missing.end()) {
          missing.push_back(cp);
          std::fprintf(stderr, "kernola: %s: the font has no character for %s\n", Shown(o.sources[0]).c_str(),
                       CharShown(cp).c_str());
        }
        continue;
      }
      sheet::TextLine& line = lines.back();
      if (prev) line.advance += kern(prev, key);
      line.glyphs.push_back({line.advance, &g->path});
      line.advance += g->width;
      prev = key;
    }
    why = sheet::DrawText(em, lines, o.output);
  }
  if (!why.empty()) return Fail(o.output, why);
  return damaged ? kExitFailed : kExitOk;
}

}  // namespace cli
