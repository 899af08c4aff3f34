#include "filter/frame/text.h"

#include <cstring>

#include "filter/frame/cliplib.h"
#include "filter/frame/frame.h"
#include "filter/frame/writer.h"
#include "platform/memory/block.h"

namespace {

// 300 points (4 bytes each), then 300 node types right after them.
constexpr std::size_t kOutlineBytes = TEXTOUTLINE_MAXPOINTS * 5u;

std::int16_t AskHost(std::uint16_t request, std::uint16_t wParam, void* data) {
  return gFrame.lpRequestProc ? gFrame.lpRequestProc(request, wParam, data) : 0;
}

}  // namespace

std::int16_t RESERVEBULKOUTLINE() {
  FrameS& f = gFrame;
  if (!f.HCHAROUTLINE) {
    f.HCHAROUTLINE = plat::Block::Alloc(kOutlineBytes);
    if (!f.HCHAROUTLINE) {
      f.LPCHAROUTPOINTS = nullptr;
      f.LPCHAROUTNODETYPES = nullptr;
      f.NPTSINCHAROUTLINE = 0;
      return 0;
    }
    f.LPCHAROUTPOINTS = reinterpret_cast<POINT*>(f.HCHAROUTLINE.data());
    f.LPCHAROUTNODETYPES = f.HCHAROUTLINE.data() + TEXTOUTLINE_MAXPOINTS * 4u;
  }
  TextOutlineBuffersS buffers{f.LPCHAROUTPOINTS, f.LPCHAROUTNODETYPES};
  std::int16_t n = AskHost(REQ_TEXTOUTLINE, TEXTOUTLINE_MAXPOINTS, &buffers);
  // The buffer holds 300 points; a larger answer cannot be true.
  if (n > static_cast<std::int16_t>(TEXTOUTLINE_MAXPOINTS)) n = TEXTOUTLINE_MAXPOINTS;
  f.NPTSINCHAROUTLINE = n > 0 ? n : 0;
  if (f.NPTSINCHAROUTLINE >= 1)
    return SetClippingRegion(f.LPCHAROUTPOINTS, f.LPCHAROUTNODETYPES, f.NPTSINCHAROUTLINE, f.LPCLIPFFILL);
  RAPDB("char outline has 0 pts", 0);
  return 0;
}

std::int16_t RESERVELETTEROUTLINEL3(ObjectS* /*lpObj*/, DisplayS* lpDisp, std::int16_t k) {
  if (!lpDisp || k < 0) return 0;
  const int n = lpDisp->nNumOfPoints;
  std::uint8_t* nt = DispNodeTypes(lpDisp);
  int first = 0;
  for (int letter = 0; letter < k; ++letter) {
    int next = first + 1;
    while (next < n && !(nt[next] & NT_fLetter)) ++next;
    if (next >= n) return 0;  // the display list has fewer letters
    first = next;
  }
  if (first >= n) return 0;
  int end = first + 1;
  while (end < n && !(nt[end] & NT_fLetter)) ++end;
  return SetClippingRegion(DispPoints(lpDisp) + first, nt + first, static_cast<std::int16_t>(end - first),
                           gFrame.LPCLIPFFILL);
}

std::int16_t EXPTEXTOUTLINEL1(const POINT* points, const std::uint8_t* nodeTypes, std::int16_t n,
                              const OutlineS* lpOut, const FillS* lpFill) {
  return WRITECURVEOBJECT(points, nodeTypes, n, lpOut, lpFill, 1);
}

std::int16_t WRITECURVEOBJECT(const POINT* points, const std::uint8_t* nodeTypes, std::int16_t n,
                              const OutlineS* lpOut, const FillS* lpFill, std::int16_t bAnnounce) {
  // Without points there is nothing to write; the host's own level-3 output
  // then stays.
  if (n < 1 || !points || !nodeTypes || !lpOut || !lpFill) return 0;
  const std::size_t un = static_cast<std::size_t>(n);
  plat::Block objBlock = plat::Block::Alloc(5 * un + 112);
  if (!objBlock) return 0;
  plat::Block dispBlock = plat::Block::Alloc(DispBytes(un));
  if (!dispBlock) return 0;

  auto* obj = reinterpret_cast<ObjectS*>(objBlock.data());
  obj->tXPos = 0;
  obj->tYPos = 0;
  obj->mMatrix = MIDENTITYMATRIX;
  obj->cPathType = PATH_CURVE2;
  obj->spPath = sizeof(ObjectS);
  obj->spOut = offsetof(ObjectS, Out);
  obj->spFill = offsetof(ObjectS, Fill);
  obj->Out = *lpOut;
  obj->Fill = *lpFill;

  auto* path = reinterpret_cast<PathS*>(objBlock.data() + sizeof(ObjectS));
  path->nPtNum = static_cast<std::uint16_t>(n);
  path->wCurveAlgo = 0;
  std::memcpy(PathPoints(path), points, 4 * un);
  std::memcpy(PathNodeTypes(path), nodeTypes, un);

  auto* disp = reinterpret_cast<DisplayS*>(dispBlock.data());
  disp->nNumOfPoints = static_cast<std::uint16_t>(n);
  disp->spPoints = static_cast<std::uint16_t>(n + 7);
  std::memcpy(DispNodeTypes(disp), nodeTypes, un);
  std::memcpy(DispPoints(disp), points, 4 * un);

  TreeNodeS blank{};  // BLANKNODE
  if (bAnnounce)
    WriterInfo(FN_OBJBEGIN, 0, &blank, obj, disp, path, &obj->Out, &obj->Fill, 0, 0, nullptr, nullptr, 0,
               nullptr);
  return WriterObjL1(&blank, obj, disp, path, &obj->Out, &obj->Fill, nullptr);
}

namespace {
std::int16_t DrawTextOutlineAlone();
}  // namespace

std::int16_t TextFillStage() {
  FrameS& f = gFrame;
  if (f.BTEXTOBJECT && !f.BCANDOFILL) f.BIGNOREFILLATL3 = 1;
  if (f.BTEXTOBJECT && f.BCANDOFILL && f.LPCUROUT) {
    const std::uint8_t outType = f.LPCUROUT->cType;
    if (f.BDOBULKTEXTOUTLINE) f.LPCUROUT->cType = 0;  // fill now, outline in its own stage
    RESERVEBULKOUTLINE();
    std::int16_t r = EXPTEXTOUTLINEL1(f.LPCHAROUTPOINTS, f.LPCHAROUTNODETYPES, f.NPTSINCHAROUTLINE,
                                      f.LPCUROUT, f.LPCURFILL);
    if (r == 0 && f.LPCUROUT->cType != 0) {
      // The writer could not take fill and outline together: fill alone, and
      // the outline stage draws the outline.
      f.LPCUROUT->cType = 0;
      f.BOUTLINEPENDING = 1;
      r = EXPTEXTOUTLINEL1(f.LPCHAROUTPOINTS, f.LPCHAROUTNODETYPES, f.NPTSINCHAROUTLINE, f.LPCUROUT,
                           f.LPCURFILL);
    }
    f.BIGNOREFILLATL3 = r ? 1 : 0;
    f.LPCUROUT->cType = outType;
    // The host may have run the outline stage first; it then dropped its own
    // outline, counting on this stage to draw it. Draw it now, on its own.
    if (f.BOUTLINEPENDING && f.BOUTLINESTAGEDONE) DrawTextOutlineAlone();
  }
  if (f.BLETTEROBJECT && !f.BTEXTOBJECT) {
    std::int16_t k = AskHost(REQ_LETTERINDEX, 0, nullptr);
    if (k == -1) k = f.NLETTERCOUNT;
    // The letter's region clips the host's fill only when the fill is a
    // clipped fountain; otherwise its fountain context was never started and
    // a refusal to set it must not stop the letter's fill.
    if (f.BOBJECTHASFOUNTFILL && !RESERVELETTEROUTLINEL3(f.LPCUROBJ, f.LPCURDISP, k)) return 0;
    ++f.NLETTERCOUNT;
  }
  return 1;
}

namespace {

// The text's outline without its fill; 1 when the writer took it.
std::int16_t DrawTextOutlineAlone() {
  FrameS& f = gFrame;
  if (!f.LPCUROUT || !f.LPCURFILL) return 0;
  const std::uint8_t fillType = f.LPCURFILL->cType;
  const std::uint8_t outType = f.LPCUROUT->cType;
  f.LPCUROUT->cType = static_cast<std::uint8_t>(outType & ~OUT_SEPARATE);
  f.LPCURFILL->cType = FILL_NONE;
  f.BOUTLINEPENDING = 0;
  RESERVEBULKOUTLINE();
  const std::int16_t r =
      EXPTEXTOUTLINEL1(f.LPCHAROUTPOINTS, f.LPCHAROUTNODETYPES, f.NPTSINCHAROUTLINE, f.LPCUROUT, f.LPCURFILL);
  f.LPCURFILL->cType = fillType;
  f.LPCUROUT->cType = outType;
  return r;
}

}  // namespace

void TextOutlineStage() {
  FrameS& f = gFrame;
  if (!f.BTEXTOBJECT) return;
  if (f.BDOBULKTEXTOUTLINE || f.BOUTLINEPENDING) {
    if (DrawTextOutlineAlone()) f.BIGNOREOUTLINEATL3 = 1;
  } else {
    f.BIGNOREOUTLINEATL3 = 1;  // the fill stage draws the outline with the fill
  }
  f.BOUTLINESTAGEDONE = 1;
}
