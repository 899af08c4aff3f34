#include "tests/filter/frame/frame_env.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filter/frame/frame.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "tests/filter/frame/fake_writer.h"

namespace fs = std::filesystem;

TempRoot::TempRoot() {
  // mkdtemp writes the chosen name over the X characters in place, so tmpl itself holds the
  // finished path afterwards.
  std::string tmpl = (fs::temp_directory_path() / "frame-root-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  EXPECT_NE(made, nullptr);
  path_ = tmpl;
  // Both resets come before the new root and drives are set, so nothing set up by an earlier
  // TempRoot carries over.
  plat::ResetFiles();
  plat::dosfs::Reset();
  EXPECT_TRUE(plat::dosfs::SetRoot(path_));
  fs::create_directories(fs::path(path_) / "C" / "WINDOWS");
  EXPECT_TRUE(plat::dosfs::MapDrive('D', FAKECLIP_DIR));
  EXPECT_TRUE(plat::dosfs::MapDrive('E', KERNOLA_BIN_DIR));
}

TempRoot::~TempRoot() {
  plat::ResetFiles();
  plat::dosfs::Reset();
  std::error_code ec;
  // The error_code form reports a failed removal in ec; an exception leaving a destructor would
  // end the test process.
  fs::remove_all(path_, ec);
}

void TempRoot::WriteC(const std::string& rel, const std::string& text) const {
  const fs::path p = fs::path(path_) / "C" / rel;
  // rel may name folders that do not exist yet. The temporary stream is flushed and closed at the
  // end of its statement, so the file is complete on return.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

bool TempRoot::ExistsC(const std::string& rel) const { return fs::exists(fs::path(path_) / "C" / rel); }

FakeHost gHost;

int FakeHost::Count(std::uint16_t request) const {
  int n = 0;
  for (const auto& r : requests) n += r.first == request;
  return n;
}

std::int16_t FakeHostProc(std::uint16_t wRequest, std::uint16_t wParam, void* lpData) {
  // Logged before the switch, so Count also sees requests that only reach the default answer of 0.
  gHost.requests.emplace_back(wRequest, wParam);
  switch (wRequest) {
    case REQ_VERSION: {
      auto* buf = static_cast<char*>(lpData);
      std::memset(buf, 'x', wParam);  // a host may leave no terminator
      // The seven characters of "v02.00f" fill a buffer of 7 with no terminator; with 8 the
      // terminator lands at index 7.
      std::memcpy(buf, gHost.version.data(), std::min<std::size_t>(gHost.version.size(), wParam));
      if (gHost.version.size() < wParam) buf[gHost.version.size()] = '\0';
      return gHost.versionAnswer;
    }
    case REQ_TEXTOUTLINE: {
      auto* b = static_cast<TextOutlineBuffersS*>(lpData);
      // wParam caps the copy: nine points and a wParam of 4 copy four. outlineTypes must be at
      // least as long as outline, since both are read with the same index.
      const std::size_t n = std::min<std::size_t>(gHost.outline.size(), wParam);
      for (std::size_t i = 0; i < n; ++i) {
        b->lpPoints[i] = gHost.outline[i];
        b->lpNodeTypes[i] = gHost.outlineTypes[i];
      }
      // outlineAnswer changes the reported count, not the copy: nine points with an answer of 1000
      // still write only nine.
      return gHost.outlineAnswer >= 0 ? gHost.outlineAnswer : static_cast<std::int16_t>(n);
    }
    case REQ_PLAYPATTERN:
      // Calling an empty std::function would throw, so an unset playPattern answers 0.
      return gHost.playPattern ? gHost.playPattern(wParam) : 0;
    case REQ_LETTERINDEX: {
      if (gHost.letters.empty()) return -1;
      const std::int16_t k = gHost.letters.front();
      gHost.letters.erase(gHost.letters.begin());
      return k;
    }
    default:
      return 0;
  }
}

FakeClip gClip;

// The pointers lead into calls, so they are valid only until the next recorded call or Reset,
// either of which may move or destroy the elements.
std::vector<const ClipCall*> FakeClip::Of(const std::string& entry) const {
  std::vector<const ClipCall*> r;
  for (const auto& c : calls)
    if (c.entry == entry) r.push_back(&c);
  return r;
}

namespace {

// Points and types are copied because the caller may free them after the call. The context is kept
// as a bare pointer, for telling contexts apart.
void Record(const char* entry, POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  ClipCall c{entry};
  if (p && n > 0) c.points.assign(p, p + n);
  if (t && n > 0) c.types.assign(t, t + n);
  c.ctx = ctx;
  gClip.calls.push_back(c);
}

std::int16_t FcInit(LPCLIPCONTEXT ctx) {
  Record("CLIPINIT", nullptr, nullptr, 0, ctx);
  return 1;
}
std::int16_t FcExit(LPCLIPCONTEXT ctx) {
  Record("CLIPEXIT", nullptr, nullptr, 0, ctx);
  return 1;
}
std::int16_t FcRegion(POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  Record("SETCLIPPINGREGION", p, t, n, ctx);
  return gClip.regionAnswer;
}
std::int16_t FcPgon(POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  Record("CLIPGENPGON", p, t, n, ctx);
  // The context only borrows these vectors, so a test must leave them unchanged while the result
  // is in use and give both the same length.
  if (gClip.fixedResult) {
    ctx->lpResultPoints = gClip.resultPoints.data();
    ctx->lpResultNodeTypes = gClip.resultTypes.data();
    ctx->nResultPoints = static_cast<std::int16_t>(gClip.resultPoints.size());
  } else {
    // The result is the library's own: the frame frees its input after the call.
    gClip.ownPoints.assign(p, p + n);
    gClip.ownTypes.assign(t, t + n);
    ctx->lpResultPoints = gClip.ownPoints.data();
    ctx->lpResultNodeTypes = gClip.ownTypes.data();
    ctx->nResultPoints = n;
  }
  return gClip.pgonAnswer;
}
std::int16_t FcPline(POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  Record("CLIPGENPGONPLINE", p, t, n, ctx);
  // Line results have vectors of their own, so a line clip does not overwrite a polygon result
  // that is still in use.
  gClip.linePoints.assign(p, p + n);
  gClip.lineTypes.assign(t, t + n);
  ctx->lpResultPoints = gClip.linePoints.data();
  ctx->lpResultNodeTypes = gClip.lineTypes.data();
  ctx->nResultPoints = n;
  return gClip.pgonAnswer;
}
std::int16_t FcReleasePline(LPCLIPCONTEXT ctx) {
  Record("RELEASEPLINECLIP", nullptr, nullptr, 0, ctx);
  return 1;
}
std::int16_t FcRelease(LPCLIPCONTEXT ctx) {
  Record("RELEASEPGONCLIP", nullptr, nullptr, 0, ctx);
  // Only the context's view of the result is cleared; gClip's vectors own the memory and keep it.
  ctx->lpResultPoints = nullptr;
  ctx->lpResultNodeTypes = nullptr;
  ctx->nResultPoints = 0;
  return 1;
}

}  // namespace

void InstallFakeClip() {
  gFrame.LPCLIPINIT = FcInit;
  gFrame.LPCLIPEXIT = FcExit;
  gFrame.LPSETCLIPPINGREGION = FcRegion;
  gFrame.LPCLIPGENPGON = FcPgon;
  gFrame.LPRELEASEPGONCLIP = FcRelease;
  gFrame.LPCLIPGENPGONPLINE = FcPline;
  gFrame.LPRELEASEPLINECLIP = FcReleasePline;
}

bool LibraryLoaded(const std::string& dosPath) {
  std::string host;
  if (!plat::dosfs::ToHost(dosPath, &host)) return false;
  // RTLD_NOLOAD finds the library only if it is already loaded, but a hit still adds a reference.
  // The dlclose below gives it back, so asking does not keep the library loaded.
  void* h = dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

void FrameTest::SetUp() {
  gFrame.Reset();
  gWriter.Reset();
  gHost.Reset();
  gClip.Reset();
  plat::FailNthAllocation(0);
}

void FrameTest::TearDown() {
  EXPDONE();
  gFrame.Reset();
}

std::vector<std::uint8_t> MakeDisplay(const std::vector<POINT>& pts, const std::vector<std::uint8_t>& types) {
  const std::size_t n = pts.size();
  std::vector<std::uint8_t> b(DispBytes(n), 0);
  auto* d = reinterpret_cast<DisplayS*>(b.data());
  d->nNumOfPoints = static_cast<std::uint16_t>(n);
  // Nine points give 16 here.
  d->spPoints = static_cast<std::uint16_t>(n + 7);
  std::memcpy(DispNodeTypes(d), types.data(), n);
  std::memcpy(DispPoints(d), pts.data(), 4 * n);
  return b;
}

ObjectS MakeObject(std::uint8_t pathType, std::uint8_t outType, std::uint8_t fillType) {
  ObjectS o{};
  o.mMatrix = MIDENTITYMATRIX;
  o.cPathType = pathType;
  o.spPath = 104;
  // The text tests expect 104, 35 and 73 again in the object the frame builds, so a change here
  // must be made there too.
  o.spOut = 35;
  o.spFill = 73;
  o.Out.cType = outType;
  o.Out.tWidth = 5;
  o.Fill.cType = fillType;
  // Written whatever fillType is; a test with another kind, such as FILL_VECTOR, assigns its own
  // fill data afterwards.
  o.Fill.fill.Uniform.csColor = ColorSpecS{0, 10, 20, 30, 40};
  return o;
}
