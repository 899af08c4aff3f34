/*
 * Loads the clipping library, keeps its handle and entry pointers in gFrame, and forwards the
 * frame's clipping calls through them. Binding is all or nothing: one missing entry undoes the
 * whole load. The forwarding calls test only their own pointer, not the handle, so pointers and
 * handle must be cleared together.
 */
#include "filter/frame/cliplib.h"

#include "filter/frame/frame.h"
#include "platform/module/module.h"

namespace {

// Must follow every unload, since a pointer left set would pass the null test and jump into
// unmapped code.
void ForgetEntries() {
  FrameS& f = gFrame;
  f.LPCLIPEXIT = nullptr;
  f.LPCLIPGENPGON = nullptr;
  f.LPCLIPGENPGONPLINE = nullptr;
  f.LPCLIPGENPLINE = nullptr;
  f.LPCLIPINIT = nullptr;
  f.LPRELEASEPGONCLIP = nullptr;
  f.LPRELEASEPLINECLIP = nullptr;
  f.LPSETCLIPPINGREGION = nullptr;
  f.LPCLIPDLLINIT = nullptr;
}

// Looks the name up in gFrame.HCLIPPINGLIB, so the handle must be stored first; a failed lookup
// still writes null to the slot.
template <typename Fn>
bool Bind(Fn* slot, const char* name) {
  void* p = plat::GetProcAddress(gFrame.HCLIPPINGLIB, name);
  *slot = reinterpret_cast<Fn>(p);
  return p != nullptr;
}

}  // namespace

// gFrame.SZDLLPATH must be filled in beforehand; EXPINIT does so through MakeClipPath.
std::int16_t BindClipLibrary() {
  FrameS& f = gFrame;
  const plat::HINSTANCE lib = plat::LoadLibrary(f.SZDLLPATH);
  // Values below 32 are error codes in the 16-bit LoadLibrary convention, not handles.
  if (lib < 32) {
    f.HCLIPPINGLIB = 0;
    return EXPINIT_NOCLIP;
  }
  f.HCLIPPINGLIB = lib;
  // In this order; the first missing entry stops the binding.
  const bool ok =
      Bind(&f.LPCLIPEXIT, kClipEntryNames[0]) && Bind(&f.LPCLIPGENPGON, kClipEntryNames[1]) &&
      Bind(&f.LPCLIPGENPGONPLINE, kClipEntryNames[2]) && Bind(&f.LPCLIPGENPLINE, kClipEntryNames[3]) &&
      Bind(&f.LPCLIPINIT, kClipEntryNames[4]) && Bind(&f.LPRELEASEPGONCLIP, kClipEntryNames[5]) &&
      Bind(&f.LPRELEASEPLINECLIP, kClipEntryNames[6]) && Bind(&f.LPSETCLIPPINGREGION, kClipEntryNames[7]) &&
      Bind(&f.LPCLIPDLLINIT, kClipEntryNames[8]);
  if (!ok) {
    // If the fourth name is missing, three slots are already set; this clears them too.
    FreeClipLibrary();
    return EXPINIT_NOCLIP;
  }
  return 0;
}

void FreeClipLibrary() {
  // The zero test lets EXPDONE call this again after a failed EXPINIT has already freed the
  // library.
  if (gFrame.HCLIPPINGLIB) plat::FreeLibrary(gFrame.HCLIPPINGLIB);
  gFrame.HCLIPPINGLIB = 0;
  ForgetEntries();
}

std::int16_t ClipDllInit(HWNDEXP hMainWind, std::uint16_t wHostParam, LPREQUESTPROC proc,
                         std::int16_t bExportArt) {
  return gFrame.LPCLIPDLLINIT ? gFrame.LPCLIPDLLINIT(hMainWind, wHostParam, proc, bExportArt) : 0;
}
std::int16_t ClipInit(LPCLIPCONTEXT ctx) { return gFrame.LPCLIPINIT ? gFrame.LPCLIPINIT(ctx) : 0; }
std::int16_t ClipExit(LPCLIPCONTEXT ctx) { return gFrame.LPCLIPEXIT ? gFrame.LPCLIPEXIT(ctx) : 0; }
std::int16_t SetClippingRegion(POINT* points, std::uint8_t* nodeTypes, std::int16_t n, LPCLIPCONTEXT ctx) {
  return gFrame.LPSETCLIPPINGREGION ? gFrame.LPSETCLIPPINGREGION(points, nodeTypes, n, ctx) : 0;
}
std::int16_t ClipGenPgon(POINT* points, std::uint8_t* nodeTypes, std::int16_t n, LPCLIPCONTEXT ctx) {
  return gFrame.LPCLIPGENPGON ? gFrame.LPCLIPGENPGON(points, nodeTypes, n, ctx) : 0;
}
std::int16_t ClipGenPgonPline(POINT* points, std::uint8_t* nodeTypes, std::int16_t n, LPCLIPCONTEXT ctx) {
  return gFrame.LPCLIPGENPGONPLINE ? gFrame.LPCLIPGENPGONPLINE(points, nodeTypes, n, ctx) : 0;
}
std::int16_t ReleasePgonClip(LPCLIPCONTEXT ctx) {
  return gFrame.LPRELEASEPGONCLIP ? gFrame.LPRELEASEPGONCLIP(ctx) : 0;
}
std::int16_t ReleasePlineClip(LPCLIPCONTEXT ctx) {
  return gFrame.LPRELEASEPLINECLIP ? gFrame.LPRELEASEPLINECLIP(ctx) : 0;
}
