#pragma once
// The nine entries of the clipping library the export filter loads as
// "clip.dll" (libclip.so here). C linkage, the types of the PFN_CLIP* entry
// pointers in abi/host_records.h. All answers are shorts, 0 meaning
// failure. See README.md in this folder for the choices made inside.
#include <cstdint>

#include "abi/host_records.h"

#define CLIP_EXPORT __attribute__((visibility("default")))

extern "C" {
// Records the host's window, parameter, request callback and art flag and
// forgets every context of an earlier export. Always ready: 1.
CLIP_EXPORT std::int16_t CLIPDLLINIT(HWNDEXP hMainWind, std::uint16_t wHostParam, LPREQUESTPROC lpRequestProc,
                                     std::int16_t bExportArt);
// Starts (or starts over) the context: empty region, no results.
CLIP_EXPORT std::int16_t CLIPINIT(LPCLIPCONTEXT ctx);
// The path, every subpath taken as closed, becomes the context's region.
CLIP_EXPORT std::int16_t SETCLIPPINGREGION(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                                           LPCLIPCONTEXT ctx);
// The part of the path (every subpath taken as closed) inside the region.
CLIP_EXPORT std::int16_t CLIPGENPGON(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                                     LPCLIPCONTEXT ctx);
// As CLIPGENPGON, but open subpaths stay lines: the pieces of them inside.
CLIP_EXPORT std::int16_t CLIPGENPGONPLINE(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                                          LPCLIPCONTEXT ctx);
// Every subpath taken as a line (a closed one with its closing segment).
CLIP_EXPORT std::int16_t CLIPGENPLINE(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                                      LPCLIPCONTEXT ctx);
// Frees the last CLIPGENPGON result.
CLIP_EXPORT std::int16_t RELEASEPGONCLIP(LPCLIPCONTEXT ctx);
// Frees the last CLIPGENPGONPLINE or CLIPGENPLINE result.
CLIP_EXPORT std::int16_t RELEASEPLINECLIP(LPCLIPCONTEXT ctx);
// Frees the region and both results; the context is unknown afterwards.
CLIP_EXPORT std::int16_t CLIPEXIT(LPCLIPCONTEXT ctx);
}
