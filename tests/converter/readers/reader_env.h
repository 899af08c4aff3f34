#pragma once
// What the reader tests share: a fresh environment root per test (drive C:
// in a temporary folder, Z: the host's /), recorded message boxes, files
// written into C:\, Type 1 fonts assembled from readable text with t1asm,
// and the whole character loop of a reader run as the driver runs it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/core/pentet.h"
#include "platform/files/files.h"
#include "platform/ui/headless.h"

namespace readers_test {

std::string ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::string& bytes);
// tests/fixtures/type1/<name> in the source tree.
std::string FixturePath(const std::string& name);
std::string FixtureText(const std::string& name);
// Runs t1asm over readable font text; the .PFB bytes (the test fails when
// t1asm fails).
std::string AssemblePfb(const std::string& text);
// The same as a .PFA: the eexec part as hexadecimal text in lines.
std::string AssemblePfa(const std::string& text);
// The eexec part of a PFB as one unbroken hexadecimal text after the clear
// text: the plain form level 1 reads as it stands.
std::string PfbToUnbrokenHex(const std::string& pfb);
// The segments of a PFB without their headers: a raw binary .T1 file.
std::string PfbToRaw(const std::string& pfb);

// Where the Latin Modern fonts are installed (lmodern package).
std::string LmType1Dir();
std::string LmAfmDir();

struct Glyph {
  std::uint16_t key = 0;
  std::int16_t width = 0;
  bool hasBuffer = false;
  std::vector<PENTET> points;
};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a file in C:\ (the root of drive C:).
  std::string CPath(const std::string& name) const;
  void PutFile(const std::string& name, const std::string& bytes) const;
  // Opens C:\<name> (or any DOS path) for reading; HFILE_ERROR when it fails.
  plat::HFILE Open(const std::string& dosPath);

  // Texts of the message boxes shown so far, and how many show text.
  std::vector<std::string> Boxes() const;
  int BoxesWith(const std::string& text) const;
  void ClearBoxes() { ui_.Clear(); }

  // Prep, then every character until the reader says no more, then close:
  // the Type 1 reader's part of a conversion.
  std::vector<Glyph> ReadType1(plat::HFILE h, int* prepResult, std::uint16_t* emSize);
  // The same on C:\<name>.
  std::vector<Glyph> ReadType1File(const std::string& name, int* prepResult = nullptr,
                                   std::uint16_t* emSize = nullptr);

  std::string root_;
  plat::ui::HeadlessBackend ui_;
};

const Glyph* FindGlyph(const std::vector<Glyph>& glyphs, std::uint16_t key);

// An expected outline point, and points as a text for comparing and showing
// ("(x,y,flag)" each).
struct Pt {
  int x, y;
  std::uint8_t flag;
};
std::string Describe(const std::vector<PENTET>& pts);
std::string Describe(const std::vector<Pt>& pts);

}  // namespace readers_test
