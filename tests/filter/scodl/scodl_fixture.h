#pragma once
// A writer under test: a fresh environment root, a clean frame, writer and
// palette state, a headless UI that records message boxes, and an output
// file created the way the frame creates it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/resources/filmout_resources.h"
#include "filter/scodl/expspec.h"
#include "filter/scodl/palette.h"
#include "filter/scodl/scodl.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "platform/support/temp_root.h"
#include "platform/ui/headless.h"
#include "tools/scodl2png/scodl_reader.h"

namespace scodltest {

using Bytes = std::vector<std::uint8_t>;

// A page box whose longer side is 65532 world units: scaling factor 1.
constexpr RECT kUnitPage = {-32766, 32766, 32766, -32766};

// What the host answers to the batch requests, and what it was told.
struct FakeHost {
  std::int16_t mode = 0;           // answer to request 20
  std::int16_t stored = 0;         // options it holds for request 22
  bool haveStored = false;         // request 22 answers non-zero
  std::vector<int> requests;       // every request, in order
  std::vector<std::int16_t> told;  // options received with request 21

  static inline FakeHost* current = nullptr;
  static std::int16_t Proc(std::uint16_t wRequest, std::uint16_t /*wParam*/, void* lpData) {
    FakeHost& h = *current;
    h.requests.push_back(wRequest);
    switch (wRequest) {
      case REQ_BATCHMODE:
        return h.mode;
      case REQ_LOADOPTIONS:
        if (!h.haveStored) return 0;
        *static_cast<std::int16_t*>(lpData) = h.stored;
        return 1;
      case REQ_STOREOPTIONS:
        h.told.push_back(*static_cast<std::int16_t*>(lpData));
        return 1;
      default:
        return 0;
    }
  }
};

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    gSCODL.Reset();
    gPalette.Reset();
    FakeHost::current = &host_;
    plat::ui::SetBackend(&ui_);
  }
  void TearDown() override {
    gSCODL.fpOutputFile.Close();
    gSCODL.Reset();
    plat::ui::SetBackend(nullptr);
    plat::FailNthAllocation(0);
    plat::SetDriveSizeLimit('C', -1);
    FakeHost::current = nullptr;
  }

  // Creates C:\OUT.SCO as the frame does and keeps its handle where the
  // frame would.
  void CreateOutput() {
    hFile_ = plat::OpenFile("C:\\OUT.SCO", &of_, plat::OF_CREATE | plat::OF_READWRITE);
    ASSERT_GT(hFile_, 0);
  }
  // Opens the writer's stream on a new output file without writing the start.
  void OpenBareStream(double factor = 1.0) {
    CreateOutput();
    ASSERT_TRUE(gSCODL.fpOutputFile.Open(hFile_));
    gSCODL.dScalingFactor = factor;
  }
  // What the frame lends the writer: this fixture's host, page and file.
  const ExpFrameS* Frame() {
    frame_ = ExpFrameS{};
    frame_.lphFile = &hFile_;
    frame_.lpRequestProc = &FakeHost::Proc;
    frame_.PageBox = page_;
    frame_.ExportMessages = messages_;
    frame_.cbExportMessages = sizeof messages_;
    frame_.ExportTitle = title_;
    frame_.cbExportTitle = sizeof title_;
    frame_.lpfnLibraryDialog = &LibraryDialog;
    return &frame_;
  }
  // The library's dialogs as the frame runs them.
  static int LibraryDialog(HWNDEXP hOwner, const plat::ui::DialogProc& proc, int nDialog) {
    const plat::res::DialogTemplate* t = FilmoutDialog(nDialog);
    return t ? plat::ui::DialogBox(*t, hOwner, proc) : -1;
  }
  // What reached the file so far (the stream's buffer is flushed first).
  Bytes FileBytes() {
    if (gSCODL.fpOutputFile.IsOpen()) gSCODL.fpOutputFile.Flush();
    std::string s = root_.Slurp(root_.c("OUT.SCO"));
    return Bytes(s.begin(), s.end());
  }
  const std::vector<plat::ui::MessageBoxRecord>& Boxes() const { return ui_.boxes(); }

  plat::testing::TempRoot root_;
  plat::ui::HeadlessBackend ui_;
  FakeHost host_;
  plat::HFILE hFile_ = 0;
  plat::OFSTRUCT of_{};
  RECT page_ = kUnitPage;
  char messages_[80] = {};
  char title_[60] = {};
  ExpFrameS frame_{};
};

// The 768 bytes of the colour table as the file carries them.
inline Bytes LutBytes(const SCODLLutS& lut) {
  Bytes b(lut.nRed, lut.nRed + 256);
  b.insert(b.end(), lut.nGreen, lut.nGreen + 256);
  b.insert(b.end(), lut.nBlue, lut.nBlue + 256);
  return b;
}

// Reads records that were written without the file's start: the reader
// wants a colour table first, so one is put before them and left out of the
// result again.
inline scodl::Document ParseBody(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(2 + 768, 0);
  file[0] = 0xF8;
  file.insert(file.end(), data, data + size);
  scodl::Document doc = scodl::Parse(file.data(), file.size());
  if (!doc.records.empty() && doc.records.front().opcode == 0xF8) doc.records.erase(doc.records.begin());
  return doc;
}
inline scodl::Document ParseBody(const std::vector<std::uint8_t>& b) { return ParseBody(b.data(), b.size()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A display list laid out as the frame lays it out: node types at 6, the
// points at nNumOfPoints + 7.
class DisplayList {
 public:
  DisplayList(std::vector<POINT> pts, std::vector<std::uint8_t> nts) : bytes_(DispBytes(pts.size())) {
    auto* d = reinterpret_cast<DisplayS*>(bytes_.data());
    d->nNumOfPoints = std::uint16_t(pts.size());
    d->spPoints = std::uint16_t(pts.size() + 7);
    for (std::size_t i = 0; i < nts.size(); ++i) DispNodeTypes(d)[i] = nts[i];
    for (std::size_t i = 0; i < pts.size(); ++i) DispPoints(d)[i] = pts[i];
  }
  DisplayS* get() { return reinterpret_cast<DisplayS*>(bytes_.data()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Node types.
constexpr std::uint8_t kStart = 0x00, kLine = 0x40, kCurve = 0x80, kCtrl = 0xC0;
constexpr std::uint8_t kClosed = NT_fClosed, kLetter = NT_fLetter;

// A colour record used as it stands.
inline ColorSpecS Cmyk(int c, int m, int y, int k) {
  return ColorSpecS{1, std::uint8_t(c), std::uint8_t(m), std::uint8_t(y), std::uint8_t(k)};
}

}  // namespace scodltest
