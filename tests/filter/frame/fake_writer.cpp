/*
 * Supplies a table of writer functions that log each call they get in the global gWriter and
 * return answers a test has set there. A test calls Reset first, which empties the log and makes
 * the table the frame's writer, then drives the frame and reads the log back. The log keeps the
 * order of arrival across all kinds of call.
 */
#include "tests/filter/frame/fake_writer.h"

#include <cstring>

#include "filter/frame/writer.h"

FakeWriter gWriter;

namespace {

// A call that is lent the frame's record: the record and the output handle.
void RecordFrameCall(WriterCall::Kind kind, const ExpFrameS* lpFrame) {
  WriterCall c{kind};
  if (lpFrame) {
    c.frame = *lpFrame;
    // Follows the pointer now, so the log holds the handle's value at this call even if the frame
    // changes it later.
    if (lpFrame->lphFile) c.file = *lpFrame->lphFile;
  }
  gWriter.calls.push_back(c);
}

std::int16_t FakeWho(const ExpFrameS* lpFrame, FilterInfoS* lpExp) {
  *lpExp = gWriter.info;
  RecordFrameCall(WriterCall::Who, lpFrame);
  return 1;
}

std::int16_t FakeInit(const ExpFrameS* lpFrame) {
  RecordFrameCall(WriterCall::Init, lpFrame);
  return gWriter.initAnswer;
}

std::int16_t FakeInfo(std::int16_t Function, std::uint16_t, TreeNodeS*, ObjectS* lpObj, DisplayS*, PathS*,
                      OutlineS* lpOut, FillS* lpFill, std::uint32_t, std::uint32_t, void*, MetaListS*,
                      std::int16_t, MATRIX*) {
  WriterCall c{WriterCall::Info};
  c.function = Function;
  if (lpObj) {
    c.obj = *lpObj;
    c.hasObj = true;
  }
  if (lpOut) c.out = *lpOut;
  if (lpFill) c.fill = *lpFill;
  gWriter.calls.push_back(c);
  return 1;
}

std::int16_t FakeObjL1(TreeNodeS*, ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                       FillS* lpFill, MetaListS*) {
  WriterCall c{WriterCall::ObjL1};
  // Object, outline and fill must be non-null at this level, unlike in FakeInfo; display list and
  // path may be null.
  c.obj = *lpObj;
  c.hasObj = true;
  c.out = *lpOut;
  c.fill = *lpFill;
  if (lpDisp) {
    c.dispSpPoints = lpDisp->spPoints;
    const POINT* p = DispPoints(lpDisp);
    const std::uint8_t* t = DispNodeTypes(lpDisp);
    c.points.assign(p, p + lpDisp->nNumOfPoints);
    c.types.assign(t, t + lpDisp->nNumOfPoints);
  }
  const auto* objBytes = reinterpret_cast<const std::uint8_t*>(lpObj);
  // Copies the path only when it lies at offset spPath from the object's start. A path stored
  // elsewhere leaves pathBytes empty.
  if (lpPath && reinterpret_cast<const std::uint8_t*>(lpPath) == objBytes + lpObj->spPath) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(lpPath);
    c.pathBytes.assign(b, b + PathBytes(lpPath->nPtNum));
  }
  gWriter.calls.push_back(c);
  // The call is logged before the answer is chosen, so a refused object still shows in the log.
  return gWriter.l1Answer ? gWriter.l1Answer(*lpObj, *lpOut, *lpFill) : 1;
}

std::int16_t FakeObjL3(std::int16_t L3Type, std::int16_t, POINT* lpPoints, std::int16_t nPoints) {
  WriterCall c{WriterCall::ObjL3};
  c.l3Type = L3Type;
  c.points.assign(lpPoints, lpPoints + nPoints);
  gWriter.calls.push_back(c);
  return gWriter.l3Answer;
}

std::int16_t FakeBML3(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t,
                      std::uint8_t*) {
  gWriter.calls.push_back({WriterCall::BML3});
  return gWriter.bmAnswer;
}

std::int16_t FakeDone(const ExpFrameS* lpFrame) {
  RecordFrameCall(WriterCall::Done, lpFrame);
  return 1;
}

}  // namespace

const ExpSpecS FAKEEXPSPEC = {FakeWho, FakeInit, FakeInfo, FakeObjL1, FakeObjL3, FakeBML3, FakeDone};

// Assigning a fresh FakeWriter also restores the default answers and empties l1Answer, so nothing
// carries over between tests.
void FakeWriter::Reset() {
  *this = FakeWriter{};
  SETEXPSPEC(&FAKEEXPSPEC);
}
