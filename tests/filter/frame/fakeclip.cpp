// A stand-in for the clipping library, built three ways for the binding
// tests: complete, without SETCLIPPINGREGION, and refusing to start. Its
// clips leave the input as the result.
#include <cstdint>
#include <vector>

#include "abi/host_records.h"

#define FAKECLIP_EXPORT extern "C" __attribute__((visibility("default")))

FAKECLIP_EXPORT std::int16_t CLIPDLLINIT(HWNDEXP, std::uint16_t, LPREQUESTPROC, std::int16_t) {
#ifdef FAKECLIP_REFUSE
  return 0;
#else
  return 1;
#endif
}
FAKECLIP_EXPORT std::int16_t CLIPINIT(LPCLIPCONTEXT ctx) {
  *ctx = ClipContextS{};
  return 1;
}
FAKECLIP_EXPORT std::int16_t CLIPEXIT(LPCLIPCONTEXT ctx) {
  *ctx = ClipContextS{};
  return 1;
}
#ifndef FAKECLIP_NOREGION
FAKECLIP_EXPORT std::int16_t SETCLIPPINGREGION(POINT*, std::uint8_t*, std::int16_t n, LPCLIPCONTEXT) {
  return n >= 3 ? 1 : 0;
}
#endif
namespace {
// One result at a time is enough for the tests that load this library.
std::vector<POINT> gPoints;
std::vector<std::uint8_t> gTypes;
}  // namespace

FAKECLIP_EXPORT std::int16_t CLIPGENPGON(POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  if (n < 0) n = 0;
  gPoints.assign(p, p + n);
  gTypes.assign(t, t + n);
  ctx->lpResultPoints = gPoints.data();
  ctx->lpResultNodeTypes = gTypes.data();
  ctx->nResultPoints = n;
  return 1;
}
FAKECLIP_EXPORT std::int16_t CLIPGENPGONPLINE(POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  return CLIPGENPGON(p, t, n, ctx);
}
FAKECLIP_EXPORT std::int16_t CLIPGENPLINE(POINT* p, std::uint8_t* t, std::int16_t n, LPCLIPCONTEXT ctx) {
  return CLIPGENPGON(p, t, n, ctx);
}
FAKECLIP_EXPORT std::int16_t RELEASEPGONCLIP(LPCLIPCONTEXT ctx) {
  ctx->lpResultPoints = nullptr;
  ctx->lpResultNodeTypes = nullptr;
  ctx->nResultPoints = 0;
  return 1;
}
FAKECLIP_EXPORT std::int16_t RELEASEPLINECLIP(LPCLIPCONTEXT ctx) { return RELEASEPGONCLIP(ctx); }
