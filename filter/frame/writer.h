#pragma once
// The writer the frame calls: one const table of routines (ExpSpecS),
// chosen by whoever puts the library together (libfilmout.so takes the
// SCODL writer, the frame's tests a recording one). Each call below answers
// for a routine the table leaves null: nothing to identify, no file started,
// objects back to the host, level-3 primitives and bitmaps refused.
#include <cstdint>

#include "abi/host_records.h"
#include "filter/scodl/expspec.h"

// Sets the writer; kept across FrameS::Reset. Null: no writer.
void SETEXPSPEC(const ExpSpecS* lpSpec);
const ExpSpecS* GETEXPSPEC();

// What the writer gets of the frame state, built anew for each call.
ExpFrameS EXPFRAMEFORWRITER();

std::int16_t WriterWho(FilterInfoS* lpExp);
std::int16_t WriterInit();
std::int16_t WriterInfo(std::int16_t Function, std::uint16_t spNode, TreeNodeS* lpNode, ObjectS* lpObj,
                        DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut, FillS* lpFill,
                        std::uint32_t dwColourType, std::uint32_t dwRGBColour, void* lpUserFn,
                        MetaListS* lpMetas, std::int16_t bInNonLinearTransfo, MATRIX* lpAllMetaLinears);
std::int16_t WriterObjL1(TreeNodeS* lpNode, ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                         FillS* lpFill, MetaListS* lpMetas);
std::int16_t WriterObjL3(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints, std::int16_t nPoints);
std::int16_t WriterBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                        std::int16_t nBitsPerPixel, std::int16_t wBmpCategory, std::int16_t nBytePerRow,
                        std::uint8_t* lpDataRow);
std::int16_t WriterDone();
