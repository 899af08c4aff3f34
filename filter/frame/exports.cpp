// The filter's exported entry points. Each export ends in exactly one writer
// routine (filter/scodl/expspec.h); around it the frame keeps the export's
// state, binds the clipping library and clips fountain fills and text at
// level 3.
#include <cstring>
#include <new>
#include <string>

#include "filter/frame/cliplib.h"
#include "filter/frame/flatten.h"
#include "filter/frame/frame.h"
#include "abi/host_records.h"
#include "filter/frame/matrix.h"
#include "filter/frame/pattern.h"
#include "filter/frame/text.h"
#include "filter/frame/writer.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

#define FILMOUT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr char kOldestHost[] = "v02.00f";
constexpr char kClipName[] = "clip.dll";

// Copies a C string into a fixed field, cut to size - 1 characters.
void CopyBounded(char* field, std::size_t size, const char* s) {
  std::size_t n = 0;
  if (s)
    while (n + 1 < size && s[n]) ++n;
  if (n) std::memcpy(field, s, n);
  field[n] = '\0';
}

std::int16_t AskHost(std::uint16_t request, std::uint16_t wParam, void* data) {
  return gFrame.lpRequestProc ? gFrame.lpRequestProc(request, wParam, data) : 0;
}

// Fill kinds this filter cannot write at all: they are dropped.
bool IsDroppedFill(std::uint8_t t) { return t == FILL_POSTSCRIPT || (t >= 6 && t <= FILL_VECTOR); }

// A filter that cannot fill still shows an object without outline: in black.
void MakeUniformBlack(FillS* fill) {
  fill->cType = FILL_UNIFORM;
  fill->fill.Uniform.csColor = ColorSpecS{1, 0, 0, 0, 100};
}

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// The directory part of the filter's path followed by "clip.dll". When the
// only backslash is the first character, or there is none, only the first
// character stays.
void MakeClipPath(const char* dllPath) {
  char* p = gFrame.SZDLLPATH;
  constexpr std::size_t kSize = sizeof gFrame.SZDLLPATH;
  CopyBounded(p, kSize, dllPath);
  char* last = std::strrchr(p, '\\');
  if (last && last != p)
    last[1] = '\0';
  else if (p[0])
    p[1] = '\0';
  const std::size_t used = std::strlen(p);
  CopyBounded(p + used, kSize - used, kClipName);
}

}  // namespace

FILMOUT_EXPORT HEXPINFO EXPWHO(void) {
  FrameS& f = gFrame;
  plat::Block info = plat::Block::Alloc(sizeof(FilterInfoS));
  if (!info) return nullptr;
  auto* handle = new (std::nothrow) plat::Block(std::move(info));
  if (!handle) return nullptr;
  auto* lpExp = reinterpret_cast<FilterInfoS*>(handle->data());
  WriterWho(lpExp);
  // The host's own font formats: the host writes those files itself.
  if (std::strncmp(lpExp->szExtention, "*.qgl", sizeof lpExp->szExtention) == 0 ||
      std::strncmp(lpExp->szExtention, "*.pfb", sizeof lpExp->szExtention) == 0) {
    f.BOPENFILE = 0;
  }
  f.BCANDOFILL = (lpExp->nDrawType & DRAWTYPE_CANNOTFILL) ? 0 : 1;
  return handle;
}

FILMOUT_EXPORT std::int16_t EXPINIT(HWNDEXP hMainWind, std::uint16_t wHostParam, std::uint16_t wExpFileType,
                                    const char* lpszFileName, std::int16_t bExportArt, void* lpTree,
                                    RECT BoundBox, RECT PageBox, const char* lpszDllPath,
                                    LPREQUESTPROC lpRequestProc) {
  FrameS& f = gFrame;
  f.hMainWind = hMainWind;
  f.WEXPFILETYPE = wExpFileType;
  CopyBounded(f.CHFILENAME, sizeof f.CHFILENAME, lpszFileName);
  f.BEXPORTART = bExportArt;
  f.LPTREE = lpTree;
  f.BOUNDBOX = BoundBox;
  TVXFLIPRECTWIN(&f.BOUNDBOX);
  f.PageBox = PageBox;
  f.lpRequestProc = lpRequestProc;
  f.BPATTERNFAILTOLD = 0;

  // The writer scales the page's longer side to its coordinate range; a page
  // without any extent has no scale.
  if (PageBox.right == PageBox.left && PageBox.top == PageBox.bottom) return EXPINIT_WRITERFAILED;

  std::memset(f.CVERSION, 0, sizeof f.CVERSION);
  if (!f.lpRequestProc || AskHost(REQ_VERSION, HOSTVERSION_BYTES, f.CVERSION) != 0) f.CVERSION[0] = '\0';
  f.CVERSION[sizeof f.CVERSION - 1] = '\0';
  if (std::strcmp(f.CVERSION, kOldestHost) < 0) return EXPINIT_OLDHOST;

  MakeClipPath(lpszDllPath);
  if (BindClipLibrary() != 0) return EXPINIT_NOCLIP;
  if (!ClipDllInit(hMainWind, wHostParam, lpRequestProc, bExportArt)) {
    FreeClipLibrary();
    return EXPINIT_NOCLIP;
  }

  if (f.BOPENFILE) {
    f.hFile =
        plat::OpenFile(lpszFileName ? lpszFileName : "", &f.OfStruct, plat::OF_CREATE | plat::OF_READWRITE);
    if (f.hFile == plat::HFILE_ERROR) {
      f.hFile = 0;
      FreeClipLibrary();
      return EXPINIT_NOFILE;
    }
  }

  GETINIPATH();

  switch (WriterInit()) {
    case 2:
      return EXPINIT_CANCELLED;
    case 0:
      return EXPINIT_WRITERFAILED;
    default:
      return EXPINIT_OK;
  }
}

FILMOUT_EXPORT std::int16_t EXPOBJINFO(std::int16_t nFunction, std::uint16_t spNode, TreeNodeS* lpNode,
                                       ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                                       FillS* lpFill, std::uint32_t dwColourType, std::uint32_t dwRGBColour,
                                       void* lpUserFn, MetaListS* lpMetas, std::int16_t bInNonLinearTransfo,
                                       MATRIX* lpAllMetaLinears) {
  FrameS& f = gFrame;
  switch (nFunction) {
    case FN_OBJBEGIN:
      if (lpOut && lpOut->tWidth == 0) {
        if (lpOut->cType) RAPDB("outline 0.000", 0);
        lpOut->tWidth = 1;  // the host's record keeps the change
      }
      f.LPMETALINEARS = lpAllMetaLinears;
      // A vector pattern is laid out and replayed here, tile by tile: the
      // host's replay re-enters the exports before request 6 returns. A
      // pattern inside a pattern is not replayed again.
      if (lpFill && lpFill->cType == FILL_VECTOR && f.BINVECTPAT != 1 && f.BCANDOFILL) {
        ClipInit(f.LPCLIPVECTPAT);
        f.BINVECTPAT = 1;
        EXPPLAYPATTERNFILL(lpNode, lpDisp, lpFill);
        f.BINVECTPAT = 0;
        ClipExit(f.LPCLIPVECTPAT);
      }
      break;
    case FN_OBJEND:
      if (f.BOBJECTHASFOUNTFILL) {
        ClipExit(f.LPCLIPFFILL);
        f.BOBJECTHASFOUNTFILL = 0;  // the region is gone with it
      }
      break;
    case FN_OUTLINEBEGIN:
      f.BINOUTLINE = 1;
      f.BIGNOREOUTLINEATL3 = 0;
      TextOutlineStage();
      break;
    case FN_OUTLINEEND:
      f.BINOUTLINE = 0;
      break;
    case FN_FILLBEGIN:
      f.BINFILL = 1;
      f.BIGNOREFILLATL3 = 0;
      if (!TextFillStage()) return 0;
      break;
    case FN_FILLEND:
      f.BINFILL = 0;
      break;
    case FN_PATTERNTILE:
      if (lpNode) {
        f.RPATTERN = lpNode->rPhysBbox;
        SETVECTPATSCALE();
      }
      break;
    default:
      break;
  }

  FillS saved{};
  if (lpFill) {
    saved = *lpFill;
    if (IsDroppedFill(lpFill->cType)) {
      lpFill->cType = FILL_NONE;
      if (!f.BCANDOFILL && lpOut && lpOut->cType == 0) MakeUniformBlack(lpFill);
    }
  }
  const std::int16_t answer =
      WriterInfo(nFunction, spNode, lpNode, lpObj, lpDisp, lpPath, lpOut, lpFill, dwColourType, dwRGBColour,
                 lpUserFn, lpMetas, bInNonLinearTransfo, lpAllMetaLinears);
  if (lpFill) *lpFill = saved;
  return answer;
}

FILMOUT_EXPORT std::int16_t EXPOBJL1(TreeNodeS* lpNode, std::uint16_t spNode, ObjectS* lpObj,
                                     DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut, FillS* lpFill,
                                     MetaListS* lpMetas) {
  FrameS& f = gFrame;
  if (!lpObj || !lpOut || !lpFill) return 0;  // nothing to write at level 1
  f.BLETTEROBJECT = 0;
  f.BTEXTOBJECT = 0;
  const FillS savedFill = *lpFill;
  const MATRIX savedMatrix = lpObj->mMatrix;
  f.LPCUROBJ = lpObj;
  f.LPCURDISP = lpDisp;
  f.LPCURPATH = lpPath;
  f.LPCUROUT = lpOut;
  f.LPCURFILL = lpFill;
  f.LPCURMETAS = lpMetas;
  // Per object: letters counted when the host does not name them, and the
  // text outline stages.
  f.NLETTERCOUNT = 0;
  f.BOUTLINEPENDING = 0;
  f.BOUTLINESTAGEDONE = 0;

  const std::uint8_t pathType = lpObj->cPathType;
  if (pathType == PATH_LETTERS) f.BLETTEROBJECT = 1;
  if (pathType == PATH_TEXT) {
    f.BTEXTOBJECT = 1;
    f.BDOBULKTEXTOUTLINE =
        (lpFill->cType == FILL_NONE || !f.BCANDOFILL || (lpOut->cType & OUT_SEPARATE)) ? 1 : 0;
  }

  f.BOBJECTHASFOUNTFILL = 0;
  if (f.BEXPORTART &&
      (lpFill->cType == FILL_LINEAR || lpFill->cType == FILL_POSTSCRIPT || lpFill->cType == FILL_RADIAL)) {
    ClipInit(f.LPCLIPFFILL);
    f.BOBJECTHASFOUNTFILL = 1;
    if (pathType != PATH_TEXT && lpDisp) {
      if (!SetClippingRegion(DispPoints(lpDisp), DispNodeTypes(lpDisp),
                             static_cast<std::int16_t>(lpDisp->nNumOfPoints), f.LPCLIPFFILL))
        RAPDB("DANGER: fount fill SetClippingRegion failed", 0);
    }
  }

  // A user-defined stroke is never exported at level 1.
  if (lpOut->hUserFn[0] || lpOut->hUserFn[1]) return 0;

  if (lpFill->cType >= FILL_BITMAP_FIRST && lpFill->cType <= FILL_BITMAP_LAST) f.BBITMAPFAILED = 1;
  if (IsDroppedFill(lpFill->cType)) {
    lpFill->cType = FILL_NONE;
    if (!f.BCANDOFILL && lpOut->cType == 0) MakeUniformBlack(lpFill);
  }

  // An open path cannot be filled.
  if (lpFill->cType != FILL_NONE && pathType != PATH_LETTERS && pathType != PATH_TEXT) {
    bool closed = false;
    if (lpDisp) {
      const std::uint8_t* nt = DispNodeTypes(lpDisp);
      for (unsigned i = 0; i < lpDisp->nNumOfPoints && !closed; ++i) closed = nt[i] & NT_fClosed;
    }
    if (!closed) lpFill->cType = FILL_NONE;
  }

  if (f.LPMETALINEARS) TRANSFORMMATRIX(&lpObj->mMatrix, f.LPMETALINEARS);

  const std::int16_t result =
      f.BINVECTPAT ? EXPVECTPATL1(lpNode, spNode, lpObj, lpDisp, lpPath, lpOut, lpFill, lpMetas)
                   : WriterObjL1(lpNode, lpObj, lpDisp, lpPath, lpOut, lpFill, lpMetas);
  if (result == 0) return 0;  // the host renders it from the records as they are now
  *lpFill = savedFill;
  lpObj->mMatrix = savedMatrix;
  return result;
}

FILMOUT_EXPORT std::int16_t EXPCRVL3(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints,
                                     std::int16_t nPoints) {
  FrameS& f = gFrame;
  if ((f.BINOUTLINE && f.BIGNOREOUTLINEATL3) || (f.BINFILL && f.BIGNOREFILLATL3)) return 1;
  if (nPoints < 2 || !lpPoints) return 0;
  int n = nPoints;
  if (SamePoint(lpPoints[n - 1], lpPoints[n - 2])) --n;
  if (n < 2) return 0;

  POINT* points = lpPoints;
  plat::Block closed;
  if (L3Type == L3_POLYGON && !SamePoint(points[0], points[n - 1]) && n < 32767) {
    closed = plat::Block::Alloc(4u * static_cast<std::size_t>(n + 1));
    if (closed) {
      points = reinterpret_cast<POINT*>(closed.data());
      std::memcpy(points, lpPoints, 4u * static_cast<std::size_t>(n));
      points[n] = points[0];
      ++n;
    } else {
      RAPDB("L3 error processing polygon points", 0);
    }
  }

  std::int16_t result;
  if (f.BINFILL && f.BOBJECTHASFOUNTFILL) {
    // The fill of this object is clipped to the object's own shape.
    plat::Block types = plat::Block::Alloc(static_cast<std::size_t>(n));
    if (!types) return 0;
    std::uint8_t* nt = types.data();
    nt[0] = NT_fClosed;
    for (int i = 1; i < n - 1; ++i) nt[i] = static_cast<std::uint8_t>((SEG_LINE << NT_fSegShift) | NT_fUser);
    nt[n - 1] = static_cast<std::uint8_t>((SEG_LINE << NT_fSegShift) | NT_fUser | NT_fClosed);
    const std::int16_t clipped = ClipGenPgon(points, nt, static_cast<std::int16_t>(n), f.LPCLIPFFILL);
    types.Free();
    if (!clipped) {
      ReleasePgonClip(f.LPCLIPFFILL);
      result = 0;
    } else {
      const ClipContextS& c = *f.LPCLIPFFILL;
      if (c.nResultPoints < 3 || !c.lpResultPoints || !c.lpResultNodeTypes) {
        result = 1;  // nothing of it is inside
      } else if (f.BINVECTPAT) {
        // Cut once more, to the pattern tile.
        const std::int16_t tiled =
            ClipGenPgon(c.lpResultPoints, c.lpResultNodeTypes, c.nResultPoints, f.LPCLIPVECTPAT);
        const ClipContextS& t = *f.LPCLIPVECTPAT;
        if (!tiled) {
          RAPDB("L3 ffill vPat failed", 0);
          result = 0;
        } else if (t.nResultPoints < 3 || !t.lpResultPoints || !t.lpResultNodeTypes) {
          result = 1;
        } else {
          result = EXPCURVEPATHTOL3(L3Type, L3Rules, t.lpResultPoints, t.lpResultNodeTypes, t.nResultPoints);
        }
        ReleasePgonClip(f.LPCLIPVECTPAT);
      } else {
        result = EXPCURVEPATHTOL3(L3Type, L3Rules, c.lpResultPoints, c.lpResultNodeTypes, c.nResultPoints);
      }
      ReleasePgonClip(f.LPCLIPFFILL);
    }
  } else {
    result = f.BINVECTPAT ? EXPVECTPATL3(L3Type, L3Rules, points, static_cast<std::int16_t>(n))
                          : WriterObjL3(L3Type, L3Rules, points, static_cast<std::int16_t>(n));
  }
  return result;
}

FILMOUT_EXPORT std::int16_t EXPBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                                    std::int16_t nBitsPerPixel, std::int16_t wBmpCategory,
                                    std::int16_t nBytePerRow, std::uint8_t* lpDataRow) {
  const std::int16_t answer =
      WriterBML3(wBmpOp, nPxlWidth, PxlHeight, nBitsPerPixel, wBmpCategory, nBytePerRow, lpDataRow);
  if (answer == 0) gFrame.BBITMAPFAILED = 1;
  return answer;
}

FILMOUT_EXPORT std::int16_t EXPDONE(void) {
  FrameS& f = gFrame;
  FreeClipLibrary();
  f.HCHAROUTLINE.Free();
  f.LPCHAROUTPOINTS = nullptr;
  f.LPCHAROUTNODETYPES = nullptr;
  WriterDone();
  if (f.BOPENFILE && f.hFile > 0 && plat::FileTell(f.hFile) != plat::HFILE_ERROR) plat::FileClose(f.hFile);
  f.hFile = 0;
  if (f.BBITMAPFAILED) AskHost(REQ_MESSAGE, HOSTMSG_BITMAPFAILED, nullptr);
  f.BBITMAPFAILED = 0;  // told once
  return 1;
}

FILMOUT_EXPORT std::int16_t WEP(std::int16_t /*nExitCode*/) { return 1; }
