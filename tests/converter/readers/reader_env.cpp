/*
 * Turns readable font text into the Type 1 forms the tests need, and runs the Type 1 reader over
 * them in a clean environment. Text goes through t1asm, and the PFB it yields can be walked
 * segment by segment into raw or hexadecimal form. Around each test the fixture makes a temporary
 * folder the root of the DOS drives, resets the converter's global state and records message
 * boxes. Reading goes in a fixed order: prepare, parse until the reader returns false, close. The
 * outlines are copied into plain glyph values, so they outlive the reader's blocks.
 */
#include "tests/converter/readers/reader_env.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"

namespace fs = std::filesystem;

namespace readers_test {

// A file that cannot be opened gives an empty string, just as an empty file does; FixtureText and
// Assemble rely on this to notice a missing one.
std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string FixturePath(const std::string& name) {
  const char* src = std::getenv("KERNOLA_SOURCE_DIR");
  // The environment variable wins over the path compiled in, so a built test can be pointed at
  // another source tree.
  std::string base = src ? src : KERNOLA_SOURCE_DIR;
  return base + "/tests/fixtures/type1/" + name;
}

std::string FixtureText(const std::string& name) {
  std::string text = ReadHostFile(FixturePath(name));
  EXPECT_FALSE(text.empty()) << "fixture " << name << " missing";
  return text;
}

namespace {

std::string Assemble(const std::string& text, const char* form) {
  // mkdtemp replaces the X's in place, so this must be a writable array, and dir points into it.
  char dirTemplate[] = "/tmp/kernola-t1asm-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  std::string in = std::string(dir) + "/font.txt";
  std::string out = std::string(dir) + "/font.pfb";
  WriteHostFile(in, text);
  std::string cmd = std::string("t1asm ") + form + " '" + in + "' '" + out + "' 2>&1";
  int rc = std::system(cmd.c_str());
  // The result must be read before the folder is removed.
  std::string pfb = ReadHostFile(out);
  fs::remove_all(dir);
  if (rc != 0 || pfb.empty()) ADD_FAILURE() << "t1asm failed (is t1utils installed?)";
  return pfb;
}

}  // namespace

std::string AssemblePfb(const std::string& text) { return Assemble(text, "-b"); }
std::string AssemblePfa(const std::string& text) { return Assemble(text, "-a"); }

// Each segment starts with six bytes: 128, a type, and the length with its lowest byte first.
// Length bytes 10 02 00 00 (hex) give 16 + 2 * 256 = 528, so the next header lies 534 bytes on.
// Type 3 ends the font. A length past the end of the data is clipped by substr and ends the loop.
std::string PfbToRaw(const std::string& pfb) {
  std::string out;
  std::size_t i = 0;
  while (i + 6 <= pfb.size() && std::uint8_t(pfb[i]) == 128 && std::uint8_t(pfb[i + 1]) != 3) {
    std::size_t len = std::uint8_t(pfb[i + 2]) | (std::uint8_t(pfb[i + 3]) << 8) |
                      (std::uint8_t(pfb[i + 4]) << 16) | (std::size_t(std::uint8_t(pfb[i + 5])) << 24);
    out += pfb.substr(i + 6, len);
    i += 6 + len;
  }
  return out;
}

std::string PfbToUnbrokenHex(const std::string& pfb) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  std::size_t i = 0;
  while (i + 6 <= pfb.size() && std::uint8_t(pfb[i]) == 128) {
    int type = std::uint8_t(pfb[i + 1]);
    if (type == 3) break;
    std::size_t len = std::uint8_t(pfb[i + 2]) | (std::uint8_t(pfb[i + 3]) << 8) |
                      (std::uint8_t(pfb[i + 4]) << 16) | (std::size_t(std::uint8_t(pfb[i + 5])) << 24);
    std::string seg = pfb.substr(i + 6, len);
    if (type == 1) {
      out += seg;
    } else {
      // The bytes must be unsigned, or those from 128 up could give a negative index into hex. A
      // byte 0xA7 becomes "a7".
      for (unsigned char c : seg) {
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    i += 6 + len;
  }
  return out;
}

std::string LmType1Dir() { return "/usr/share/texmf/fonts/type1/public/lm"; }
std::string LmAfmDir() { return "/usr/share/texmf/fonts/afm/public/lm"; }

void ReaderTest::SetUp() {
  char dirTemplate[] = "/tmp/kernola-readers-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  ASSERT_NE(dir, nullptr);
  root_ = dir;
  plat::ResetFiles();
  plat::dosfs::Reset();
  ASSERT_TRUE(plat::dosfs::SetRoot(root_));
  plat::FailNthAllocation(0);
  Conv().Reset();
  Keys().Reset();
  Report().Reset();
  Qgl().Reset();
  AT1().Reset();
  SetAT1OpenConfirm(nullptr);
  ui_.Clear();
  plat::ui::SetBackend(&ui_);
}

void ReaderTest::TearDown() {
  // The backend is a member of this fixture, so it must be unhooked before the fixture is
  // destroyed.
  plat::ui::SetBackend(nullptr);
  plat::FailNthAllocation(0);
  AT1().Reset();
  plat::ResetFiles();
  plat::dosfs::Reset();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string ReaderTest::CPath(const std::string& name) const { return root_ + "/C/" + name; }

void ReaderTest::PutFile(const std::string& name, const std::string& bytes) const {
  WriteHostFile(CPath(name), bytes);
}

plat::HFILE ReaderTest::Open(const std::string& dosPath) {
  plat::OFSTRUCT of;
  // A name without a colon is taken to lie in C:\, so "A.PFB" becomes "C:\A.PFB"; a path with a
  // drive is used as it stands.
  std::string path = dosPath.find(':') == std::string::npos ? "C:\\" + dosPath : dosPath;
  return plat::OpenFile(path.c_str(), &of, plat::OF_READ);
}

std::vector<std::string> ReaderTest::Boxes() const {
  std::vector<std::string> texts;
  for (const auto& b : ui_.boxes()) texts.push_back(b.text);
  return texts;
}

// Counts boxes, not occurrences: a box holding the text twice counts once.
int ReaderTest::BoxesWith(const std::string& text) const {
  int n = 0;
  for (const auto& b : ui_.boxes())
    if (b.text.find(text) != std::string::npos) ++n;
  return n;
}

std::vector<Glyph> ReaderTest::ReadType1(plat::HFILE h, int* prepResult, std::uint16_t* emSize) {
  std::vector<Glyph> glyphs;
  std::uint16_t em = 0;
  int prep = PrepAT1Font(h, &em);
  // Both results are handed out before the early return, so a caller can also check a failed
  // preparation.
  if (prepResult) *prepResult = prep;
  if (emSize) *emSize = em;
  if (!prep) return glyphs;
  // Every font ends within its number of tokens; the bound only keeps a
  // faulty reader from running this test forever.
  for (int guard = 0; guard < 5000; ++guard) {
    plat::Block outline;
    std::int16_t width = 0;
    std::uint16_t key = 0;
    if (!ParseAT1Font(h, &outline, &width, &key)) break;
    Glyph g;
    g.key = key;
    g.width = width;
    g.hasBuffer = bool(outline);
    if (outline) {
      std::uint16_t n = PentetCount(outline);
      EXPECT_LE(std::size_t(n), PentetCapacity(outline)) << "count beyond the buffer, key " << key;
      // The second bound keeps the loop inside the buffer even when the count just checked is too
      // large, since EXPECT_LE does not stop the test.
      for (std::uint16_t i = 0; i < n && i < PentetCapacity(outline); ++i)
        g.points.push_back(GetPentet(outline, i));
    }
    glyphs.push_back(std::move(g));
  }
  CloseAT1Font(h);
  return glyphs;
}

std::vector<Glyph> ReaderTest::ReadType1File(const std::string& name, int* prepResult,
                                             std::uint16_t* emSize) {
  plat::HFILE h = Open(name);
  EXPECT_NE(h, plat::HFILE_ERROR) << name;
  // On this path the caller's prepResult and emSize are left untouched.
  if (h == plat::HFILE_ERROR) return {};
  return ReadType1(h, prepResult, emSize);
}

std::string Describe(const std::vector<PENTET>& pts) {
  std::string s;
  for (const auto& p : pts)
    s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.flag) + ")";
  return s;
}

std::string Describe(const std::vector<Pt>& pts) {
  std::vector<PENTET> p;
  // Going through PENTET gives expected and actual points the same text form, so they compare as
  // strings; coordinates must fit 16 bits.
  for (const Pt& q : pts) p.push_back({std::int16_t(q.x), std::int16_t(q.y), q.flag});
  return Describe(p);
}

// The first glyph wins when a key occurs twice. The pointer leads into the caller's vector and
// holds only while that is unchanged.
const Glyph* FindGlyph(const std::vector<Glyph>& glyphs, std::uint16_t key) {
  for (const auto& g : glyphs)
    if (g.key == key) return &g;
  return nullptr;
}

}  // namespace readers_test
