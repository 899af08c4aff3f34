// The clipping library's entries: contexts, regions and results.
#include "clip/clip.h"

#include <memory>
#include <new>
#include <unordered_map>

#include "clip/geometry.h"

namespace {

// What the library keeps for one context of the filter. The filter's 104-byte
// record carries only the result fields; the rest lives here, keyed by the
// record's address, so a context the filter never started (or has already
// ended) is never read as if it held our data.
struct Context {
  ClipperLib::Paths region;
  cliplib::Result pgon;   // last CLIPGENPGON result
  cliplib::Result pline;  // last CLIPGENPGONPLINE / CLIPGENPLINE result
};

struct LibraryState {
  HWNDEXP hostWindow = nullptr;
  std::uint16_t hostParam = 0;
  LPREQUESTPROC requestProc = nullptr;
  std::int16_t exportArt = 0;
  std::unordered_map<const ClipContextS*, std::unique_ptr<Context>> contexts;

  void Reset() { *this = LibraryState(); }
  Context* Find(const ClipContextS* ctx) {
    auto it = contexts.find(ctx);
    return it == contexts.end() ? nullptr : it->second.get();
  }
};

LibraryState g_lib;

void Publish(LPCLIPCONTEXT ctx, cliplib::Result& r) {
  ctx->nResultPoints = std::int16_t(r.points.size());
  ctx->lpResultPoints = r.points.empty() ? nullptr : r.points.data();
  ctx->lpResultNodeTypes = r.types.empty() ? nullptr : r.types.data();
}

// Clears the result fields when they show `r`, which is about to go.
void Withdraw(LPCLIPCONTEXT ctx, const cliplib::Result& r) {
  if (ctx->lpResultPoints != nullptr && ctx->lpResultPoints == r.points.data()) {
    ctx->lpResultPoints = nullptr;
    ctx->lpResultNodeTypes = nullptr;
    ctx->nResultPoints = 0;
  }
}

bool ReadArguments(const POINT* pts, const std::uint8_t* types, std::int16_t n,
                   std::vector<cliplib::Subpath>& out) {
  if (n < 0) return false;
  if (n > 0 && (pts == nullptr || types == nullptr)) return false;
  out = cliplib::ReadPath(pts, types, n);
  return true;
}

// One clip into `slot`. The new result is made before the old one goes, so
// the subject may be the previous result of this very context. A result the
// 16-bit count cannot hold is a failure that leaves nothing.
std::int16_t RunClip(POINT* pts, std::uint8_t* types, std::int16_t n, LPCLIPCONTEXT ctx, cliplib::Mode mode,
                     cliplib::Result Context::*slot) {
  if (ctx == nullptr) return 0;
  Context* c = g_lib.Find(ctx);
  if (c == nullptr) return 0;
  try {
    std::vector<cliplib::Subpath> subject;
    if (!ReadArguments(pts, types, n, subject)) {
      Withdraw(ctx, c->*slot);
      c->*slot = cliplib::Result();
      return 0;
    }
    if (cliplib::PointCount(subject) + cliplib::PointCount(c->region) > cliplib::kMaxClipPoints) {
      Withdraw(ctx, c->*slot);
      c->*slot = cliplib::Result();
      return 0;
    }
    cliplib::Result fresh = cliplib::Clip(subject, mode, c->region);
    Withdraw(ctx, c->*slot);
    if (fresh.points.size() > 32767) {
      c->*slot = cliplib::Result();
      return 0;
    }
    c->*slot = std::move(fresh);
    Publish(ctx, c->*slot);
    return 1;
  } catch (...) {
    Withdraw(ctx, c->*slot);
    c->*slot = cliplib::Result();
    return 0;
  }
}

std::int16_t Release(LPCLIPCONTEXT ctx, cliplib::Result Context::*slot) {
  if (ctx == nullptr) return 0;
  Context* c = g_lib.Find(ctx);
  if (c == nullptr) return 0;
  Withdraw(ctx, c->*slot);
  c->*slot = cliplib::Result();
  return 1;
}

}  // namespace

extern "C" {

std::int16_t CLIPDLLINIT(HWNDEXP hMainWind, std::uint16_t wHostParam, LPREQUESTPROC lpRequestProc,
                         std::int16_t bExportArt) {
  g_lib.Reset();
  g_lib.hostWindow = hMainWind;
  g_lib.hostParam = wHostParam;
  g_lib.requestProc = lpRequestProc;
  g_lib.exportArt = bExportArt;
  return 1;
}

std::int16_t CLIPINIT(LPCLIPCONTEXT ctx) {
  if (ctx == nullptr) return 0;
  try {
    std::unique_ptr<Context>& slot = g_lib.contexts[ctx];
    slot = std::make_unique<Context>();
  } catch (...) {
    g_lib.contexts.erase(ctx);
    return 0;
  }
  ctx->lpResultPoints = nullptr;
  ctx->lpResultNodeTypes = nullptr;
  ctx->nResultPoints = 0;
  return 1;
}

std::int16_t SETCLIPPINGREGION(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                               LPCLIPCONTEXT ctx) {
  if (ctx == nullptr) return 0;
  Context* c = g_lib.Find(ctx);
  if (c == nullptr) return 0;
  // Whatever happens, the old region is gone: a failed call leaves an empty
  // region, which keeps nothing of what is clipped against it.
  c->region.clear();
  if (nPoints < 3) return 0;
  try {
    std::vector<cliplib::Subpath> path;
    if (!ReadArguments(lpPoints, lpNodeTypes, nPoints, path)) return 0;
    if (cliplib::PointCount(path) > cliplib::kMaxClipPoints) return 0;
    c->region = cliplib::RegionOf(path);
    return 1;
  } catch (...) {
    c->region.clear();
    return 0;
  }
}

std::int16_t CLIPGENPGON(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                         LPCLIPCONTEXT ctx) {
  return RunClip(lpPoints, lpNodeTypes, nPoints, ctx, cliplib::Mode::kPolygons, &Context::pgon);
}

std::int16_t CLIPGENPGONPLINE(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                              LPCLIPCONTEXT ctx) {
  return RunClip(lpPoints, lpNodeTypes, nPoints, ctx, cliplib::Mode::kMixed, &Context::pline);
}

std::int16_t CLIPGENPLINE(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                          LPCLIPCONTEXT ctx) {
  return RunClip(lpPoints, lpNodeTypes, nPoints, ctx, cliplib::Mode::kLines, &Context::pline);
}

std::int16_t RELEASEPGONCLIP(LPCLIPCONTEXT ctx) { return Release(ctx, &Context::pgon); }

std::int16_t RELEASEPLINECLIP(LPCLIPCONTEXT ctx) { return Release(ctx, &Context::pline); }

std::int16_t CLIPEXIT(LPCLIPCONTEXT ctx) {
  if (ctx == nullptr) return 0;
  Context* c = g_lib.Find(ctx);
  if (c == nullptr) return 0;
  Withdraw(ctx, c->pgon);
  Withdraw(ctx, c->pline);
  g_lib.contexts.erase(ctx);
  return 1;
}

}  // extern "C"
