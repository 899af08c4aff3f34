#pragma once
// Shared pieces of the frame tests: a fresh environment root, a fake host
// (its request callback), an in-process clipping library that records its
// calls, and builders for host records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "abi/host_records.h"

// A fresh temporary environment root with drive C:, D: mapped to the fake
// clipping libraries and E: to the build's bin directory (the real libclip.so).
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  const std::string& path() const { return path_; }
  // Writes a file under the root's C drive ("WINDOWS/WIN.INI").
  void WriteC(const std::string& rel, const std::string& text) const;
  bool ExistsC(const std::string& rel) const;

 private:
  std::string path_;
};

struct FakeHost {
  std::string version = "v02.00f";
  std::int16_t versionAnswer = 0;
  std::vector<POINT> outline;  // request 11
  std::vector<std::uint8_t> outlineTypes;
  std::int16_t outlineAnswer = -1;    // -1: the outline's size
  std::vector<std::int16_t> letters;  // answers to request 23, in turn (-1 when used up)
  std::vector<std::pair<std::uint16_t, std::uint16_t>> requests;  // (request, wParam)
  // Request 6: replays the pattern (through the exports) and answers.
  std::function<std::int16_t(std::uint16_t spPatternNode)> playPattern;
  void Reset() { *this = FakeHost{}; }
  int Count(std::uint16_t request) const;
};
extern FakeHost gHost;
std::int16_t FakeHostProc(std::uint16_t wRequest, std::uint16_t wParam, void* lpData);

struct ClipCall {
  std::string entry;
  std::vector<POINT> points{};
  std::vector<std::uint8_t> types{};
  LPCLIPCONTEXT ctx = nullptr;
};
struct FakeClip {
  std::vector<ClipCall> calls;
  std::int16_t regionAnswer = 1;
  std::int16_t pgonAnswer = 1;
  // Result of CLIPGENPGON: the input itself unless set.
  bool fixedResult = false;
  std::vector<POINT> resultPoints;
  std::vector<std::uint8_t> resultTypes;
  std::vector<POINT> ownPoints;  // the copy of the input the identity clip answers with
  std::vector<std::uint8_t> ownTypes;
  std::vector<POINT> linePoints;  // the same for CLIPGENPGONPLINE
  std::vector<std::uint8_t> lineTypes;
  void Reset() { *this = FakeClip{}; }
  std::vector<const ClipCall*> Of(const std::string& entry) const;
};
extern FakeClip gClip;
// Points the frame's bound clip entries at the in-process fake.
void InstallFakeClip();

// Whether the library named by dosPath ("D:\FULL\libclip.so") is loaded in
// this process now, by whoever loaded it.
bool LibraryLoaded(const std::string& dosPath);

// A frame test: the frame, the writer fake, the fake host and the clip fake
// start as just loaded; afterwards the export is ended (once more is
// harmless) and the frame reset.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A display list laid out as the frame lays it out (points at n + 7).
std::vector<std::uint8_t> MakeDisplay(const std::vector<POINT>& pts, const std::vector<std::uint8_t>& types);
inline DisplayS* AsDisp(std::vector<std::uint8_t>& b) { return reinterpret_cast<DisplayS*>(b.data()); }

// An object record with identity matrix, given path type, outline type and fill type.
ObjectS MakeObject(std::uint8_t pathType, std::uint8_t outType, std::uint8_t fillType);
