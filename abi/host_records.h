#pragma once
// The records the drawing application (the host) and the export filter pass
// to each other, and the filter's exported entry points. This is in-memory
// ABI shared by the host program and libfilmout.so: every record is packed
// (byte alignment, little-endian, 16-bit short/ushort, 32-bit long) and its
// size and field offsets are pinned by static_asserts.
//
// The records were laid out for 16-bit far pointers. Where a record or an
// argument holds a pointer, it is a native 64-bit pointer here:
//  - the clip context's result fields (ClipContextS below) keep their
//    offsets 78 and the count moves from 86 to 94, the record stays 104 bytes;
//  - the host request callback, the host window and every pointer argument of
//    the exports are native pointers.
// 16-bit node handles and offsets inside records (spNext, spPath, ...) stay
// 16-bit.
//
// Self-contained on purpose: the host includes this without any filter or
// converter header.
#include <cstddef>
#include <cstdint>

namespace plat {
class Block;
}
namespace plat::ui {
class Window;
}

#pragma pack(push, 1)

struct RECT {
  std::int16_t left;
  std::int16_t top;
  std::int16_t right;
  std::int16_t bottom;
};
static_assert(sizeof(RECT) == 8);

struct POINT {
  std::int16_t x;
  std::int16_t y;
};
static_assert(sizeof(POINT) == 4);

// Affine matrix in 16.16 fixed point; (x, y) maps to
// x' = x*cf11 + y*cf21 + cf31, y' = x*cf12 + y*cf22 + cf32.
struct MATRIX {
  std::int32_t cf11;
  std::int32_t cf21;
  std::int32_t cf31;
  std::int32_t cf12;
  std::int32_t cf22;
  std::int32_t cf32;
};
static_assert(sizeof(MATRIX) == 24);
static_assert(offsetof(MATRIX, cf11) == 0 && offsetof(MATRIX, cf21) == 4 && offsetof(MATRIX, cf31) == 8 &&
              offsetof(MATRIX, cf12) == 12 && offsetof(MATRIX, cf22) == 16 && offsetof(MATRIX, cf32) == 20);

// ---------------------------------------------------------------------------
// Filter information: filled by EXPWHO for the host.
struct FilterInfoS {
  std::int16_t nVersion;     // interface version (the SCODL writer puts 201)
  std::int16_t nFilterType;  // 1
  std::int16_t nColourCap;   // 2
  std::int16_t otherwise;    // left 0
  std::int16_t specified;    // left 0
  std::int16_t nDrawType;    // bit 2 set: the filter cannot fill
  char szFiltName[35];       // name shown by the host
  char szExtention[12];      // file pattern, "*.ext"
};
static_assert(sizeof(FilterInfoS) == 59);
static_assert(offsetof(FilterInfoS, nVersion) == 0 && offsetof(FilterInfoS, nFilterType) == 2 &&
              offsetof(FilterInfoS, nColourCap) == 4 && offsetof(FilterInfoS, otherwise) == 6 &&
              offsetof(FilterInfoS, specified) == 8 && offsetof(FilterInfoS, nDrawType) == 10 &&
              offsetof(FilterInfoS, szFiltName) == 12 && offsetof(FilterInfoS, szExtention) == 47);

constexpr std::int16_t DRAWTYPE_CANNOTFILL = 0x0004;  // nDrawType bit 2

// ---------------------------------------------------------------------------
// One node of the host's drawing tree. The filter reads only rPhysBbox.
struct TreeNodeS {
  std::uint16_t spNext;
  std::uint16_t spPrev;
  std::uint16_t spBelow;
  std::uint16_t spAbove;
  std::uint16_t spAux;
  std::uint16_t hPhysObj;
  std::uint16_t hMetaTrans;
  RECT rPhysBbox;
  std::uint16_t Flags;  // TN_* bits below
};
static_assert(sizeof(TreeNodeS) == 24);
static_assert(offsetof(TreeNodeS, spNext) == 0 && offsetof(TreeNodeS, spPrev) == 2 &&
              offsetof(TreeNodeS, spBelow) == 4 && offsetof(TreeNodeS, spAbove) == 6 &&
              offsetof(TreeNodeS, spAux) == 8 && offsetof(TreeNodeS, hPhysObj) == 10 &&
              offsetof(TreeNodeS, hMetaTrans) == 12 && offsetof(TreeNodeS, rPhysBbox) == 14 &&
              offsetof(TreeNodeS, Flags) == 22);

// TreeNodeS::Flags, one bit each from bit 0 upwards, then fType in bits 13-15.
enum : std::uint16_t {
  TN_fFather = 1u << 0,
  TN_fFree = 1u << 1,
  TN_fExtruded = 1u << 2,
  TN_Dummy = 1u << 3,
  TN_fTextDisplay = 1u << 4,
  TN_fNonLin = 1u << 5,
  TN_fPrintable = 1u << 6,
  TN_fCanSelect = 1u << 7,
  TN_fNodedit = 1u << 8,
  TN_fDelete = 1u << 9,
  TN_fSelected = 1u << 10,
  TN_fBitMap = 1u << 11,
  TN_fGreyLevel = 1u << 12,
  TN_fTypeShift = 13,
  TN_fTypeMask = 0xE000,
};

// ---------------------------------------------------------------------------
// Colour record: percentages. cAlgo 0: no colour model given; bit 7:
// a tint of (cAlgo & 0x7F) percent of the four components; otherwise the
// components as they are.
struct ColorSpecS {
  std::uint8_t cAlgo;
  std::uint8_t cCyan;
  std::uint8_t cMagenta;
  std::uint8_t cYellow;
  std::uint8_t cBlack;
};
static_assert(sizeof(ColorSpecS) == 5);
static_assert(offsetof(ColorSpecS, cAlgo) == 0 && offsetof(ColorSpecS, cCyan) == 1 &&
              offsetof(ColorSpecS, cMagenta) == 2 && offsetof(ColorSpecS, cYellow) == 3 &&
              offsetof(ColorSpecS, cBlack) == 4);

// Screen record (not used by this filter, carried along).
struct ScreenSpecS {
  std::uint8_t cSpot;  // bits 0-6 spot function, bit 7 bOverprint
  std::int16_t nAngle;
  std::uint16_t nFreq;
  std::uint16_t aUserFn;
};
static_assert(sizeof(ScreenSpecS) == 7);
static_assert(offsetof(ScreenSpecS, cSpot) == 0 && offsetof(ScreenSpecS, nAngle) == 1 &&
              offsetof(ScreenSpecS, nFreq) == 3 && offsetof(ScreenSpecS, aUserFn) == 5);

struct DotDashSpecS {
  std::uint8_t cNumDots;
  char cDots[10];
};
static_assert(sizeof(DotDashSpecS) == 11);

// ---------------------------------------------------------------------------
// Outline record.
struct OutlineS {
  std::uint8_t cType;   // low six bits non-zero: has an outline; bit 6: see OUT_SEPARATE
  std::int16_t tWidth;  // pen width, world units
  std::int16_t tAspect;
  std::int16_t tAngle;
  ColorSpecS csColor;
  ScreenSpecS ssScreen;
  DotDashSpecS DotDashSpec;
  std::uint8_t cJoin;
  std::uint8_t cStroke;
  char cTaper[2];           // cTaper[0] gives the line-end style
  std::int16_t hUserFn[2];  // either non-zero: user-defined stroke
};
static_assert(sizeof(OutlineS) == 38);
static_assert(offsetof(OutlineS, cType) == 0 && offsetof(OutlineS, tWidth) == 1 &&
              offsetof(OutlineS, tAspect) == 3 && offsetof(OutlineS, tAngle) == 5 &&
              offsetof(OutlineS, csColor) == 7 && offsetof(OutlineS, ssScreen) == 12 &&
              offsetof(OutlineS, DotDashSpec) == 19 && offsetof(OutlineS, cJoin) == 30 &&
              offsetof(OutlineS, cStroke) == 31 && offsetof(OutlineS, cTaper) == 32 &&
              offsetof(OutlineS, hUserFn) == 34);

constexpr std::uint8_t OUT_TYPEMASK = 0x3F;  // non-zero: the object has an outline
constexpr std::uint8_t OUT_SEPARATE = 0x40;  // a text object's outline is drawn on its own

// ---------------------------------------------------------------------------
// Fill record: a type byte and a 30-byte union.
struct FillUniformS {
  ColorSpecS csColor;
  ScreenSpecS ssScreen;
};
static_assert(sizeof(FillUniformS) == 12);

struct FillFountainS {
  std::int16_t nAngle;  // tenths of a degree
  ColorSpecS csColor1;
  ColorSpecS csColor2;
  ScreenSpecS ssScreen;
  std::int16_t nPadding;  // percent
  POINT pCenterOffset;
  std::int16_t nRepeat;
};
static_assert(sizeof(FillFountainS) == 27);
static_assert(offsetof(FillFountainS, nAngle) == 0 && offsetof(FillFountainS, csColor1) == 2 &&
              offsetof(FillFountainS, csColor2) == 7 && offsetof(FillFountainS, ssScreen) == 12 &&
              offsetof(FillFountainS, nPadding) == 19 && offsetof(FillFountainS, pCenterOffset) == 21 &&
              offsetof(FillFountainS, nRepeat) == 25);

struct FillPostScriptS {
  std::uint16_t aUserFn;
  std::int16_t nNumOfParms;
  std::int16_t nParm[5];
};
static_assert(sizeof(FillPostScriptS) == 14);

struct FillBitmapS {
  std::uint16_t hBitmap;
  std::int16_t nXTileWidth;
  std::int16_t nYTileHeight;
  std::int16_t nXTileOffset;
  std::int16_t nYTileOffset;
  std::int16_t nInterTileOffset;
  std::uint8_t Flags;
  ColorSpecS csColorFront;
  ColorSpecS csColorBack;
  ScreenSpecS ssScreen;
};
static_assert(sizeof(FillBitmapS) == 30);
static_assert(offsetof(FillBitmapS, Flags) == 12 && offsetof(FillBitmapS, csColorFront) == 13 &&
              offsetof(FillBitmapS, csColorBack) == 18 && offsetof(FillBitmapS, ssScreen) == 23);

struct FillVectorS {
  std::uint16_t spPatternNode;
  std::int16_t nXTileWidth;
  std::int16_t nYTileHeight;
  std::int16_t nXTileOffset;      // percent, 0: none
  std::int16_t nYTileOffset;      // percent, 0: none
  std::int16_t nInterTileOffset;  // percent, 0: none
  std::uint8_t Flags;             // bit 0: tiles column by column
};
static_assert(sizeof(FillVectorS) == 13);
static_assert(offsetof(FillVectorS, nXTileWidth) == 2 && offsetof(FillVectorS, nYTileHeight) == 4 &&
              offsetof(FillVectorS, nXTileOffset) == 6 && offsetof(FillVectorS, nYTileOffset) == 8 &&
              offsetof(FillVectorS, nInterTileOffset) == 10 && offsetof(FillVectorS, Flags) == 12);

union FillUnionS {
  FillUniformS Uniform;
  FillFountainS Fountain;
  FillPostScriptS PostScript;
  FillBitmapS Bitmap;
  FillVectorS Vector;
  std::uint8_t bytes[30];
};
static_assert(sizeof(FillUnionS) == 30);

struct FillS {
  std::uint8_t cType;  // FILL_* below
  FillUnionS fill;
};
static_assert(sizeof(FillS) == 31);
static_assert(offsetof(FillS, cType) == 0 && offsetof(FillS, fill) == 1);

enum : std::uint8_t {
  FILL_NONE = 0,
  FILL_UNIFORM = 1,
  FILL_LINEAR = 2,  // linear fountain
  FILL_POSTSCRIPT = 3,
  FILL_RADIAL = 4,        // radial fountain
  FILL_BITMAP_FIRST = 7,  // 7, 8 and 9 are bitmap fills
  FILL_BITMAP_LAST = 9,
  FILL_VECTOR = 10,  // vector pattern
};

// ---------------------------------------------------------------------------
// Object record. In records the frame builds, spPath/spOut/spFill are
// offsets from the start of the object (104, 35, 73).
struct ObjectS {
  std::int16_t tXPos;
  std::int16_t tYPos;
  MATRIX mMatrix;
  std::uint8_t cPathType;  // PATH_* below
  std::uint16_t spPath;
  std::uint16_t spOut;
  std::uint16_t spFill;
  OutlineS Out;
  FillS Fill;
};
static_assert(sizeof(ObjectS) == 104);
static_assert(offsetof(ObjectS, tXPos) == 0 && offsetof(ObjectS, tYPos) == 2 &&
              offsetof(ObjectS, mMatrix) == 4 && offsetof(ObjectS, cPathType) == 28 &&
              offsetof(ObjectS, spPath) == 29 && offsetof(ObjectS, spOut) == 31 &&
              offsetof(ObjectS, spFill) == 33 && offsetof(ObjectS, Out) == 35 &&
              offsetof(ObjectS, Fill) == 73);

enum : std::uint8_t {
  PATH_CURVE0 = 0,  // 0 to 2: plain curves
  PATH_CURVE1 = 1,
  PATH_CURVE2 = 2,
  PATH_LETTERS = 3,  // text whose letters are in the display list (fLetter)
  PATH_NOL1 = 4,     // cannot be written at level 1
  PATH_TEXT = 5,     // text whose outline the host gives on request 11
};

// ---------------------------------------------------------------------------
// Path record: nPtNum, wCurveAlgo, then nPtNum points and nPtNum node types.
struct PathS {
  std::uint16_t nPtNum;
  std::uint16_t wCurveAlgo;
  // POINT points[nPtNum]; std::uint8_t nodeTypes[nPtNum];
};
static_assert(sizeof(PathS) == 4);
inline POINT* PathPoints(PathS* p) {
  return reinterpret_cast<POINT*>(reinterpret_cast<std::uint8_t*>(p) + sizeof(PathS));
}
inline std::uint8_t* PathNodeTypes(PathS* p) {
  return reinterpret_cast<std::uint8_t*>(p) + sizeof(PathS) + 4u * p->nPtNum;
}
inline std::size_t PathBytes(std::size_t n) { return sizeof(PathS) + 5u * n; }

// ---------------------------------------------------------------------------
// Display list: the geometry in world coordinates. One node type byte per
// point starts at offset 6; the points start at spPoints bytes from the start
// of the record (records the frame builds put them at nNumOfPoints + 7).
struct DisplayS {
  std::uint16_t nNumOfPoints;
  std::uint16_t spPoints;
  std::uint16_t spNType;  // not used
  // std::uint8_t ntType[nNumOfPoints]; ... POINT points[nNumOfPoints] at spPoints
};
static_assert(sizeof(DisplayS) == 6);
inline std::uint8_t* DispNodeTypes(DisplayS* d) {
  return reinterpret_cast<std::uint8_t*>(d) + sizeof(DisplayS);
}
inline POINT* DispPoints(DisplayS* d) {
  return reinterpret_cast<POINT*>(reinterpret_cast<std::uint8_t*>(d) + d->spPoints);
}
inline const std::uint8_t* DispNodeTypes(const DisplayS* d) {
  return reinterpret_cast<const std::uint8_t*>(d) + sizeof(DisplayS);
}
inline const POINT* DispPoints(const DisplayS* d) {
  return reinterpret_cast<const POINT*>(reinterpret_cast<const std::uint8_t*>(d) + d->spPoints);
}
// Size of a display list of n points laid out as the frame lays it out.
inline std::size_t DispBytes(std::size_t n) { return 5u * n + 7u; }

// ---------------------------------------------------------------------------
// Node type, one byte per point.
enum : std::uint8_t {
  NT_fEnabled = 0x01,
  NT_fLetter = 0x02,  // first node of a letter
  NT_fUser = 0x04,
  NT_fClosed = 0x08,  // the subpath is closed
  NT_fContMask = 0x30,
  NT_fSegMask = 0xC0,
  NT_fSegShift = 6,
};
enum : std::uint8_t {
  SEG_START = 0,    // first point of a subpath
  SEG_LINE = 1,     // end of a straight segment
  SEG_CURVE = 2,    // end of a cubic Bezier; its control points are the two nodes before
  SEG_CONTROL = 3,  // Bezier control point
};
constexpr std::uint8_t NodeSeg(std::uint8_t nt) { return static_cast<std::uint8_t>(nt >> NT_fSegShift); }

// ---------------------------------------------------------------------------
// Metafile list: passed through to the writer, not read.
struct MetaEntryS {
  std::int16_t nType;
  std::uint16_t wFlags;
  std::uint16_t hParms;
  std::uint16_t spOffset;
  std::int16_t nReserved;
};
static_assert(sizeof(MetaEntryS) == 10);

struct MetaListS {
  std::int16_t nSize;
  std::int16_t nUsed;
  std::uint16_t nBlockSize;
  RECT rOrgBbox;
  MetaEntryS Meta[10];
};
static_assert(sizeof(MetaListS) == 114);
static_assert(offsetof(MetaListS, nSize) == 0 && offsetof(MetaListS, nUsed) == 2 &&
              offsetof(MetaListS, nBlockSize) == 4 && offsetof(MetaListS, rOrgBbox) == 6 &&
              offsetof(MetaListS, Meta) == 14);

// ---------------------------------------------------------------------------
// Clip context: owned by the filter, filled by the clipping library. The
// filter reads only the result of the last clip. The result pointers were
// 4-byte far pointers (78 and 82, count at 86); here they are 8-byte native
// pointers, which moves the node types to 86 and the count to 94. Everything
// else is the library's own: abLib at 0 and abLibTail at 96.
struct ClipContextS {
  std::uint8_t abLib[78];
  POINT* lpResultPoints;
  std::uint8_t* lpResultNodeTypes;
  std::int16_t nResultPoints;
  std::uint8_t abLibTail[8];
};
static_assert(sizeof(ClipContextS) == 104);
static_assert(offsetof(ClipContextS, lpResultPoints) == 78 &&
              offsetof(ClipContextS, lpResultNodeTypes) == 86 &&
              offsetof(ClipContextS, nResultPoints) == 94 && offsetof(ClipContextS, abLibTail) == 96);
using LPCLIPCONTEXT = ClipContextS*;

#pragma pack(pop)

// ---------------------------------------------------------------------------
// The host's request callback (a native function pointer).
using LPREQUESTPROC = std::int16_t (*)(std::uint16_t wRequest, std::uint16_t wParam, void* lpData);

enum : std::uint16_t {
  REQ_MESSAGE = 5,        // wParam: host message number (18: a bitmap could not be exported)
  REQ_PLAYPATTERN = 6,    // wParam: spPatternNode; the host replays the pattern
  REQ_TEXTOUTLINE = 11,   // wParam 300, lpData -> TextOutlineBuffersS; answer: points written
  REQ_FOUNTSTEPS = 15,    // answer: number of fountain steps, -1 means 40
  REQ_BATCHMODE = 20,     // answer: 1 record options, 2 play back, else interactive
  REQ_STOREOPTIONS = 21,  // lpData -> the options word
  REQ_LOADOPTIONS = 22,   // lpData -> the options word; non-zero: written
  REQ_LETTERINDEX = 23,   // answer: index of the letter now filled, -1 unknown
  REQ_VERSION = 26,       // wParam 30, lpData -> 30-byte buffer; non-zero answer: failure
};
constexpr std::uint16_t HOSTMSG_BITMAPFAILED = 18;
constexpr std::uint16_t TEXTOUTLINE_MAXPOINTS = 300;
constexpr std::uint16_t HOSTVERSION_BYTES = 30;

// lpData of request 11: where the host writes the points and node types.
struct TextOutlineBuffersS {
  POINT* lpPoints;
  std::uint8_t* lpNodeTypes;
};

// Level-3 primitive kinds of EXPCRVL3.
enum : std::int16_t {
  L3_POLYLINE = 31,  // drawn with the current pen
  L3_POLYGON = 32,   // filled with the current brush
};

// EXPOBJINFO function numbers.
enum : std::int16_t {
  FN_OBJBEGIN = 11,
  FN_OBJEND = 12,
  FN_OUTLINEBEGIN = 13,
  FN_OUTLINEEND = 14,
  FN_FILLBEGIN = 15,
  FN_FILLEND = 16,
  FN_PEN = 23,
  FN_BRUSH = 24,
  FN_PATTERNTILE = 25,
};

// EXPINIT answers.
enum : std::int16_t {
  EXPINIT_OK = 0,
  EXPINIT_WRITERFAILED = 3,
  EXPINIT_NOCLIP = 7,
  EXPINIT_NOFILE = 9,
  EXPINIT_OLDHOST = 15,
  EXPINIT_CANCELLED = 16,
};

// The host's main window (a 16-bit window handle in the original records).
using HWNDEXP = plat::ui::Window*;

// EXPWHO's answer: the global block holding the FilterInfoS. It is the
// address of a heap-held plat::Block made with `new`; the host takes it over
// and deletes it (the bytes are block->data()). 0 (nullptr) when no block
// could be had.
using HEXPINFO = plat::Block*;

// ---------------------------------------------------------------------------
// The exported entry points, C linkage, bound by these names.
extern "C" {
HEXPINFO EXPWHO(void);
std::int16_t EXPINIT(HWNDEXP hMainWind, std::uint16_t wHostParam, std::uint16_t wExpFileType,
                     const char* lpszFileName, std::int16_t bExportArt, void* lpTree, RECT BoundBox,
                     RECT PageBox, const char* lpszDllPath, LPREQUESTPROC lpRequestProc);
std::int16_t EXPOBJINFO(std::int16_t nFunction, std::uint16_t spNode, TreeNodeS* lpNode, ObjectS* lpObj,
                        DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut, FillS* lpFill,
                        std::uint32_t dwColourType, std::uint32_t dwRGBColour, void* lpUserFn,
                        MetaListS* lpMetas, std::int16_t bInNonLinearTransfo, MATRIX* lpAllMetaLinears);
std::int16_t EXPOBJL1(TreeNodeS* lpNode, std::uint16_t spNode, ObjectS* lpObj, DisplayS* lpDisp,
                      PathS* lpPath, OutlineS* lpOut, FillS* lpFill, MetaListS* lpMetas);
std::int16_t EXPCRVL3(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints, std::int16_t nPoints);
std::int16_t EXPBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                     std::int16_t nBitsPerPixel, std::int16_t wBmpCategory, std::int16_t nBytePerRow,
                     std::uint8_t* lpDataRow);
std::int16_t EXPDONE(void);
std::int16_t WEP(std::int16_t nExitCode);
}

// Pointer types for binding the exports by name (plat::GetProcAddress).
using PFN_EXPWHO = decltype(&EXPWHO);
using PFN_EXPINIT = decltype(&EXPINIT);
using PFN_EXPOBJINFO = decltype(&EXPOBJINFO);
using PFN_EXPOBJL1 = decltype(&EXPOBJL1);
using PFN_EXPCRVL3 = decltype(&EXPCRVL3);
using PFN_EXPBML3 = decltype(&EXPBML3);
using PFN_EXPDONE = decltype(&EXPDONE);
using PFN_WEP = decltype(&WEP);

// ---------------------------------------------------------------------------
// The nine entries of the clipping library ("clip.dll", libclip.so), bound by
// name in this order by EXPINIT. All answers are shorts, 0 meaning failure.
// The library defines them with C linkage and these exact types.
using PFN_CLIPEXIT = std::int16_t (*)(LPCLIPCONTEXT ctx);
using PFN_CLIPGENPGON = std::int16_t (*)(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                                         LPCLIPCONTEXT ctx);
using PFN_CLIPGENPGONPLINE = std::int16_t (*)(POINT* lpPoints, std::uint8_t* lpNodeTypes,
                                              std::int16_t nPoints, LPCLIPCONTEXT ctx);
using PFN_CLIPGENPLINE = std::int16_t (*)(POINT* lpPoints, std::uint8_t* lpNodeTypes, std::int16_t nPoints,
                                          LPCLIPCONTEXT ctx);
using PFN_CLIPINIT = std::int16_t (*)(LPCLIPCONTEXT ctx);
using PFN_RELEASEPGONCLIP = std::int16_t (*)(LPCLIPCONTEXT ctx);
using PFN_RELEASEPLINECLIP = std::int16_t (*)(LPCLIPCONTEXT ctx);
using PFN_SETCLIPPINGREGION = std::int16_t (*)(POINT* lpPoints, std::uint8_t* lpNodeTypes,
                                               std::int16_t nPoints, LPCLIPCONTEXT ctx);
using PFN_CLIPDLLINIT = std::int16_t (*)(HWNDEXP hMainWind, std::uint16_t wHostParam,
                                         LPREQUESTPROC lpRequestProc, std::int16_t bExportArt);

inline constexpr const char* kClipEntryNames[9] = {
    "CLIPEXIT",        "CLIPGENPGON",      "CLIPGENPGONPLINE",  "CLIPGENPLINE", "CLIPINIT",
    "RELEASEPGONCLIP", "RELEASEPLINECLIP", "SETCLIPPINGREGION", "CLIPDLLINIT",
};
