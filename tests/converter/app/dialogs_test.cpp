// The file and directory dialogs, the font properties and selection dialogs,
// and the name rules, each run through the headless backend's scripts.
#include "app_fixture.h"

#include "converter/app/dialogs.h"
#include "converter/resources/templates.h"

namespace {

namespace pu = plat::ui;
using pu::DialogAction;

// The numbers in the scripts below are dialog item ids. A script acts on them in order, and the
// dialog record keeps the controls as they were at the start and at the end of the run.
class DialogTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ReadStartupSettings();
  }
  // A QGL file of blocks with these styles and names.
  std::string MakeQgl(const std::string& name, std::vector<std::pair<std::uint16_t, std::string>> blocks) {
    std::string bytes;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      QGLHEADER h;
      // The length word leads from one block to the next: header plus array size while another
      // block follows, 0 in the last one. Two blocks thus carry the full size and then 0.
      h.set_u16(QGLHEADER::kBlockLength, i + 1 < blocks.size() ? QGL_HEADER_SIZE + QGL_ARRAY_SIZE : 0);
      h.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
      h.set_u16(QGLHEADER::kStyle, blocks[i].first);
      h.set_u16(QGLHEADER::kDefaultChar, 46);
      h.set_family("Family " + blocks[i].second);
      h.set_psName("PS-" + blocks[i].second);
      // The copyright notice directly behind the name's NUL.
      std::string ps = h.psName();
      // Ten bytes without a terminator, placed at name length + 1. For PS-Bold that is offset 8 of
      // the name field, so a longer name written later runs into the notice and can be seen doing
      // so.
      std::memcpy(&h.bytes[QGLHEADER::kPSName + ps.size() + 1], "(c) notice", 10);
      h.set_psFile(blocks[i].second + ".PFB");
      bytes.append(reinterpret_cast<const char*>(h.bytes.data()), QGL_HEADER_SIZE);
      bytes.append(QGL_ARRAY_SIZE, '\0');
    }
    WriteHostFile(C() / "QGL" / name, bytes);
    return "C:\\QGL\\" + name;
  }
  // Finds the block by its fixed size and not by the length words, so it suits files made by
  // MakeQgl. The block must exist: nothing checks the copy against the end of the file.
  QGLHEADER HeaderAt(const std::string& hostName, std::size_t block) {
    std::string bytes = ReadHostFile(C() / "QGL" / hostName);
    QGLHEADER h;
    std::memcpy(h.bytes.data(), bytes.data() + block * (QGL_HEADER_SIZE + QGL_ARRAY_SIZE), QGL_HEADER_SIZE);
    return h;
  }
};

// The typed name has no extension, so it is completed from the first pattern, *.tdf, and opened in
// the current directory: times becomes C:\FONTS\TIMES.TDF. A result of 1 hands the test an open
// handle, which it closes itself.
TEST_F(DialogTest, FileDialogOpensATypedNameWithTheFirstPatternsExtension) {
  WriteHostFile(C() / "FONTS" / "TIMES.TDF", "x");
  WriteHostFile(C() / "FONTS" / "OTHER.BCO", "x");
  plat::dosfs::ChangeDirectory("C:\\FONTS");
  ui.QueueDialog(DLG_FILEOPEN, {DialogAction::TypeText(13, "times"), DialogAction::Press(14)});
  plat::OFSTRUCT of;
  plat::HFILE h = 0;
  std::string patterns = "*.tdf;*.bco";
  int rc = DlgOpen(nullptr, &of, &h, &patterns, "Use", "Select File");
  ASSERT_EQ(rc, 1);
  EXPECT_GT(h, 0);
  EXPECT_STREQ(of.szPathName, "C:\\FONTS\\TIMES.TDF");
  plat::FileClose(h);
  const pu::DialogRecord& r = ui.dialogs().back();
  // Both patterns' files, the first pattern's first.
  const pu::Control* files = r.atStart.Find(15);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->items, (std::vector<std::string>{"TIMES.TDF", "OTHER.BCO"}));
  EXPECT_EQ(r.atStart.Find(19)->text, "Select File");
  EXPECT_EQ(r.atStart.Find(14)->text, "Use");
}

TEST_F(DialogTest, FileDialogRefusesBadAndMissingNames) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {{"NOPE", "file not found"}, {"BAD*NAME.TDF", "illegal file name"}};
  for (const Case& c : cases) {
    ui.Clear();
    // Neither name closes the dialog, so the script runs out with it open and the backend cancels
    // it, which is why DlgOpen gives 0.
    ui.QueueDialog(DLG_FILEOPEN, {DialogAction::TypeText(13, c.typed), DialogAction::Press(14)});
    plat::OFSTRUCT of;
    plat::HFILE h = 0;
    std::string patterns = "*.tdf";
    EXPECT_EQ(DlgOpen(nullptr, &of, &h, &patterns, "Open", "t"), 0) << c.typed;
    ASSERT_EQ(ui.boxes().size(), 1u) << c.typed;
    EXPECT_EQ(ui.boxes()[0].text, c.message);
    EXPECT_EQ(ui.boxes()[0].caption, "Error");            // the system's default caption
    EXPECT_TRUE(ui.dialogs().back().cancelledByBackend);  // the dialog stayed open
  }
}

TEST_F(DialogTest, PathFieldMovesDriveDirectoryAndPatterns) {
  fs::create_directories(root / "d" / "FONTS");
  WriteHostFile(root / "d" / "FONTS" / "A.PFB", "x");
  WriteHostFile(root / "d" / "FONTS" / "B.AFM", "x");
  ASSERT_TRUE(plat::dosfs::MapDrive('D', (root / "d").string()));
  // The focus leaves field 17 before button 1 is pressed, and the typed path is split into drive
  // D, directory \FONTS and pattern *.PFB. That pattern replaces the *.tdf passed in, so B.AFM
  // stays off the list.
  ui.QueueDialog(DLG_NEWDIR, {DialogAction::FocusOn(17), DialogAction::TypeText(17, "D:\\FONTS\\*.PFB"),
                              DialogAction::FocusOn(15), DialogAction::Press(1)});
  std::string got = DlgNewDir(nullptr, "Select New Working Directory", "*.tdf");
  EXPECT_EQ(got, "D:\\FONTS\\*.PFB");
  EXPECT_EQ(plat::dosfs::CurrentDrive(), 'D');
  EXPECT_EQ(plat::dosfs::CurrentDirectory(), "D:\\FONTS");
  const pu::DialogRecord& r = ui.dialogs().back();
  EXPECT_EQ(r.atEnd.Find(15)->items, std::vector<std::string>{"A.PFB"});
  EXPECT_EQ(r.atEnd.Find(17)->text, "D:\\FONTS\\*.PFB");
}

TEST_F(DialogTest, UpIsDisabledAtTheRootAndCancelGoesBack) {
  fs::create_directories(C() / "SUB" / "DEEP");
  plat::dosfs::ChangeDirectory("C:\\SUB");
  ui.QueueDialog(DLG_NEWDIR, {DialogAction::DoubleClickItem(16, "[DEEP]"), DialogAction::Press(18),
                              DialogAction::Press(18), DialogAction::Press(2)});
  std::string got = DlgNewDir(nullptr, "t", "*.*");
  EXPECT_EQ(got, "C:\\SUB");
  EXPECT_EQ(plat::dosfs::CurrentDirectory(), "C:\\SUB");
  const pu::DialogRecord& r = ui.dialogs().back();
  EXPECT_TRUE(r.atStart.Find(18)->enabled);
  EXPECT_FALSE(r.atEnd.Find(18)->enabled);  // at C:\ after two steps up
  EXPECT_EQ(r.atEnd.Find(17)->text, "C:\\*.*");
}

TEST_F(DialogTest, TooManyFilesAreReported) {
  // Three files more than the list holds: the message comes once for the whole listing, not once
  // per file left out, and the list stops at its capacity.
  for (int i = 0; i < FILE_LIST_CAPACITY + 3; ++i)
    WriteHostFile(C() / "MANY" / ("F" + std::to_string(i) + ".QGL"), "");
  plat::dosfs::ChangeDirectory("C:\\MANY");
  ui.QueueDialog(DLG_NEWDIR, {DialogAction::Press(2)});
  DlgNewDir(nullptr, "t", "*.qgl");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"too many files;some not shown"});
  EXPECT_EQ(int(ui.dialogs().back().atStart.Find(15)->items.size()), FILE_LIST_CAPACITY);
}

TEST_F(DialogTest, FontPropertiesListsBlocksAndEditsOne) {
  std::string path = MakeQgl("TWO.QGL", {{STYLE_NORMAL, "Reg"}, {STYLE_BOLD, "Bold"}});
  std::string before = ReadHostFile(C() / "QGL" / "TWO.QGL");
  InitFontPropDlg(nullptr);
  // Selecting the second row first makes fields 27 and 23 those of block 1, so the edits go to the
  // bold font. Before that the dialog shows block 0, hence PS-Reg at the start.
  ui.QueueDialog(DLG_FONTPROPS, {DialogAction::SelectItem(15, 1), DialogAction::TypeText(27, "PS-BoldLonger"),
                                 DialogAction::TypeText(23, "33"), DialogAction::Press(1)});
  EXPECT_EQ(RunFontPropDlg(path), 1);
  const pu::DialogRecord& r = ui.dialogs().back();
  EXPECT_EQ(r.atStart.Find(15)->items,
            (std::vector<std::string>{"Family Reg [Normal]", "Family Bold [Bold]"}));
  EXPECT_EQ(r.atStart.Find(27)->text, "PS-Reg");
  // PS-Bold and its NUL took 8 bytes, so the notice began at offset 8. PS-BoldLonger and its NUL
  // take 14, which covers the first six characters of the notice, "(c) no", and leaves "tice" at
  // offset 14.
  QGLHEADER b = HeaderAt("TWO.QGL", 1);
  EXPECT_EQ(b.psName(), "PS-BoldLonger");
  EXPECT_EQ(b.u16(QGLHEADER::kDefaultChar), 33);
  // The longer name and its NUL overwrote the start of the notice behind it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b.bytes[QGLHEADER::kPSName + 14])), "tice");
  // Block 0 is untouched.
  std::string after = ReadHostFile(C() / "QGL" / "TWO.QGL");
  EXPECT_EQ(after.substr(0, QGL_HEADER_SIZE), before.substr(0, QGL_HEADER_SIZE));
  EXPECT_EQ(after.size(), before.size());
}

// Cancelling gives 0 and leaves the file byte for byte as it was, although a field had been
// edited. A missing file also gives 0, but with a message; the single box checked at the end shows
// that cancelling said nothing.
TEST_F(DialogTest, FontPropertiesCancelWritesNothingAndAMissingFileIsProblem4) {
  std::string path = MakeQgl("ONE.QGL", {{STYLE_NORMAL, "Reg"}});
  std::string before = ReadHostFile(C() / "QGL" / "ONE.QGL");
  InitFontPropDlg(nullptr);
  ui.QueueDialog(DLG_FONTPROPS, {DialogAction::TypeText(20, "Changed"), DialogAction::Press(2)});
  EXPECT_EQ(RunFontPropDlg(path), 0);
  EXPECT_EQ(ReadHostFile(C() / "QGL" / "ONE.QGL"), before);
  EXPECT_EQ(RunFontPropDlg("C:\\QGL\\NONE.QGL"), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"got problem #4"});
}

TEST_F(DialogTest, FontPropertiesWalkStopsAtAnUnknownFormatAndOnALoop) {
  std::string path = MakeQgl("BAD.QGL", {{STYLE_NORMAL, "Reg"}, {STYLE_BOLD, "Bold"}});
  std::string bytes = ReadHostFile(C() / "QGL" / "BAD.QGL");
  // Spoils the format word of the second block. The first block's length word still leads there,
  // so the walk reaches block 1, does not know its format and ends with the one font listed before
  // it.
  bytes[QGL_HEADER_SIZE + QGL_ARRAY_SIZE + QGLHEADER::kFormat] = 99;
  WriteHostFile(C() / "QGL" / "BAD.QGL", bytes);
  InitFontPropDlg(nullptr);
  ui.QueueDialog(DLG_FONTPROPS, {DialogAction::Press(2)});
  RunFontPropDlg(path);
  EXPECT_EQ(ui.dialogs().back().atStart.Find(15)->items.size(), 1u);

  // A length word that points back at the block itself never ends by itself.
  std::string loop = ReadHostFile(C() / "QGL" / "BAD.QGL").substr(0, QGL_HEADER_SIZE + QGL_ARRAY_SIZE);
  // Bytes 0 and 1 hold the block's length. With 0 there, a step by the length lands on the same
  // block again, and the list must still come out with one entry.
  loop[0] = 0;
  loop[1] = 0;
  WriteHostFile(C() / "QGL" / "LOOP.QGL", loop);
  ui.QueueDialog(DLG_SELECTFONT, {DialogAction::Press(1)});
  EXPECT_EQ(RunSelectFont(nullptr, "C:\\QGL\\LOOP.QGL"), 1);
  EXPECT_EQ(ui.dialogs().back().atStart.Find(15)->items.size(), 1u);
}

TEST_F(DialogTest, SelectFontBuildsTheOutputName) {
  std::string path = MakeQgl("TWO.QGL", {{STYLE_NORMAL, "Reg"}, {STYLE_BOLD, "Bold"}});
  // Picking the second row stores its zero-based place, 1, in nFontNumInFile. The rows here show
  // the PostScript name with the style, where the properties dialog shows the family name.
  ui.QueueDialog(DLG_SELECTFONT, {DialogAction::SelectItem(15, 1), DialogAction::Press(1)});
  Conv().nCnvtType = CNVT_QGL_TO_TYPE1;
  EXPECT_EQ(RunSelectFont(nullptr, path), 1);
  EXPECT_EQ(App().nFontNumInFile, 1);
  EXPECT_EQ(ui.dialogs().back().atStart.Find(15)->items,
            (std::vector<std::string>{"PS-Reg [Normal]", "PS-Bold [Bold]"}));
  ui.QueueDialog(DLG_SELECTFONT, {DialogAction::Press(2)});
  EXPECT_EQ(RunSelectFont(nullptr, path), 0);
  EXPECT_TRUE(App().bCancelPressed);
}

TEST_F(DialogTest, SelectFontReadsTheBlocksFromTheHandleItIsGivenAndLeavesItOpen) {
  std::string path = MakeQgl("TWO.QGL", {{STYLE_NORMAL, "Reg"}, {STYLE_BOLD, "Bold"}});
  plat::OFSTRUCT of;
  // Opened before the file is removed: on a POSIX host a deleted file stays readable through a
  // descriptor that is already open.
  plat::HFILE h = plat::OpenFile(path.c_str(), &of, plat::OF_READ);
  ASSERT_NE(h, plat::HFILE_ERROR);
  // The file goes from under the open handle: the list comes from the
  // handle, so it still shows both blocks and no problem is said.
  std::filesystem::remove(C() / "QGL" / "TWO.QGL");
  Conv().nCnvtType = CNVT_QGL_TO_TYPE1;
  ui.QueueDialog(DLG_SELECTFONT, {DialogAction::SelectItem(15, 1), DialogAction::Press(1)});
  EXPECT_EQ(RunSelectFont(nullptr, path, h), 1);
  EXPECT_EQ(App().nFontNumInFile, 1);
  EXPECT_EQ(ui.dialogs().back().atStart.Find(15)->items,
            (std::vector<std::string>{"PS-Reg [Normal]", "PS-Bold [Bold]"}));
  EXPECT_TRUE(Boxes().empty());
  // Still open and readable from the start.
  QGLHEADER first;
  // A start position of 0 asks for the first block, so the read does not hang on where the dialog
  // stopped reading.
  std::uint32_t pos = 0;
  EXPECT_EQ(GetFont(h, &first, &pos), 1);
  EXPECT_EQ(first.psName(), "PS-Reg");
  EXPECT_TRUE(plat::FileClose(h));
  // Without a handle the missing file is problem 4, as before.
  ui.QueueDialog(DLG_SELECTFONT, {DialogAction::Press(1)});
  EXPECT_EQ(RunSelectFont(nullptr, path), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"got problem #4"});
}

TEST(Patterns, SplitAndFirstExtension) {
  // Semicolon and comma both separate patterns, and the blank after a separator is dropped. An
  // extension keeps its dot and its case and ends at a wildcard: *.* gives just the dot, a.b?
  // gives .b, and a name without a dot gives an empty string.
  EXPECT_EQ(SplitPatterns("*.tdf;*.bco, *.x"), (std::vector<std::string>{"*.tdf", "*.bco", "*.x"}));
  const std::pair<const char*, const char*> cases[] = {
      {"*.tdf", ".tdf"}, {"*.pfb;*.pfa", ".pfb"}, {"TIMES.TDF", ".TDF"}, {"*.*", "."},
      {"*", ""},         {"a.b?", ".b"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(FirstPatternExtension(in), out) << in;
}

TEST(OutputNames, SelectFontTable) {
  struct Case {
    const char* field;
    std::uint16_t style;
    bool otl;
    const char* name;
  };
  // The style adds one letter to the name: N, B, I, or T for bold italic. With an extension in the
  // field the letter is appended, TIMES.pfb to TIMESB.pfb. Without one the name is cut to 8
  // letters and the last is replaced, so ABCDEFGHIJ becomes ABCDEFGT and TIMES becomes TIMEN. The
  // flag chooses .otl over .pfb.
  const Case cases[] = {
      {"TIMES.pfb", STYLE_BOLD, false, "TIMESB.pfb"},
      {"ABCDEFG.pfb", STYLE_ITALIC, false, "ABCDEFGI.pfb"},
      {"TIMES", STYLE_NORMAL, false, "TIMEN.pfb"},
      {"ABCDEFGHIJ", STYLE_BOLDITALIC, true, "ABCDEFGT.otl"},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectFontOutputName(c.field, c.style, c.otl), c.name) << c.field;
}

TEST(OutputNames, Type1BatchTable) {
  struct Case {
    const char* field;
    std::uint16_t style;
    bool first;
    const char* name;
  };
  // The rows form chains. For the first font of a batch the style letter is appended, ABCDEFG to
  // ABCDEFGN; for a later one the field already ends in the letter of the font before, which is
  // replaced, ABCDEFGN to ABCDEFGB. Appending again would make nine letters, too long for an 8.3
  // name.
  const Case cases[] = {
      {"ABCDEFG.pfb", STYLE_NORMAL, true, "ABCDEFGN.pfb"},
      {"ABCDEFGN.pfb", STYLE_BOLD, false, "ABCDEFGB.pfb"},
      {"TIMES.pfb", STYLE_NORMAL, true, "TIMESN.pfb"},
      {"TIMESN.pfb", STYLE_BOLD, false, "TIMESB.pfb"},
  };
  for (const Case& c : cases) EXPECT_EQ(BatchOutputName(c.field, c.style, c.first), c.name) << c.field;
}

TEST_F(DialogTest, VerifyEntriesTable) {
  pu::Window w;
  struct Case {
    int type;
    const char* file;
    const char* name;
    int ok;
    const char* message;  // and then message 37 with arg
    const char* arg;
  };
  const char* spaces =
      "The Ornagraf name should not have embedded spaces. Use a hyphen, underscore or period, or join the "
      "words without spaces.";
  const char* empty = "You must enter a Ornagraf font name. You are allowed 8 letters, followed by .QGL";
  // An extension that merely begins with .QGL passes for type 6, and letter case does not matter.
  // The arg column is upper case since the entry is shown that way, whatever was typed.
  const Case cases[] = {
      {6, "font.qgl", "NAME", 1, nullptr, nullptr},
      {6, "SANS.QGLX", "NAME", 1, nullptr, nullptr},
      {6, "font.pfb", "NAME", 0, "Ornagraf font files must have a .QGL extension.", "FONT.PFB"},
      {6, "FONT.QGL", "two words", 0, spaces, "TWO WORDS"},
      {6, "FONT.QGL", "", 0, empty, ""},
      {9, "FONT.pfb", "PSName", 1, nullptr, nullptr},
      {9, "FONT.pfb", "", 0, empty, ""},
      // The file name is a name in the destination directory, recorded as typed.
      {6, "..\\..\\..\\X.QGL", "NAME", 0, "illegal file name", "..\\..\\..\\X.QGL"},
      {6, "A=B;[C].QGL", "NAME", 0, "illegal file name", "A=B;[C].QGL"},
      {6, "C:X.QGL", "NAME", 0, "illegal file name", "C:X.QGL"},
      {6, "SUB/X.QGL", "NAME", 0, "illegal file name", "SUB/X.QGL"},
      {6, ".QGL", "NAME", 0, "illegal file name", ".QGL"},
      {6, "TWO WORDS.QGL", "NAME", 0, "illegal file name", "TWO WORDS.QGL"},
      {6, "LM-ROMAN_10.QGL", "NAME", 1, nullptr, nullptr},
      {9, "..\\OUT.pfb", "PSName", 0, "illegal file name", "..\\OUT.PFB"},
  };
  for (const Case& c : cases) {
    ui.Clear();
    Conv().nCnvtType = c.type;
    pu::SetDlgItemText(&w, IDC_FILENAME, c.file);
    pu::SetDlgItemText(&w, IDC_NAME, c.name);
    EXPECT_EQ(VerifyEntries(&w), c.ok) << c.file << " " << c.name;
    if (c.message) {
      // Message 37 is given no text here; it names the entry that the failed VerifyEntries left
      // behind, so it has to follow that call.
      WeHaveProblem(37);
      EXPECT_EQ(Boxes(), (std::vector<std::string>{c.message, std::string("Your entry ") + c.arg +
                                                                  " is invalid. Please correct it."}));
    } else {
      EXPECT_TRUE(ui.boxes().empty());
    }
  }
}

TEST_F(DialogTest, NameCollisionCheckShowsEveryPairUntilAccepted) {
  ConvertState& cs = Conv();
  // The first three names share seven letters and differ in the eighth, which gives the pairs (A,
  // B), (A, C) and (B, C). OTHER.QGL is in no pair and keeps its name.
  const char* files[] = {"TIMESNEA.QGL", "TIMESNEB.QGL", "TIMESNEC.QGL", "OTHER.QGL"};
  cs.nNumAvailFonts = 4;
  for (int i = 0; i < 4; ++i) std::snprintf(cs.szFontFiles[i], FONTFILE_LEN, "%s", files[i]);
  App().pNewFontName1.assign(BATCH_NAME_ENTRIES, "");
  App().pNewFontName2.assign(BATCH_NAME_ENTRIES, "");
  pu::Window main;
  App().hMain = &main;
  // (A, B): first refused for a missing .PFB, then accepted under new names.
  ui.QueueDialog(DLG_CHANGENAME, {DialogAction::TypeText(28, "ZZZ.QGL"), DialogAction::Press(1)});
  ui.QueueDialog(DLG_CHANGENAME, {DialogAction::TypeText(28, "ALPHA.PFB"),
                                  DialogAction::TypeText(35, "BETA.PFB"), DialogAction::Press(1)});
  // (A, C): the suggested names collide with B: refused, then renamed.
  ui.QueueDialog(DLG_CHANGENAME, {DialogAction::Press(1)});
  ui.QueueDialog(DLG_CHANGENAME, {DialogAction::TypeText(28, "ALPHA.PFB"),
                                  DialogAction::TypeText(35, "GAMMA.PFB"), DialogAction::Press(1)});
  // (B, C)
  ui.QueueDialog(DLG_CHANGENAME, {DialogAction::TypeText(28, "BETA.PFB"),
                                  DialogAction::TypeText(35, "DELTA.PFB"), DialogAction::Press(1)});
  RunCheckFontName(&main);
  // Three pairs and two refusals, since a refused pair is shown again.
  ASSERT_EQ(ui.dialogs().size(), 5u);
  EXPECT_EQ(ui.dialogs()[0].atStart.Find(28)->text, "TIMESNEA.PFB");
  EXPECT_EQ(ui.dialogs()[0].atStart.Find(35)->text, "TIMESNEB.PFB");
  EXPECT_EQ(ui.dialogs()[1].atStart.Find(28)->text, "ZZZ.QGL");  // shown as typed
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Adobe font files must have a .PFB extension.",
                                               "Can't use the second filename. Already used."}));
  EXPECT_EQ(ui.boxes()[0].caption, "Kernola");
  // Names are typed as .PFB but stored as .QGL. Index 2 was GAMMA after the pair (A, C); the later
  // pair (B, C) renames it to DELTA, and the last answer stands.
  EXPECT_EQ(App().pNewFontName1[0], "ALPHA.QGL");
  EXPECT_EQ(App().pNewFontName2[2], "DELTA.QGL");
  EXPECT_EQ(App().pNewFontName1[3], "OTHER.QGL");
  EXPECT_EQ(ui.PendingScripts(), 0u);
}

}  // namespace
