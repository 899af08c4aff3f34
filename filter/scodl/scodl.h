#pragma once
// The SCODL record writer: record framing, world-to-SCODL scaling, Bezier
// flattening, paths split into polygons and holes, and the attribute records
// (line width, colour pair). Every number in a SCODL file is big-endian; bit 0
// of every coordinate is the end mark of a point list.
#include <cstddef>
#include <cstdint>

#include "abi/host_records.h"
#include "filter/fill/fill.h"
#include "filter/scodl/stream.h"

// Opcodes.
enum : std::uint8_t {
  SCODL_POLYGON = 0x04,     // filled polygon: outline colour, 0, fill colour, points
  SCODL_HOLE = 0x05,        // hole of the preceding filled polygon: points
  SCODL_OUTLINE = 0x06,     // outline polygon: outline colour, points
  SCODL_ENDOFIMAGE = 0x80,  // one byte 0
  SCODL_LINEWIDTH = 0xD8,   // end type, 16-bit width
  SCODL_TEXTCOLOUR = 0xF2,  // outline colour, fill colour
  SCODL_LUT = 0xF8,         // one byte 0, then 256 red, 256 green, 256 blue
};

// The largest coordinate a point list can carry.
constexpr int SCODL_MAXCOORD = 32766;

// Fixed parts of the records, assembled byte by byte (no struct is written
// to the file as it stands in memory).
union SCODLRecordU {
  struct {
    std::uint8_t cOutlineColour;
    std::uint8_t cReserved;
    std::uint8_t cFillColour;
  } Polygon;
  struct {
    std::uint8_t cEndType;
    std::uint8_t HiByte;
    std::uint8_t LoByte;
  } LineWidth;
  struct {
    std::uint8_t cTextOutlineColour;
    std::uint8_t cTextFillColour;
  } TextColour;
  std::uint8_t cByteOut;
  std::uint8_t bytes[256];
};
static_assert(sizeof(SCODLRecordU) == 256);

// The writer's state. One export at a time; ExpSpecInit starts each export
// from Reset().
struct SCODLWriterS {
  SCOStream fpOutputFile;
  double dScalingFactor = 1.0;
  std::int16_t bWriteError = 0;
  std::int32_t lDataLength = 0;
  std::int16_t bWriteEndOfImage = 1;
  std::int16_t bCancelled = 0;
  std::int16_t nCurrentEndCap = 0;
  std::int16_t nCurrentLineWidth = 0;
  std::int16_t bNoOutline = 0;
  std::int16_t bDoNotFill = 1;
  std::int16_t nCurrentOutlineColour = 0;
  std::int16_t nCurrentFillColour = 0;
  std::int16_t bPolygonIsClosed = 0;
  std::int16_t bPolygonsAreHoles = 0;
  SCODLRecordU SCODLRecord{};
  // Of the frame, kept from ExpSpecInit for the rest of the export.
  HWNDEXP hOwner = nullptr;        // owner of the message boxes
  plat::HFILE* lphFile = nullptr;  // the frame's output handle

  // Forgets an open stream without closing it: the handle is the frame's.
  void Reset();
};
extern SCODLWriterS gSCODL;

// Flattening table: row 0 t^3, row 1 3*t^2*(32-t), t = 0..32.
extern const std::uint16_t BezierLut[2][33];

int WriteSCODLRecord(std::uint8_t nSCODLId, const void* pFixedData, std::int16_t nFixedDataSize,
                     const void* pVariableData, std::int32_t lVariableDataSize);

int SCOOutputCoordinate(std::int16_t nValue, int bSetLSB);
int SCOOutputPoint(const POINT* lpPoint, int bLastPoint);
int SCOPathIsClosed(const std::uint8_t* lpNodetypes, int nPoints);
int SCOWritePolygonRecord(const std::uint8_t* lpNodetypes, const POINT* lpPoints, int nPoints);
int SCOOutputCurve(const std::uint8_t* lpNodetypes, const POINT* lpPoints, int nPoints);
int SCOOutputText(const std::uint8_t* lpNodetypes, const POINT* lpPoints, int nPoints);

int CMFCallBackNoOutline();
int CMFCallBackUniformOutline(int nCyan, int nMagenta, int nYellow, int nBlack);
int CMFCallBackNoFill();
int CMFCallBackUniformFill(int nCyan, int nMagenta, int nYellow, int nBlack);
int CMFCallBackLineCaps(int nLineCaps);
int CMFCallBackLineWidths(int nLineWidth);

// The part of ExpSpecInit that follows the options: opens the stream on the
// frame's handle, sets the scaling from the page box and writes the start of
// the file. 1 ok, 0 the file cannot be started.
int SCOStartFile(const RECT& PageBox, plat::HFILE hFile);

// Band callback of the fountain fills (CLPFOUNTAINCALLBACK): one band or
// ring as a filled polygon without outline in its colour. lColour is RGB
// with red in the low byte; hDC is not used. Returns 1.
std::int16_t SCOFountainCallBack(HDCEXP hDC, POINT* lpPoints, std::uint8_t* lpNodetypes, std::int16_t nPoints,
                                 std::int32_t lColour);
