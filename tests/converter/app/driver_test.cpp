// The driver and the main window's commands over a small reader made for
// the test (row 0), which lists the *.TDF files of the current directory and
// delivers squares for a table of keys.
#include "app_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "converter/app/dialogs.h"
#include "converter/app/mainwin.h"
#include "converter/core/pentet.h"
#include "converter/resources/templates.h"
#include "tests/support/installed_fonts.h"

namespace {

namespace pu = plat::ui;
using pu::DialogAction;

// ---- the test reader -------------------------------------------------------------

struct FakeFont {
  std::vector<std::uint16_t> keys = {65, 66, 67};
  int kernPairsPerKey = 0;  // kern pairs on each of keys 65 and 66
  bool prepFails = false;
};
// Shapes what the fake reader delivers. It is global because the reader's functions get no context
// argument; DriverTest::SetUp puts the defaults back.
FakeFont gFont;
// The search lives on between calls of FakeList, so a later page goes on where the page before it
// ended.
plat::dosfs::DirSearch gSearch;
bool gSearchLive = false;
std::size_t gNextChar = 0;
// Holds the text FakeList returns, as the pointer must outlive the call. The next call that lists
// a font overwrites it.
std::string gListText;

int gFontsListed = 0;  // fonts the lister filled entries for (the real ones open each)

bool NextTdf(plat::dosfs::DirSearch* s, plat::dosfs::FindData* fd, bool first) {
  return first ? s->First(plat::dosfs::CurrentDirectory() + "\\" + ListPattern("*.TDF"), 0, fd) : s->Next(fd);
}

// Lists one font per call and returns its text, or null when the search has run out. A nonzero
// first starts a new search, except with a full page: then the call is a question whether more
// fonts follow, answered without listing one. The caller has to stop at MAX_AVAIL_FONTS, as the
// index is not checked here.
const char* FakeList(int first) {
  ConvertState& cs = Conv();
  plat::dosfs::FindData fd;
  if (first && cs.nNumAvailFonts == MAX_AVAIL_FONTS) {
    // Looks ahead on a copy, so gSearch itself does not move. With 33 files the probe finds
    // F32.TDF, and the next page still starts with it.
    plat::dosfs::DirSearch copy = gSearch;
    return gSearchLive && copy.Next(&fd) ? "more" : nullptr;
  }
  bool ok;
  if (first) {
    cs.nNumAvailFonts = 0;
    ok = NextTdf(&gSearch, &fd, true);
    gSearchLive = ok;
  } else {
    // Goes on in a search already under way. The count is left as it is, so a caller that wants a
    // new page must have set it to 0 before.
    ok = gSearchLive && NextTdf(&gSearch, &fd, false);
  }
  if (!ok) {
    gSearchLive = false;
    return nullptr;
  }
  int i = cs.nNumAvailFonts++;
  ++gFontsListed;
  std::snprintf(cs.szFontFiles[i], FONTFILE_LEN, "%s", fd.name.c_str());
  // F01.TDF gives the base F01, the short name "Fake F01" and the family "Fake Family F01". A name
  // without a dot is taken whole, as find then returns npos.
  std::string base = fd.name.substr(0, fd.name.find('.'));
  std::snprintf(cs.szShortFaceNames[i], SHORTFACE_LEN, "Fake %s", base.c_str());
  std::snprintf(cs.szFaceNames[i], FACENAME_LEN, "Fake Family %s", base.c_str());
  gListText = cs.szShortFaceNames[i];
  return gListText.c_str();
}

// Works from iFontSelected and ignores the handle, so a font must be selected first. The name
// buffer must hold 80 bytes.
int FakeName(plat::HFILE, char* name, std::uint16_t* style) {
  const ConvertState& cs = Conv();
  std::string f = cs.szFontFiles[cs.iFontSelected];
  std::snprintf(name, 80, "%s", f.substr(0, f.find('.')).c_str());
  *style = STYLE_NORMAL;
  return 1;
}

int FakePrep(plat::HFILE, std::uint16_t* em) {
  *em = 512;
  // Rewinds the characters, so a second conversion in one test gets the whole table again.
  gNextChar = 0;
  return gFont.prepFails ? 0 : 1;
}

// Delivers one character per call, in the order of gFont.keys, and 0 once they are used up. The
// outline is a square of 200 units: up from the origin, right, then down, with the contour end
// flagged on the last point. The block is moved out, so the caller owns it.
int FakeChar(plat::HFILE, plat::Block* out, std::int16_t* width, std::uint16_t* key) {
  if (gNextChar >= gFont.keys.size()) return 0;
  *key = gFont.keys[gNextChar++];
  *width = 300;
  plat::Block b = plat::Block::Alloc(2 + 4 * PENTET_SIZE);
  SetPentetCount(b, 4);
  PutPentet(b, 0, {0, 0, PF_MOVETO});
  PutPentet(b, 1, {0, 200, PF_LINETO});
  PutPentet(b, 2, {200, 200, PF_LINETO});
  PutPentet(b, 3, {200, 0, std::uint8_t(PF_LINETO | PF_CONTOUREND)});
  *out = std::move(b);
  return 1;
}

void FakeClose(plat::HFILE) {}

void FakeKerns(plat::HFILE, FFOFFSETENTRY* entries, std::uint16_t first) {
  if (gFont.kernPairsPerKey == 0) return;
  for (std::uint16_t k : {65, 66}) {
    int n = gFont.kernPairsPerKey;
    // One pair more than asked for, as a zero pair ends the list. At 9000 pairs a list is 9001
    // entries long, and the two lists together go past 64 KB.
    plat::Block b = plat::Block::Alloc(std::size_t(n + 1) * QGL_KERNPAIR_SIZE);
    for (int i = 0; i < n; ++i) PutKernPair(b, i, {std::uint16_t(65 + i % 3), -10});
    PutKernPair(b, n, {0, 0});
    entries[k - first].hKern = std::move(b);
  }
}

// Puts the fake reader in row 0 and points KERNOLA.INI at C:\SRC, but does not create the window:
// a test first lays out its fonts and then calls Open, which lists them.
class DriverTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    gFont = FakeFont();
    gSearchLive = false;
    // This follows the base set-up because ResetAll also resets the format table and would drop
    // the row.
    ReaderRows()[CNVT_BITSTREAM] = {FakeList, FakeName, FakePrep, FakeChar, FakeClose, FakeKerns};
    fs::create_directories(C() / "SRC");
    WriteHostFile(KernolaIni(),
                  "[KernolaConfig]\r\nKernolaConversion=0\r\nTdfFiles=C:\\SRC\\\r\n\r\n[OrnagrafFonts]\r\n");
  }
  void MakeFonts(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TDF", i);
      WriteHostFile(C() / "SRC" / name, "font");
    }
  }
  void Open() {
    ASSERT_TRUE(window.Create(root.string()));
    w = window.hwnd();
  }
  void TearDown() override {
    // The window goes first, while the backend and the module state are still in place.
    window.Destroy();
    AppTest::TearDown();
  }
  std::string Status() { return pu::GetDlgItemText(w, IDC_STATUS); }
  fs::path Fonts() const { return C() / "ORNAGRAF" / "FONTS"; }

  MainWindow window;
  pu::HWND w = nullptr;
};

TEST_F(DriverTest, PagesOf32Fonts) {
  struct Case {
    int files;
    int firstPage;
    bool more;
    int secondPage;
    std::string secondStatus;
  };
  // A full page of 32 turns on More Files only if another font follows: 32 files leave it off, 33
  // turn it on. The status counts across pages while nNumAvailFonts counts the page, so 70 files
  // show "64 fonts found" with 32 listed on the second.
  const Case cases[] = {
      {0, 0, false, 0, ""},
      {5, 5, false, 0, ""},
      {32, 32, false, 0, ""},
      {33, 32, true, 1, "33 fonts found"},
      {70, 32, true, 32, "64 fonts found"},
  };
  for (const Case& c : cases) {
    fs::remove_all(C() / "SRC");
    fs::create_directories(C() / "SRC");
    MakeFonts(c.files);
    // Each row is a fresh start: the old window goes before the state is reset, and the backend
    // and the fake row have to be put back after the reset.
    window.Destroy();
    ResetAll();
    std::string err;
    ASSERT_TRUE(SetUpEnvironment(root.string(), &err));
    pu::SetBackend(&ui);
    ReaderRows()[CNVT_BITSTREAM] = {FakeList, FakeName, FakePrep, FakeChar, FakeClose, FakeKerns};
    Open();
    SCOPED_TRACE(c.files);
    EXPECT_EQ(Conv().nNumAvailFonts, c.firstPage);
    EXPECT_EQ(pu::ListGetCount(w, IDC_FONTLIST), c.firstPage);
    EXPECT_EQ(pu::IsWindowEnabled(w, IDC_MOREFILES), c.more);
    EXPECT_EQ(Status(),
              c.files ? std::to_string(c.firstPage) + " fonts found" : "no fonts of that type found");
    if (c.more) {
      ASSERT_TRUE(pu::user::Click(w, IDC_MOREFILES));
      EXPECT_EQ(Conv().nNumAvailFonts, c.secondPage);
      EXPECT_EQ(Status(), c.secondStatus);
    }
  }
}

// A font asked for by name is listed alone, whatever its place in the
// folder: no page before it is filled and no font before it read.
TEST_F(DriverTest, ANamedFontIsListedAloneWithoutThePagesBeforeIt) {
  struct Case {
    const char* name;
    int index;  // -1: not listed
  };
  const Case cases[] = {
      {"F69.TDF", 0},  {"f00.tdf", 0},        {"F33.TDF", 0}, {"F70.TDF", -1},  // no such file
      {"F05.AFM", -1},                                                          // not of the type
      {"", -1},        {"ABCDEFGH.TDFX", -1},                                   // no 8.3 name
  };
  MakeFonts(70);
  WriteHostFile(C() / "SRC" / "F05.AFM", "metrics");
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the fonts listed for this name alone. At most one may be read even for F69.TDF, which
    // stands on the third page of the folder.
    gFontsListed = 0;
    int i = ListNamedFont(w, c.name);
    EXPECT_EQ(i, c.index);
    EXPECT_LE(gFontsListed, 1);
    EXPECT_FALSE(pu::IsWindowEnabled(w, IDC_MOREFILES));
    EXPECT_EQ(Conv().szListOnly[0], '\0');  // the next listing is the whole folder again
    if (c.index < 0) continue;
    EXPECT_EQ(pu::ListGetCount(w, IDC_FONTLIST), 1);
    EXPECT_STRCASEEQ(Conv().szFontFiles[i], c.name);
    EXPECT_EQ(Status(), "1 fonts found");
    ASSERT_TRUE(pu::user::Select(w, IDC_FONTLIST, i));
    EXPECT_EQ(Conv().nState, 1);
  }
  // The window lists its pages as before.
  gFontsListed = 0;
  // Of the 70 fonts the first 32 are listed again, so the search for a single name has left
  // nothing behind.
  FillFontListBox(w, 1);
  EXPECT_EQ(Conv().nNumAvailFonts, 32);
  EXPECT_TRUE(pu::IsWindowEnabled(w, IDC_MOREFILES));
}

TEST_F(DriverTest, SelectAndConvertInstallsTheFont) {
  MakeFonts(2);
  Open();
  // Item 1 is F01.TDF. The file name comes from FakeName with .qgl added, and the blank in "Fake
  // F01" becomes an underscore in the name field.
  ASSERT_TRUE(pu::user::Select(w, IDC_FONTLIST, 1));
  EXPECT_TRUE(Conv().nState);
  EXPECT_EQ(pu::GetDlgItemText(w, IDC_FILENAME), "F01.qgl");
  EXPECT_EQ(pu::GetDlgItemText(w, IDC_NAME), "Fake_F01");
  EXPECT_TRUE(pu::IsDlgButtonChecked(w, IDC_NORMAL));
  ASSERT_TRUE(pu::user::Click(w, IDC_CONVERT));
  EXPECT_EQ(App().nConvertsDone, 1);
  EXPECT_EQ(Status(), "saved new font in C:\\ORNAGRAF\\FONTS\\F01.QGL");
  EXPECT_TRUE(fs::exists(Fonts() / "F01.QGL"));
  EXPECT_NE(ReadHostFile(OrnagrafIni()).find("Fake_F01=1 F01.QGL 0"), std::string::npos);
  EXPECT_NE(ReadHostFile(KernolaIni()).find("Fake_F01=1 F01.QGL 0\r\n"), std::string::npos);
  EXPECT_FALSE(Conv().nState);
  EXPECT_FALSE(pu::IsWindowEnabled(w, IDC_CONVERT));
}

TEST_F(DriverTest, AutoInstallOffLeavesOrnagrafIniAlone) {
  MakeFonts(1);
  fs::create_directories(C() / "OUT");
  Open();
  std::string before = ReadHostFile(OrnagrafIni());
  ASSERT_TRUE(pu::user::Menu(w, IDM_AUTOINSTALL));
  EXPECT_FALSE(App().bAutoSave);
  EXPECT_TRUE(pu::IsWindowEnabled(w, IDC_DESTDIR));
  pu::user::Type(w, IDC_DESTDIR, "C:\\OUT");
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_CONVERT);
  EXPECT_TRUE(fs::exists(C() / "OUT" / "F00.QGL"));
  EXPECT_EQ(ReadHostFile(OrnagrafIni()), before);
  EXPECT_NE(ReadHostFile(KernolaIni()).find("Fake_F00=1 F00.QGL 0"), std::string::npos);
}

TEST_F(DriverTest, KeysAbove300AreDroppedSilently) {
  MakeFonts(1);
  gFont.keys = {65, 301, 66};
  Open();
  std::vector<std::string> progress;
  // The status line is overwritten as the conversion runs, so its text is collected at each
  // repaint of the main window.
  ui.SetRepaintObserver([&](const pu::Window& win) {
    if (&win == w) progress.push_back(win.Find(IDC_STATUS)->text);
  });
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_CONVERT);
  EXPECT_EQ(App().nConvertsDone, 1);
  bool saw301 = false, sawA = false;
  for (const std::string& s : progress) {
    saw301 |= s.find("(301)") != std::string::npos;
    sawA |= s == "registered the char A (65)";
  }
  EXPECT_TRUE(sawA);
  EXPECT_FALSE(saw301);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(DriverTest, KernsPastTheLimitAbortAndLeaveTheOtherStyleIntact) {
  MakeFonts(1);
  Open();
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_CONVERT);
  ASSERT_EQ(App().nConvertsDone, 1);
  // Taken after a good normal font. The failing bold one goes to the same F00.QGL, and these bytes
  // must come through its abort unchanged.
  std::string normal = ReadHostFile(Fonts() / "F00.QGL");
  std::string ornagraf = ReadHostFile(OrnagrafIni());
  std::string kernola = ReadHostFile(KernolaIni());

  gFont.kernPairsPerKey = 9000;  // 2 x 36 KB of kern lists
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_BOLD);
  pu::user::Click(w, IDC_CONVERT);
  EXPECT_EQ(App().nConvertsDone, 1);
  EXPECT_EQ(App().nConvertsFailed, 1);
  EXPECT_EQ(Status(), "Font conversion aborted.");
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().text,
            "The font is too complicated to convert.  The file size has exceeded 64kbytes.");
  EXPECT_EQ(ReadHostFile(Fonts() / "F00.QGL"), normal);
  EXPECT_EQ(ReadHostFile(OrnagrafIni()), ornagraf);
  EXPECT_EQ(ReadHostFile(KernolaIni()), kernola);
}

// Nothing stood in F00.QGL before, so here the abort removes the file, where the test above has to
// keep the earlier contents. ORNAGRAF.INI gets no line for it either.
TEST_F(DriverTest, ANewFileThatAbortsIsRemoved) {
  MakeFonts(1);
  gFont.kernPairsPerKey = 9000;
  Open();
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_CONVERT);
  EXPECT_FALSE(fs::exists(Fonts() / "F00.QGL"));
  EXPECT_EQ(ReadHostFile(OrnagrafIni()).find("F00"), std::string::npos);
}

TEST_F(DriverTest, OverwriteQuestionAnsweredNoKeepsTheFile) {
  MakeFonts(1);
  Open();
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_CONVERT);
  std::string first = ReadHostFile(Fonts() / "F00.QGL");
  // Other keys make other bytes, so the comparison below would show an overwrite.
  gFont.keys = {70, 71};
  pu::user::Select(w, IDC_FONTLIST, 0);
  pu::user::Click(w, IDC_CONVERT);  // the policy answers No
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().text, "Font exists; overwrite?");
  EXPECT_EQ(ui.boxes().back().caption, "KERNOLA Warning");
  EXPECT_EQ(ui.boxes().back().answer, pu::IDNO);
  EXPECT_EQ(ReadHostFile(Fonts() / "F00.QGL"), first);
  EXPECT_EQ(App().nConvertsFailed, 1);
}

TEST_F(DriverTest, ConvertCommandWithoutAFont) {
  MakeFonts(1);
  Open();
  pu::user::Click(w, IDC_CONVERT);  // disabled: nothing happens
  EXPECT_TRUE(ui.boxes().empty());
  // Enabling the button by hand gets the click past the disabled control, to the check inside the
  // command itself.
  pu::EnableWindow(w, IDC_CONVERT, true);
  pu::user::Click(w, IDC_CONVERT);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Before converting, you must select a font from the list.");
}

TEST_F(DriverTest, MissingSourceAsksForTheFileAndCancelGivesNoData) {
  MakeFonts(1);
  Open();
  // Removed after Open, so the font is still in the list. No dialog script is queued, so the
  // backend cancels the file dialog that selecting the font brings up.
  fs::remove(C() / "SRC" / "F00.TDF");
  pu::user::Select(w, IDC_FONTLIST, 0);
  EXPECT_FALSE(Conv().nState);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text,
            "The required font F00.TDF is not in this directory. Please select the correct directory. If "
            "you are converting from floppy, please insert the floppy now.");
  ASSERT_EQ(ui.dialogs().size(), 1u);
  EXPECT_EQ(ui.dialogs()[0].dialogId, DLG_FILEOPEN);
}

TEST_F(DriverTest, StoredDirectoryOnAMissingDriveFallsBackToTheCurrentOne) {
  MakeFonts(1);
  WriteHostFile(
      KernolaIni(),
      "[KernolaConfig]\r\nKernolaConversion=0\r\nTdfFiles=Q:\\NOWHERE\\\r\n\r\n[OrnagrafFonts]\r\n");
  Open();
  // Drive Q is not mapped. Both the field and the stored key change to the current directory, so
  // the old path does not linger in the settings.
  EXPECT_EQ(pu::GetDlgItemText(w, IDC_SRCDIR), "C:\\");
  EXPECT_STREQ(GetConfigData("TdfFiles"), "C:\\");
}

TEST_F(DriverTest, ConvertAllConvertsEveryListedFont) {
  MakeFonts(3);
  Open();
  // The one queued answer is for the question before the batch; the single box counted below shows
  // that no font brought up another.
  ui.QueueAnswers({pu::IDOK});
  ASSERT_TRUE(pu::user::Menu(w, IDM_CONVERTALL));
  EXPECT_EQ(App().nConvertsDone, 3);
  for (const char* f : {"F00.QGL", "F01.QGL", "F02.QGL"}) EXPECT_TRUE(fs::exists(Fonts() / f)) << f;
  EXPECT_FALSE(Report().fConvertAll);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Kernola");
}

TEST_F(DriverTest, ConvertAllStopsWhenTheDiskIsFull) {
  MakeFonts(3);
  Open();
  plat::SetDriveSizeLimit('C', 1);  // nothing more fits
  ui.QueueAnswers({pu::IDOK});
  // F00 fails, and F01 and F02 are not tried: the failed count takes in all three, the untried
  // count just the two.
  pu::user::Menu(w, IDM_CONVERTALL);
  EXPECT_EQ(App().nConvertsDone, 0);
  // The open failure is shown even in a batch, and stops it after one font.
  ASSERT_GE(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[1].caption, "KERNOLA Warning");
  // The two fonts it never came to are not converted either.
  EXPECT_EQ(App().nConvertsFailed, 3);
  EXPECT_EQ(App().nBatchUntried, 2);
  EXPECT_TRUE(App().bBatchStopped);
  EXPECT_TRUE(Report().bDiskNotFull);
  plat::SetDriveSizeLimit('C', -1);
}

// A font that cannot be selected stops the batch: it and the fonts after
// it count as not converted.
TEST_F(DriverTest, ConvertAllStopsAtAFontThatCannotBeSelected) {
  MakeFonts(4);
  Open();
  // F00 converts, F01 cannot be selected, F02 and F03 are not tried: done 1, failed 3, untried 2.
  fs::remove(C() / "SRC" / "F01.TDF");
  ui.QueueAnswers({pu::IDOK});
  pu::user::Menu(w, IDM_CONVERTALL);
  EXPECT_EQ(App().nConvertsDone, 1);
  EXPECT_EQ(App().nConvertsFailed, 3);
  EXPECT_EQ(App().nBatchUntried, 2);
  EXPECT_TRUE(App().bBatchStopped);
  EXPECT_FALSE(fs::exists(Fonts() / "F02.QGL"));
  // A batch that goes through is not marked.
  fs::remove_all(C() / "SRC");
  fs::create_directories(C() / "SRC");
  MakeFonts(2);
  // Lists the refilled folder again. The counters run on across batches, so two more fonts bring
  // done from 1 to 3.
  pu::user::Click(w, IDC_NEWDIR);
  ui.QueueAnswers({pu::IDOK});
  pu::user::Menu(w, IDM_CONVERTALL);
  EXPECT_FALSE(App().bBatchStopped);
  EXPECT_EQ(App().nConvertsDone, 3);
}

// "More Files" goes on in the directory of the pages before it, where a
// file dialog has moved the current directory elsewhere in between (as the
// visual font of a substitution moves it to its own folder): the source
// directory stays, and the fonts of the next page are found.
TEST_F(DriverTest, MoreFilesListsTheFoldersNextPageWhereverTheCurrentDirectoryWent) {
  MakeFonts(MAX_AVAIL_FONTS + 2);
  fs::create_directories(C() / "VISUAL");
  Open();
  ui.QueueAnswers({pu::IDOK});
  pu::user::Menu(w, IDM_CONVERTALL);
  EXPECT_EQ(App().nConvertsDone, MAX_AVAIL_FONTS);
  ASSERT_TRUE(plat::dosfs::ChangeDirectory("C:\\VISUAL"));
  ASSERT_TRUE(pu::IsWindowEnabled(w, IDC_MOREFILES));
  ASSERT_TRUE(pu::user::Click(w, IDC_MOREFILES));
  EXPECT_EQ(pu::GetDlgItemText(w, IDC_SRCDIR), "C:\\SRC\\");
  EXPECT_STREQ(GetConfigData("TdfFiles"), "C:\\SRC\\");
  ASSERT_EQ(Conv().nNumAvailFonts, 2);
  ui.QueueAnswers({pu::IDOK});
  pu::user::Menu(w, IDM_CONVERTALL);
  EXPECT_EQ(App().nConvertsDone, MAX_AVAIL_FONTS + 2);
  EXPECT_EQ(App().nConvertsFailed, 0);
  // F33 is the last of the 34 fonts, so the second page was converted to its end.
  EXPECT_TRUE(fs::exists(Fonts() / "F33.QGL"));
  // NewDir lists the directory the dialog ends in.
  ASSERT_TRUE(plat::dosfs::ChangeDirectory("C:\\VISUAL"));
  pu::user::Click(w, IDC_NEWDIR);
  EXPECT_EQ(pu::GetDlgItemText(w, IDC_SRCDIR), "C:\\VISUAL\\");
}

TEST_F(DriverTest, TypeSwitchSetsLabelsMenusAndTheStoredType) {
  Open();
  struct Case {
    int position, type;
    const char* label;
    bool reinstall, convertAll, setKern;
  };
  // Position and type agree up to 6. Type 7 has no entry in the list, so positions 7 and 8 stand
  // for types 8 and 9.
  const Case cases[] = {
      {6, 6, "Ornagraf Name:", true, true, false},        {3, 3, "Ornagraf Name:", true, true, true},
      {5, 5, "Ornagraf Name:", true, true, true},         {7, 8, "PostScript FontName:", false, false, false},
      {8, 9, "PostScript FontName:", false, true, false}, {0, 0, "Ornagraf Name:", true, true, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pu::user::Select(w, IDC_TYPELIST, c.position));
    EXPECT_EQ(Conv().nCnvtType, c.type);
    EXPECT_EQ(pu::GetDlgItemText(w, IDC_NAMELABEL), c.label);
    EXPECT_EQ(!(pu::GetMenuState(w, IDM_REINSTALL) & plat::res::MF_GRAYED), c.reinstall) << c.type;
    EXPECT_EQ(!(pu::GetMenuState(w, IDM_CONVERTALL) & plat::res::MF_GRAYED), c.convertAll) << c.type;
    EXPECT_EQ(!(pu::GetMenuState(w, IDM_SETKERN) & plat::res::MF_GRAYED), c.setKern) << c.type;
    EXPECT_STREQ(GetConfigData("KernolaConversion"), std::to_string(c.type).c_str());
  }
}

TEST_F(DriverTest, ATypeWithoutItsReaderSaysSo) {
  Open();
  ReaderRows()[CNVT_DIGIFONT] = ReaderRow();  // as in a build without the DigiFont reader
  pu::user::Select(w, IDC_TYPELIST, 1);
  EXPECT_EQ(Status(), "DigiFont conversion is not available in this build.");
  EXPECT_EQ(pu::ListGetCount(w, IDC_FONTLIST), 0);
  EXPECT_FALSE(pu::IsWindowEnabled(w, IDC_MOREFILES));
}

TEST_F(DriverTest, StoredNimbusQStaysTheTypeShownOnePositionLower) {
  WriteHostFile(KernolaIni(), "[KernolaConfig]\r\nKernolaConversion=7\r\n\r\n[OrnagrafFonts]\r\n");
  Open();
  EXPECT_EQ(Conv().nCnvtType, 7);
  EXPECT_TRUE(TypeAvailable(7));
  EXPECT_EQ(pu::ListGetCurSel(w, IDC_TYPELIST), 6);
  EXPECT_EQ(pu::ListGetCount(w, IDC_TYPELIST), 9);
  // The list has no entry for it: choosing what is shown there is type 6.
  pu::user::Select(w, IDC_TYPELIST, 5);
  pu::user::Select(w, IDC_TYPELIST, 6);
  EXPECT_EQ(Conv().nCnvtType, 6);
}

TEST_F(DriverTest, ReinstallCopiesRecordedFontsWhoseFilesExist) {
  Open();
  WriteHostFile(Fonts() / "HERE.QGL", "x");
  // The recorded value names the file, and that file is looked for in the fonts directory:
  // HERE.QGL exists and GONE.QGL does not, so Here is copied and Gone is reported.
  SetConfigFont("Here", "1 HERE.QGL 0");
  SetConfigFont("Gone", "2 GONE.QGL 0");
  pu::user::Menu(w, IDM_REINSTALL);
  std::string ini = ReadHostFile(OrnagrafIni());
  EXPECT_NE(ini.find("Here=1 HERE.QGL 0"), std::string::npos);
  EXPECT_EQ(ini.find("Gone"), std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"The font Gone was not found. Not installed."});
}

TEST_F(DriverTest, SecondCopyIsRefused) {
  Open();
  MainWindow second;
  EXPECT_FALSE(second.Create(root.string()));
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().text,
            "KERNOLA is already running. Look around your desktop; it's there somewhere.");
}

TEST_F(DriverTest, HelpOpensTheApplicationsHelpFile) {
  Open();
  pu::user::Key(w, plat::res::VK_F1);
  ASSERT_EQ(ui.helpRequests().size(), 1u);
  EXPECT_NE(ui.helpRequests()[0].find("C:\\ORNAGRAF\\kernola.hlp"), std::string::npos);
  // Rewriting the file with just the FontsDir entry takes away what the help path was built from,
  // and a question mark stands in the place of the directory.
  WriteHostFile(OrnagrafIni(), "[OrnagrafConfig]\r\nFontsDir=C:\\ORNAGRAF\\FONTS\\\r\n");
  EXPECT_EQ(HelpFilePath(), "?\\kernola.hlp");
}

TEST_F(DriverTest, KernToleranceDefaultsAndDialog) {
  Open();
  pu::user::Select(w, IDC_TYPELIST, 5);  // TypeDirector
  struct Case {
    const char* typed;
    int expected;
  };
  // The typed percentage is held between 6 and 50: 3 rises to 6, 75 falls to 50, 20 stays. Text
  // that is no number ends at the lower limit too.
  const Case cases[] = {{"3", 6}, {"75", 50}, {"20", 20}, {"abc", 6}};
  for (const Case& c : cases) {
    Conv().bUserHasSetKernPercentage = false;
    ui.QueueDialog(DLG_KERN, {DialogAction::TypeText(241, c.typed), DialogAction::Press(1)});
    pu::user::Menu(w, IDM_SETKERN);
    EXPECT_EQ(Conv().nPercentKern, c.expected) << c.typed;
    EXPECT_TRUE(Conv().bUserHasSetKernPercentage);
  }
  // The defaults: 10 for TypeDirector, 25 with an italic style checked.
  Conv().bUserHasSetKernPercentage = false;
  ApplyKernDefaults(w);
  EXPECT_EQ(Conv().nPercentKern, 10);
  pu::CheckDlgButton(w, IDC_ITALIC, pu::BST_CHECKED);
  ApplyKernDefaults(w);
  EXPECT_EQ(Conv().nPercentKern, 25);
  // A locked value stays.
  ui.QueueDialog(DLG_KERN,
                 {DialogAction::TypeText(241, "30"), DialogAction::Press(242), DialogAction::Press(1)});
  pu::user::Menu(w, IDM_SETKERN);
  EXPECT_TRUE(Conv().bUserHasLockedKernPercentage);
  // With the set flag cleared and italic still checked the default would be 25; the lock set
  // through control 242 keeps 30.
  Conv().bUserHasSetKernPercentage = false;
  ApplyKernDefaults(w);
  EXPECT_EQ(Conv().nPercentKern, 30);
}

}  // namespace

TEST_F(DriverTest, StartingInAnExportTypeWritesNoDestinationKey) {
  struct Case {
    int type;
    const char* key;
  };
  const Case cases[] = {{8, "OtlSaveDir"}, {9, "PfbSaveDir"}};
  for (const Case& c : cases) {
    window.Destroy();
    ResetAll();
    std::string err;
    ASSERT_TRUE(SetUpEnvironment(root.string(), &err)) << err;
    WriteHostFile(KernolaIni(), "[KernolaConfig]\r\nKernolaConversion=" + std::to_string(c.type) +
                                    "\r\n\r\n[OrnagrafFonts]\r\n");
    Open();
    ASSERT_EQ(Conv().nCnvtType, c.type);
    // Start-up only shows the destination; nothing has been left yet.
    EXPECT_EQ(GetConfigData(c.key), nullptr) << c.key;
    // Leaving the type stores what the field holds, upper-cased.
    pu::SetDlgItemText(w, IDC_DESTDIR, "c:\\out\\");
    ASSERT_TRUE(pu::user::Select(w, IDC_TYPELIST, 0));
    ASSERT_NE(GetConfigData(c.key), nullptr) << c.key;
    EXPECT_STREQ(GetConfigData(c.key), "C:\\OUT\\") << c.key;
  }
}

// ---- a conversion stopped at every moment -----------------------------------------

namespace {

using testsupport::StylesIn;

// Every installed line of ini that names file claims only styles the file has.
void ExpectAgreement(const std::string& ini, const std::string& file, unsigned styles,
                     const std::string& what) {
  // Styles are bits, so the mask leaves what is claimed but not held: a claim of 8 on a file with
  // styles 7 gives 8 and fails, a claim of 2 gives 0. Settings with no line for the file pass.
  for (unsigned claimed : testsupport::Claims(ini, file))
    EXPECT_EQ(claimed & ~styles, 0u) << what << ": " << file << " claimed with styles " << claimed
                                     << " but the file holds " << styles;
}

// Runs whole conversions with a fault planted at a chosen change and compares the three files they
// touch. Run puts known files in place, starts the program on them and converts; Take reads the
// result.
class InterruptedConversionTest : public DriverTest {
 protected:
  struct Files {
    std::string qgl, ornagraf, kernola;
    bool operator==(const Files& o) const {
      return qgl == o.qgl && ornagraf == o.ornagraf && kernola == o.kernola;
    }
  };
  Files Take() const {
    return {ReadHostFile(Fonts() / "F00.QGL"), ReadHostFile(OrnagrafIni()), ReadHostFile(KernolaIni())};
  }
  void Put(const Files& f) {
    WriteHostFile(Fonts() / "F00.QGL", f.qgl);
    WriteHostFile(OrnagrafIni(), f.ornagraf);
    WriteHostFile(KernolaIni(), f.kernola);
  }
  // A fresh start of the program on these files, then F00 converted under
  // name with this style button; a fault from change n on. Returns the
  // number of changes the run asked for.
  long Run(const Files& start, const char* name, int styleButton, plat::FileFault kind, long n) {
    window.Destroy();
    ResetAll();
    std::string err;
    EXPECT_TRUE(SetUpEnvironment(root.string(), &err)) << err;
    pu::SetBackend(&ui);
    ui.Clear();
    // Answers Yes to the overwrite question, which replacing a style needs; the backend's own
    // answer is No and would end the conversion there.
    ui.SetPolicy([](const pu::MessageBoxRecord& b) {
      unsigned type = b.flags & pu::MB_TYPEMASK;
      return type == pu::MB_YESNO || type == pu::MB_YESNOCANCEL ? pu::IDYES : pu::IDOK;
    });
    ReaderRows()[CNVT_BITSTREAM] = {FakeList, FakeName, FakePrep, FakeChar, FakeClose, FakeKerns};
    // The starting files go in before the fault is armed, so the count covers the program's own
    // changes, those of start-up included.
    Put(start);
    plat::InjectFileFault(n, kind);
    EXPECT_TRUE(window.Create(root.string()));
    w = window.hwnd();
    pu::user::Select(w, IDC_FONTLIST, 0);
    pu::user::Type(w, IDC_NAME, name);
    pu::user::Click(w, styleButton);
    pu::user::Click(w, IDC_CONVERT);
    // Read before the fault is disarmed; after that, Take and the next start work without faults.
    const long asked = plat::FileChangesCounted();
    plat::InjectFileFault(0, plat::FileFault::None);
    return asked;
  }
};

// A QGL file holding three fonts gets a fourth style, or a new font in place
// of one of its styles, and the run is stopped at each change it makes (as a
// kill would stop it) or sees that one change fail (a full disk): afterwards
// the font file and both settings files are each as they were or as a
// complete run leaves them, the settings claim no style the file lacks, and
// a failure is never reported as success.
TEST_F(InterruptedConversionTest, TheFilesAreAsTheyWereOrAsTheyWillBe) {
  MakeFonts(1);
  gFont.kernPairsPerKey = 3;
  Files three;
  {
    Open();
    for (auto [name, button] : {std::pair{"FakeN", IDC_NORMAL}, {"FakeB", IDC_BOLD}, {"FakeI", IDC_ITALIC}}) {
      pu::user::Select(w, IDC_FONTLIST, 0);
      pu::user::Type(w, IDC_NAME, name);
      pu::user::Click(w, button);
      pu::user::Click(w, IDC_CONVERT);
    }
    ASSERT_EQ(App().nConvertsDone, 3);
    three = Take();
    // Three fonts in one file show as three style bits: 1 + 2 + 4 = 7.
    ASSERT_EQ(StylesIn(three.qgl), 7u);
  }
  struct Scenario {
    const char* what;
    const char* name;
    int button;
    std::vector<std::uint16_t> keys;
  } scenarios[] = {
      {"a fourth style", "FakeT", IDC_BOLDITALIC, {65, 66, 67, 68}},
      {"the bold style replaced", "FakeB2", IDC_BOLD, {70, 71}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.what);
    gFont.keys = sc.keys;
    // A fault at change 1000000 lies far beyond what one conversion asks for, so this run
    // completes. It gives the finished files and the number of changes at which to stop the runs
    // below.
    const long total = Run(three, sc.name, sc.button, plat::FileFault::FailOne, 1000000);
    ASSERT_EQ(App().nConvertsDone, 1);
    const Files done = Take();
    // If the conversion changed nothing, the old-or-new checks below would pass without testing
    // anything.
    ASSERT_NE(done.qgl, three.qgl);
    ASSERT_NE(done.kernola, three.kernola);
    ASSERT_GT(total, 10);
    // StopAll lets no change through from n on, as a kill would; FailOne fails just that change
    // and leaves the program to deal with it. With 20 changes this makes 40 runs for a scenario.
    for (plat::FileFault kind : {plat::FileFault::StopAll, plat::FileFault::FailOne}) {
      for (long n = 1; n <= total; ++n) {
        const std::string what = std::string(kind == plat::FileFault::StopAll ? "stopped" : "failed") +
                                 " at change " + std::to_string(n) + " of " + std::to_string(total);
        SCOPED_TRACE(what);
        Run(three, sc.name, sc.button, kind, n);
        const bool succeeded = App().nConvertsDone == 1;
        const Files now = Take();
        // Each file on its own must be old or new, never half written. A mix is allowed, such as a
        // new font file beside old settings that claim less than it holds. New settings beside an
        // old font file would claim the added fourth style too early and fail the agreement check
        // below.
        EXPECT_TRUE(now.qgl == three.qgl || now.qgl == done.qgl);
        EXPECT_TRUE(now.ornagraf == three.ornagraf || now.ornagraf == done.ornagraf);
        EXPECT_TRUE(now.kernola == three.kernola || now.kernola == done.kernola);
        const unsigned styles = StylesIn(now.qgl);
        ExpectAgreement(now.ornagraf, "F00.QGL", styles, what + ", ORNAGRAF.INI");
        ExpectAgreement(now.kernola, "F00.QGL", styles, what + ", KERNOLA.INI");
        // Success only with every file complete; anything less was said.
        if (succeeded) {
          EXPECT_TRUE(now == done);
        } else {
          EXPECT_FALSE(ui.boxes().empty());
        }
      }
    }
  }
  // What the stopped runs left beside the files goes at the next start.
  window.Destroy();
  // The last Run has switched the fault off, so nothing keeps this start from clearing up.
  ASSERT_TRUE(window.Create(root.string()));
  for (const auto& e : fs::recursive_directory_iterator(root))
    EXPECT_FALSE(plat::IsReplacementLeftover(e.path().filename().string())) << e.path();
}

}  // namespace
