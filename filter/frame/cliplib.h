#pragma once
// Binding of the clipping library "clip.dll" and guarded calls of its
// entries. Each call answers 0 (failure) when the library is not bound, so a
// host that goes on after a failed EXPINIT cannot make the frame jump to 0.
#include <cstdint>

#include "abi/host_records.h"

// Loads gFrame.SZDLLPATH and binds the nine entries by name. 0 success, 7 the
// library is missing or lacks an entry (it is then freed again).
std::int16_t BindClipLibrary();
// Frees the library if loaded and forgets its entries.
void FreeClipLibrary();

std::int16_t ClipDllInit(HWNDEXP hMainWind, std::uint16_t wHostParam, LPREQUESTPROC proc,
                         std::int16_t bExportArt);
std::int16_t ClipInit(LPCLIPCONTEXT ctx);
std::int16_t ClipExit(LPCLIPCONTEXT ctx);
std::int16_t SetClippingRegion(POINT* points, std::uint8_t* nodeTypes, std::int16_t n, LPCLIPCONTEXT ctx);
std::int16_t ClipGenPgon(POINT* points, std::uint8_t* nodeTypes, std::int16_t n, LPCLIPCONTEXT ctx);
std::int16_t ClipGenPgonPline(POINT* points, std::uint8_t* nodeTypes, std::int16_t n, LPCLIPCONTEXT ctx);
std::int16_t ReleasePgonClip(LPCLIPCONTEXT ctx);
std::int16_t ReleasePlineClip(LPCLIPCONTEXT ctx);
