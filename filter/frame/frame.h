#pragma once
// The filter frame's state and the few frame routines the writer and the
// fill routines use. One export runs at a time on the host's thread, so the
// whole state is one process-wide record; Reset() brings it back to what it
// is when the library has just been loaded.
#include <cstdint>

#include "abi/host_records.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "platform/module/module.h"
#include "platform/ui/ui.h"

struct FrameS {
  HWNDEXP hMainWind = nullptr;   // owner of the dialogs and message boxes
  plat::HFILE hFile = 0;         // output file opened by the frame; 0: none
  plat::OFSTRUCT OfStruct{};     // filled by the open call
  std::uintptr_t hInstance = 0;  // the library's own instance
  LPREQUESTPROC lpRequestProc = nullptr;
  char CVERSION[30] = {};        // host version string
  char ExportMessages[80] = {};  // filter name (writer)
  char ExportTitle[60] = {};     // file pattern (writer)
  char SZDLLPATH[260] = {};      // the filters' directory, then the path of clip

  plat::HINSTANCE HCLIPPINGLIB = 0;
  PFN_CLIPEXIT LPCLIPEXIT = nullptr;
  PFN_CLIPGENPGON LPCLIPGENPGON = nullptr;
  PFN_CLIPGENPGONPLINE LPCLIPGENPGONPLINE = nullptr;
  PFN_CLIPGENPLINE LPCLIPGENPLINE = nullptr;
  PFN_CLIPINIT LPCLIPINIT = nullptr;
  PFN_RELEASEPGONCLIP LPRELEASEPGONCLIP = nullptr;
  PFN_RELEASEPLINECLIP LPRELEASEPLINECLIP = nullptr;
  PFN_SETCLIPPINGREGION LPSETCLIPPINGREGION = nullptr;
  PFN_CLIPDLLINIT LPCLIPDLLINIT = nullptr;

  std::int16_t BOPENFILE = 1;   // the frame opens the output file
  std::int16_t BCANDOFILL = 1;  // nDrawType bit 2 clear
  std::int16_t BEXPORTART = 0;  // clip fountain fills at level 3

  // What EXPINIT was given, kept for the writer (it reads PageBox).
  std::uint16_t WEXPFILETYPE = 0;
  char CHFILENAME[80] = {};
  void* LPTREE = nullptr;
  RECT BOUNDBOX{};  // top and bottom swapped on arrival
  RECT PageBox{};

  std::int16_t BINOUTLINE = 0;  // between functions 13 and 14
  std::int16_t BINFILL = 0;     // between functions 15 and 16
  std::int16_t BIGNOREOUTLINEATL3 = 0;
  std::int16_t BIGNOREFILLATL3 = 0;
  std::int16_t BOBJECTHASFOUNTFILL = 0;  // this object's fill is clipped through CLIPFFILL
  std::int16_t BBITMAPFAILED = 0;        // reported once at EXPDONE
  MATRIX* LPMETALINEARS = nullptr;       // composed into each object's matrix at level 1

  // Vector pattern state: 1 while a pattern is replayed (inside function 11
  // of the filled object), the matrix that maps pattern coordinates into the
  // current tile, the pattern drawing's box (function 25), the current tile
  // (x, y of its top-left corner, width, height), the filled object's box.
  std::int16_t BINVECTPAT = 0;
  MATRIX MVECTPATSCALE{0x10000, 0, 0, 0, 0x10000, 0};
  RECT RPATTERN{};
  std::int16_t TILEINFO[4] = {};
  RECT ROBJTOFILL{};
  std::int16_t BPATTERNFAILTOLD = 0;  // "Failed to play pattern" traced in this export

  // Arguments of the last EXPOBJL1.
  ObjectS* LPCUROBJ = nullptr;
  DisplayS* LPCURDISP = nullptr;
  PathS* LPCURPATH = nullptr;
  OutlineS* LPCUROUT = nullptr;
  FillS* LPCURFILL = nullptr;
  MetaListS* LPCURMETAS = nullptr;

  std::int16_t BLETTEROBJECT = 0;  // path type 3
  std::int16_t BTEXTOBJECT = 0;    // path type 5
  std::int16_t BDOBULKTEXTOUTLINE = 0;
  std::int16_t BOUTLINEPENDING = 0;
  std::int16_t BOUTLINESTAGEDONE = 0;  // the current object's outline stage has passed
  std::int16_t NLETTERCOUNT = 0;

  // Text outline buffer: 300 points, then 300 node types; kept until EXPDONE.
  plat::Block HCHAROUTLINE;
  POINT* LPCHAROUTPOINTS = nullptr;
  std::uint8_t* LPCHAROUTNODETYPES = nullptr;
  std::int16_t NPTSINCHAROUTLINE = 0;

  char SZVREMOINITFILE[260] = {};  // the host's configuration file

  // Clip contexts owned by the frame, filled by the clipping library.
  ClipContextS CLIPFFILL{};
  ClipContextS CLIPVECTPAT{};
  LPCLIPCONTEXT LPCLIPFFILL = &CLIPFFILL;
  LPCLIPCONTEXT LPCLIPVECTPAT = &CLIPVECTPAT;

  FrameS() = default;
  FrameS(const FrameS&) = delete;
  FrameS& operator=(const FrameS&) = delete;

  // Back to the load state; frees the text outline buffer. A loaded clipping
  // library is not freed here (EXPDONE does that).
  void Reset();
};

// The frame state of this library.
extern FrameS gFrame;

// The identity, kept for the objects the frame builds.
extern const MATRIX MIDENTITYMATRIX;

// Diagnostic trace hook: does nothing in this build.
void RAPDB(const char* message, long number);

// Swaps top and bottom of a rectangle.
void TVXFLIPRECTWIN(RECT* r);

// Runs dialog nDialog of the library's own resources (FilmoutDialog) as a
// modal dialog owned by hOwner, with lpDialogProc as its procedure, and
// returns the value the dialog ended with; -1 when it cannot be shown. Lent
// to the writer.
int LIBRARYDIALOG(HWNDEXP hOwner, const plat::ui::DialogProc& lpDialogProc, int nDialog);

// Fills gFrame.SZVREMOINITFILE with the path of "ORNAGRAF.INI", found through
// WIN.INI's "Ornagraf"/"Dir" entry.
void GETINIPATH();
