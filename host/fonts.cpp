/*
 * Reads the QGL fonts listed in the host's profile and turns their characters into outlines,
 * advance widths and kerns. Load must run before Select: it fills fonts_ with one entry per font
 * block, and Select picks from that list by family and style. Characters are asked for by key, not
 * by Unicode value, and KeyOf does that mapping. Each font holds a copy of its own block and takes
 * widths and kerns straight from it, while outlines are decoded on first request and then kept.
 */
#include "host/fonts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

#include "converter/core/keys.h"
#include "converter/core/qgl_format.h"
#include "converter/core/tri_encoder.h"
#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

namespace host {

namespace {

// The outermost character is depth 0, so up to eight includes can nest below it; deeper ones add
// nothing.
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxTris = 300;                    // one definition level's window
constexpr std::size_t kMaxFontFile = 16u << 20;  // a QGL file of 16 MB is no font file
constexpr std::size_t kMaxBlocks = 64;

// Little-endian word at off. A word that does not fit in the block reads as 0, which callers take
// as "absent", so truncated data ends a list instead of overrunning it.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t off) {
  return off + 2 <= b.size() ? GetLE16(&b[off]) : 0;
}

// An empty file counts as read and leaves *out empty; only an unopenable, unreadable or oversized
// file gives false.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (size < 0 || static_cast<std::size_t>(size) > kMaxFontFile) return false;
  f.seekg(0);
  out->resize(static_cast<std::size_t>(size));
  f.read(reinterpret_cast<char*>(out->data()), size);
  return static_cast<bool>(f) || f.eof();
}

// Unicode values of the glyph names of keys 128 to 255 that are not their
// own code (the Adobe glyph list's values); 0 for the keys without a name.
struct NameCode {
  const char* name;
  char32_t code;
};
constexpr NameCode kNameCodes[] = {
    {"grave", 0x60},
    {"circumflex", 0x2C6},
    {"tilde", 0x2DC},
    {"dotlessi", 0x131},
    {"florin", 0x192},
    {"quotedblleft", 0x201C},
    {"quotedblright", 0x201D},
    {"guilsinglleft", 0x2039},
    {"guilsinglright", 0x203A},
    {"fi", 0xFB01},
    {"fl", 0xFB02},
    {"dagger", 0x2020},
    {"daggerdbl", 0x2021},
    {"endash", 0x2013},
    {"periodcentered", 0xB7},
    {"breve", 0x2D8},
    {"quotedblbase", 0x201E},
    {"ellipsis", 0x2026},
    {"perthousand", 0x2030},
    {"trademark", 0x2122},
    {"Pt", 0x20A7},
    {"fractionbar", 0x2044},
    {"divide", 0xF7},
    {"emdash", 0x2014},
    {"bullet", 0x2022},
    {"ring", 0x2DA},
    {"OE", 0x152},
    {"oe", 0x153},
    {"quoteright", 0x2019},
    {"quoteleft", 0x2018},
    {"acute", 0xB4},
    {"dieresis", 0xA8},
    {"macron", 0xAF},
    {"cedilla", 0xB8},
    {"mu", 0xB5},
};

}  // namespace

const char* StyleName(int style) {
  switch (style) {
    case kBold:
      return "bold";
    case kItalic:
      return "italic";
    case kBoldItalic:
      return "bold italic";
    default:
      return "normal";
  }
}

// Key of a Unicode character, 0 when the fonts have none. The table is built once, on the first
// call.
int KeyOf(char32_t c) {
  static const std::map<char32_t, int> table = [] {
    std::map<char32_t, int> t;
    // Runs downwards and overwrites, so when two keys share a code the lowest key is the one kept.
    for (int key = 255; key >= FIRST_NAMED_KEY; --key) {
      const char* name = KeyName(static_cast<std::uint16_t>(key));
      if (!name || !*name) continue;
      char32_t code = 0;
      for (const NameCode& nc : kNameCodes)
        if (std::strcmp(nc.name, name) == 0) code = nc.code;
      // A named key that the table above lacks stands for its own number, except 127 to 160, which
      // are left out.
      if (code == 0 && (key < 127 || key >= 161)) code = static_cast<char32_t>(key);
      if (code != 0) t[code] = key;
    }
    // Characters without a key of their own that read as one that has.
    t.emplace(0x27, 39);    // the typewriter apostrophe as the right quote
    t.emplace(0xA0, 32);    // no-break space
    t.emplace(0xAD, 45);    // soft hyphen
    t.emplace(0x2212, 45);  // minus sign
    return t;
  }();
  auto it = table.find(c);
  return it == table.end() ? 0 : it->second;
}

// Reduces a family name to its letters and digits in lower case, so that "Times New Roman" and
// "times-new-roman" both compare as "timesnewroman".
std::string FamilyKey(const std::string& family) {
  std::string k;
  for (unsigned char ch : family)
    if (std::isalnum(ch)) k.push_back(static_cast<char>(std::tolower(ch)));
  return k;
}

// ---- one font block -----------------------------------------------------------

bool QglFont::Read(const std::vector<std::uint8_t>& file, std::size_t offset, std::string* why) {
  if (offset + QGL_HEADER_SIZE > file.size()) {
    *why = "a font block ends before its header";
    return false;
  }
  // The block's first word is its length. 0 means it runs to the end of the file, and a length
  // reaching past the end is cut there.
  std::size_t length = U16(file, offset);
  std::size_t end = length == 0 ? file.size() : std::min(file.size(), offset + length);
  block_.assign(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(end));
  style_ = U16(block_, QGLHEADER::kStyle);
  if (style_ != kNormal && style_ != kBold && style_ != kItalic && style_ != kBoldItalic) style_ = kNormal;
  // The second em field takes precedence; the first is used only where the second is 0.
  em_ = U16(block_, QGLHEADER::kEmSize2);
  if (em_ == 0) em_ = U16(block_, QGLHEADER::kEmSize);
  if (em_ == 0) {
    *why = "a font block has no em size";
    return false;
  }
  const char* fam = reinterpret_cast<const char*>(&block_[QGLHEADER::kFamily]);
  family_.assign(fam, strnlen(fam, QGLHEADER::kFamilySize));
  first_ = U16(block_, QGLHEADER::kFirstChar);
  last_ = U16(block_, QGLHEADER::kLastChar);
  // Keys first_ to last_ each need an entry inside the block: 33 to 126, for example, needs 94.
  // Advance, Outline and Decode rely on this and check only the key's range.
  if (last_ < first_ || last_ - first_ + 1 > QGL_NUM_ENTRIES ||
      QGL_HEADER_SIZE + static_cast<std::size_t>(last_ - first_ + 1) * QGL_ENTRY_SIZE > block_.size()) {
    *why = "a font block's character entries do not fit it";
    return false;
  }
  // The kern lists: right key 0 ends each.
  for (int key = first_; key <= last_; ++key) {
    const std::size_t e = QGL_HEADER_SIZE + static_cast<std::size_t>(key - first_) * QGL_ENTRY_SIZE;
    // Third word of the entry: offset of the kern list from the start of the block, 0 for no list.
    std::size_t k = U16(block_, e + 4);
    if (k == 0) continue;
    // Each pair takes four bytes, the right key and then a signed amount, so 0xFFF6 is a kern of
    // -10. The count bounds a list that lacks its end mark.
    for (int n = 0; k + 4 <= block_.size() && n < QGL_NUM_ENTRIES; k += 4, ++n) {
      const int right = U16(block_, k);
      if (right == 0) break;
      kerns_[{key, right}] = static_cast<std::int16_t>(U16(block_, k + 2));
    }
  }
  return true;
}

// *width is set only when the answer is true.
bool QglFont::Advance(int key, int* width) const {
  if (key < first_ || key > last_) return false;
  const std::size_t e = QGL_HEADER_SIZE + static_cast<std::size_t>(key - first_) * QGL_ENTRY_SIZE;
  const std::uint16_t off = U16(block_, e), w = U16(block_, e + 2), kern = U16(block_, e + 4);
  // All three words must be 0: a space has no outline, yet its width makes it present.
  if (off == 0 && w == 0 && kern == 0) return false;  // an absent character
  *width = static_cast<std::int16_t>(w);
  return true;
}

int QglFont::Kern(int left, int right) const {
  auto it = kerns_.find({left, right});
  return it == kerns_.end() ? 0 : it->second;
}

// Fills outlines_ on the first request for a key, although the method is const. A key without an
// outline gets an empty path, which is kept as well.
const Path& QglFont::Outline(int key) const {
  auto it = outlines_.find(key);
  if (it != outlines_.end()) return it->second;
  Path p;
  Pt pen;
  std::vector<int> open;
  Decode(key, p, pen, 0, open);
  // A move with nothing drawn after it leaves a subpath without segments.
  std::erase_if(p, [](const Subpath& s) { return s.segs.empty(); });
  return outlines_.emplace(key, std::move(p)).first->second;
}

// Appends the character's subpaths to out, starting from pen. The open list holds only the keys
// now being decoded, so a character may be included twice in a row but never within itself.
void QglFont::Decode(int key, Path& out, Pt& pen, int depth, std::vector<int>& open) const {
  if (key < first_ || key > last_ || depth > kMaxIncludeDepth) return;
  if (std::find(open.begin(), open.end(), key) != open.end()) return;  // an include loop
  const std::size_t e = QGL_HEADER_SIZE + static_cast<std::size_t>(key - first_) * QGL_ENTRY_SIZE;
  std::size_t pos = U16(block_, e);
  if (pos == 0) return;
  open.push_back(key);
  std::vector<Pt> controls;
  for (int n = 0; n < kMaxTris && pos + TRI_SIZE <= block_.size(); ++n, pos += TRI_SIZE) {
    const std::uint8_t t = block_[pos];
    // The low four bits are the command; the whole byte also goes into decoding both deltas.
    const int cmd = t & 0x0F;
    if (cmd == TRI_END) break;
    if (cmd == TRI_INCLUDE) {
      // The included character starts at the current pen position, and its own movements must not
      // shift what follows here.
      const Pt saved = pen;
      Decode(block_[pos + 1] | (block_[pos + 2] << 8), out, pen, depth + 1, open);
      pen = saved;
      continue;
    }
    if (cmd > 7) continue;
    // Deltas are relative to the previous point, control points included, so the pen moves even
    // where nothing is drawn.
    pen = {pen.x + DecodeDeltaX(t, block_[pos + 1]), pen.y + DecodeDeltaY(t, block_[pos + 2])};
    // The first point of an empty path opens a subpath whatever its command, which guarantees that
    // out.back() below exists.
    if (cmd == TRI_MOVETO || out.empty()) {
      out.push_back(Subpath{pen, {}, true});
      controls.clear();
      continue;
    }
    if (cmd == 7) {
      controls.push_back(pen);
      continue;
    }
    Subpath& sp = out.back();
    // A curve needs two control points and uses the last two collected. With fewer, or with a
    // command below 4, the collected points become corners: one control and then an end point give
    // two lines.
    if (cmd >= 4 && controls.size() >= 2) {
      sp.segs.push_back({true, controls[controls.size() - 2], controls.back(), pen});
    } else {
      for (const Pt& c : controls) sp.segs.push_back({false, {}, {}, c});
      sp.segs.push_back({false, {}, {}, pen});
    }
    controls.clear();
  }
  open.pop_back();
}

// ---- the installed fonts ------------------------------------------------------

void FontList::Load(Warnings& warn) {
  if (loaded_) return;
  // Set before any work, so a load that finds nothing is not tried again.
  loaded_ = true;
  std::string dir;
  plat::profile::GetProfileString("Ornagraf", "Dir", "", &dir, 260);
  if (dir.empty()) return;
  if (dir.back() != '\\') dir += '\\';
  const std::string ini = dir + "ORNAGRAF.INI";
  std::string fontsDir;
  plat::profile::GetPrivateProfileString("OrnagrafConfig", "FontsDir", "", &fontsDir, 260, ini.c_str());
  if (fontsDir.empty())
    plat::profile::GetPrivateProfileString("OrnagrafConfig", "Applic", "?", &fontsDir, 260, ini.c_str());
  if (!fontsDir.empty() && fontsDir.back() != '\\') fontsDir += '\\';
  std::string keys;
  // A null key name asks for all key names of the section, separated by zero bytes.
  plat::profile::GetPrivateProfileString("OrnagrafFonts", nullptr, "", &keys, 32767, ini.c_str());
  std::vector<std::string> files;
  for (std::size_t p = 0; p < keys.size();) {
    const std::size_t z = keys.find('\0', p);
    const std::string name = keys.substr(p, z == std::string::npos ? std::string::npos : z - p);
    p = z == std::string::npos ? keys.size() : z + 1;
    if (name.empty()) continue;
    std::string value;
    plat::profile::GetPrivateProfileString("OrnagrafFonts", name.c_str(), "", &value, 256, ini.c_str());
    // "%d %s %d": styles, the QGL file, the resident flag.
    const std::size_t a = value.find(' ');
    // From "3 SWISS.QGL 1" this takes "SWISS.QGL"; a value without a space is passed over.
    if (a == std::string::npos) continue;
    const std::size_t b = value.find(' ', a + 1);
    const std::string file = value.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    // Several entries may name one file; it is read once, since the walk below collects every
    // block in it.
    if (file.empty() || std::find(files.begin(), files.end(), file) != files.end()) continue;
    files.push_back(file);
  }
  for (const std::string& file : files) {
    std::string hostPath;
    std::vector<std::uint8_t> bytes;
    if (!plat::dosfs::ToHost(fontsDir + file, &hostPath) || !ReadFile(hostPath, &bytes)) {
      warn.Once("the installed font file " + file + " cannot be read; its fonts are not used");
      continue;
    }
    std::size_t pos = 0;
    for (std::size_t n = 0; n < kMaxBlocks && pos + QGL_HEADER_SIZE <= bytes.size(); ++n) {
      Entry e;
      std::string why;
      auto font = std::make_shared<QglFont>();
      if (!font->Read(bytes, pos, &why)) {
        warn.Once("the installed font file " + file + " is damaged (" + why + "); its fonts are not used");
        // The next block is reached through this one's length, so the walk cannot go on.
        break;
      }
      e.family = font->family();
      e.key = FamilyKey(e.family);
      e.style = font->style();
      e.file = hostPath;
      e.offset = pos;
      e.font = std::move(font);
      fonts_.push_back(std::move(e));
      const std::size_t length = U16(bytes, pos);
      // A block of length 0 takes the rest of the file and is therefore the last.
      if (length == 0) break;
      pos += length;
    }
  }
}

// Nearest style within a family, or null if the family is absent. Asked for bold italic, bold
// scores 1, italic 2 and normal 3. On a tie the earlier entry stays.
FontList::Entry* FontList::Find(const std::string& key, int style) {
  Entry* best = nullptr;
  int bestDistance = 99;
  const bool bold = style == kBold || style == kBoldItalic, italic = style == kItalic || style == kBoldItalic;
  for (Entry& e : fonts_) {
    if (e.key != key) continue;
    const bool eb = e.style == kBold || e.style == kBoldItalic,
               ei = e.style == kItalic || e.style == kBoldItalic;
    // Weight matters more than slant: bold italic falls back to bold first.
    const int d = (eb != bold ? 2 : 0) + (ei != italic ? 1 : 0);
    if (d < bestDistance) best = &e, bestDistance = d;
  }
  return best;
}

// Null only when no fonts are loaded; otherwise some font is always returned, with a warning if it
// differs from what was asked.
const QglFont* FontList::Select(const std::vector<std::string>& families, int style, Warnings& warn) {
  if (fonts_.empty()) return nullptr;
  std::string asked;
  for (const std::string& f : families) {
    static const char* const kGeneric[] = {"serif",   "sans-serif", "monospace",
                                           "cursive", "fantasy",    "system-ui"};
    bool generic = false;
    for (const char* g : kGeneric) generic |= f == g;
    // Generic names are skipped, so a list holding nothing else goes to the fallback without a
    // "not installed" warning.
    if (generic) continue;
    if (asked.empty()) asked = f;
    if (Entry* e = Find(FamilyKey(f), style)) {
      if (e->style != style)
        warn.Once("font '" + f + "' is not installed in " + StyleName(style) + ": set in '" + e->family +
                  "' " + StyleName(e->style));
      return e->font.get();
    }
  }
  const std::string fallback = defaultFamily_.empty() ? fonts_.front().family : defaultFamily_;
  Entry* e = Find(FamilyKey(fallback), style);
  // The default family may itself be missing; the first font's own key always finds at least that
  // font, so e is not null below.
  if (!e) e = Find(fonts_.front().key, style);
  if (!asked.empty())
    warn.Once("font '" + asked + "' " + StyleName(style) + " is not installed: set in '" + e->family + "' " +
              StyleName(e->style));
  else if (e->style != style)
    warn.Once(std::string("no installed font in ") + StyleName(style) + ": set in '" + e->family + "' " +
              StyleName(e->style));
  return e->font.get();
}

}  // namespace host
