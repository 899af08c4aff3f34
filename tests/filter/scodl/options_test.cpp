// Export options (dialog 1 and the host's batch store), the filter
// information, bitmaps, and the writer's message boxes.
#include "scodl_fixture.h"
#include "tests/filter/case_name.h"
#include "filter/resources/filmout_resources.h"
#include "filter/scodl/messages.h"
#include "filter/scodl/options.h"

namespace scodltest {
namespace {

using plat::ui::DialogAction;

// Shared base of the dialog and batch tests. The output is created before each test body runs, so
// a test may set up the host and queue a dialog first and start the export afterwards.
class OptionsTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    CreateOutput();
  }
  // Runs an export of an empty drawing and gives the file.
  Bytes EmptyExport(std::int16_t expectInit = 1) {
    // ExpSpecDone follows even when ExpSpecInit gives 2, so cancelled exports run through the
    // closing call too. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(ExpSpecInit(Frame()), expectInit);
    ExpSpecDone(Frame());
    return FileBytes();
  }
  // The size is tested first because size() is unsigned, and size() - 2 would wrap round on an
  // empty file. Without the mark the file ends in D8 00 00 00, whose last two bytes are 00 00 and
  // do not match.
  static bool EndsWithEndOfImage(const Bytes& b) {
    return b.size() >= 2 && b[b.size() - 2] == 0x80 && b[b.size() - 1] == 0x00;
  }
};

struct DialogCase {
  const char* name;
  std::vector<DialogAction> actions;
  // The word is 100 for white or 200 for black, the ids of the two radio buttons, plus 1 when end
  // of image is checked: white with the mark is 101.
  int word;  // -1: cancelled
};

// Each script starts from the dialog's opening state, black with the box checked, so OK or Enter
// alone gives 201. Cancel, Escape and the close box all give -1, whatever was pressed before.
const DialogCase kDialogCases[] = {
    {"defaults", {DialogAction::Press(plat::ui::IDOK)}, 201},
    {"white without end of image",
     {DialogAction::Press(IDC_WHITEBACKGROUND), DialogAction::CheckBox(IDC_ENDOFIMAGE, false),
      DialogAction::Press(plat::ui::IDOK)},
     100},
    {"white with end of image",
     {DialogAction::Press(IDC_WHITEBACKGROUND), DialogAction::Press(plat::ui::IDOK)},
     101},
    {"black without end of image",
     {DialogAction::Press(IDC_WHITEBACKGROUND), DialogAction::Press(IDC_BLACKBACKGROUND),
      DialogAction::CheckBox(IDC_ENDOFIMAGE, false), DialogAction::Press(plat::ui::IDOK)},
     200},
    {"cancel", {DialogAction::Press(IDC_WHITEBACKGROUND), DialogAction::Press(plat::ui::IDCANCEL)}, -1},
    {"enter key", {DialogAction::PressKey(plat::res::VK_RETURN)}, 201},
    {"escape key", {DialogAction::PressKey(plat::res::VK_ESCAPE)}, -1},
    {"closed", {DialogAction::CloseBox()}, -1},
};

class DialogTest : public OptionsTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogTest, OptionsWordShapesTheFile) {
  const DialogCase& c = GetParam();
  // The script has to be queued before the export, since ExpSpecInit opens the dialog and a dialog
  // without a script is cancelled.
  ui_.QueueDialog(IDD_SCODLOPTIONS, c.actions);
  Bytes b = EmptyExport(c.word == -1 ? 2 : 1);
  ASSERT_EQ(ui_.dialogs().size(), 1u);
  const auto& rec = ui_.dialogs()[0];
  EXPECT_EQ(rec.dialogId, IDD_SCODLOPTIONS);
  EXPECT_EQ(rec.result, c.word);
  // The dialog opens with black background and end of image checked.
  EXPECT_TRUE(rec.atStart.Find(IDC_BLACKBACKGROUND)->checked);
  EXPECT_FALSE(rec.atStart.Find(IDC_WHITEBACKGROUND)->checked);
  EXPECT_TRUE(rec.atStart.Find(IDC_ENDOFIMAGE)->checked);
  if (c.word == -1) {
    EXPECT_EQ(gSCODL.bCancelled, 1);
    EXPECT_TRUE(b.empty());  // the file the frame created stays empty
    return;
  }
  EXPECT_EQ(EndsWithEndOfImage(b), (c.word & 1) != 0);
  // The sizes add up as 2 bytes F8 00, 768 of colour table and 4 of D8 00 00 00, which makes 774;
  // the end of image mark adds 2.
  EXPECT_EQ(b.size(), (c.word & 1) ? 776u : 774u);
  scodl::Document doc = scodl::Parse(b.data(), b.size());
  ASSERT_FALSE(doc.records.empty());
  const scodl::Palette& pal = doc.records[0].palette;
  // Clearing the low bit drops the end of image flag and leaves the background: 201 becomes 200,
  // 101 becomes 100.
  const bool black = (c.word & ~1) == 200;
  // Entry 0 is the background and entry 16 its opposite. A black background exchanges the two, so
  // both are checked.
  EXPECT_EQ(pal.red[0], black ? 0 : 255);
  EXPECT_EQ(pal.red[16], black ? 255 : 0);
  EXPECT_EQ(pal.blue[16], black ? 255 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogTest, ::testing::ValuesIn(kDialogCases), filtertest::CaseName());

TEST_F(OptionsTest, NoUserCancels) {
  // Without a script the headless dialog is cancelled: nothing is written.
  Bytes b = EmptyExport(2);
  EXPECT_TRUE(b.empty());
}

// One row sets up the host's store and the user's answers, then names what the export must ask,
// tell and write. The last two fields are not looked at when init is 2, because no file content
// follows a cancel.
struct BatchCase {
  const char* name;
  std::int16_t mode;
  bool haveStored;
  std::int16_t stored;
  std::vector<DialogAction> actions;  // empty: no dialog expected
  std::int16_t init;
  // Request codes in the order the host receives them. In these rows 20 comes first; 22 follows in
  // mode 2, whether or not a word is stored, and 21 follows in mode 1 once the dialog was
  // accepted.
  std::vector<int> requests;
  // The words handed to the host for storing. Only the accepted recording has one, 200: black with
  // the box unchecked.
  std::vector<std::int16_t> told;
  bool black, endOfImage;
};

const BatchCase kBatchCases[] = {
    {"replay stored white without end of image", 2, true, 100, {}, 1, {20, 22}, {}, false, false},
    {"replay stored black with end of image", 2, true, 201, {}, 1, {20, 22}, {}, true, true},
    {"replay with nothing stored shows the dialog",
     2,
     false,
     0,
     {DialogAction::Press(IDC_WHITEBACKGROUND), DialogAction::Press(plat::ui::IDOK)},
     1,
     {20, 22},
     {},
     false,
     true},
    {"record stores the dialog's word",
     1,
     false,
     0,
     {DialogAction::CheckBox(IDC_ENDOFIMAGE, false), DialogAction::Press(plat::ui::IDOK)},
     1,
     {20, 21},
     {200},
     true,
     false},
    {"record and cancel stores nothing",
     1,
     false,
     0,
     {DialogAction::Press(plat::ui::IDCANCEL)},
     2,
     {20},
     {},
     false,
     false},
    {"interactive does not ask the store",
     0,
     true,
     100,
     {DialogAction::Press(plat::ui::IDOK)},
     1,
     {20},
     {},
     true,
     true},
    {"other modes are interactive",
     7,
     true,
     100,
     {DialogAction::Press(plat::ui::IDOK)},
     1,
     {20},
     {},
     true,
     true},
};

class BatchTest : public OptionsTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchTest, BatchStore) {
  const BatchCase& c = GetParam();
  host_.mode = c.mode;
  host_.haveStored = c.haveStored;
  host_.stored = c.stored;
  // Replay rows with a stored word queue nothing. If a dialog opened there by mistake it would be
  // cancelled, and ExpSpecInit would give 2 instead of the expected 1.
  if (!c.actions.empty()) ui_.QueueDialog(IDD_SCODLOPTIONS, c.actions);
  Bytes b = EmptyExport(c.init);
  EXPECT_EQ(ui_.dialogs().size(), c.actions.empty() ? 0u : 1u);
  EXPECT_EQ(host_.requests, c.requests);
  EXPECT_EQ(host_.told, c.told);
  if (c.init != 1) {
    EXPECT_TRUE(b.empty());
    return;
  }
  // This has to be an ASSERT, as b[2] below is read without a further check. Index 2 is the first
  // byte of the table, after the two bytes F8 00.
  ASSERT_GE(b.size(), 774u);
  EXPECT_EQ(b[2], c.black ? 0 : 255);  // red of entry 0
  EXPECT_EQ(EndsWithEndOfImage(b), c.endOfImage);
}

INSTANTIATE_TEST_SUITE_P(Table, BatchTest, ::testing::ValuesIn(kBatchCases), filtertest::CaseName());

// The writer keeps its state in globals such as gSCODL and gPalette, so what a cancelled or failed
// export leaves behind could leak into the next one. The three exports run in one test for that
// reason.
TEST_F(OptionsTest, EachExportStartsAfresh) {
  // A cancelled export, then one that fails to write, then a good one.
  ui_.QueueDialog(IDD_SCODLOPTIONS, {DialogAction::Press(plat::ui::IDCANCEL)});
  EXPECT_EQ(ExpSpecInit(Frame()), 2);
  ExpSpecDone(Frame());
  plat::FileClose(hFile_);

  host_.mode = 2;
  host_.haveStored = true;
  host_.stored = 201;
  // Ten bytes is far less than the 774 of the smallest file, so writing must fail part way.
  // ExpSpecInit is still expected to give 1; the failure is read from bWriteError after
  // ExpSpecDone.
  plat::SetDriveSizeLimit('C', 10);
  CreateOutput();
  EXPECT_EQ(ExpSpecInit(Frame()), 1);
  // Puts a new colour into the table: 1, 2, 3 and 4 percent become (242, 239, 237), for example
  // (100 - 5) * 255 / 100 = 242. If the table were not reset, the third file would carry it and
  // differ from the default.
  LUTGetCMYKFromSCODLPalette(1, 2, 3, 4);
  ExpSpecDone(Frame());
  EXPECT_EQ(gSCODL.bWriteError, 1);
  EXPECT_EQ(FileBytes().size(), 10u);

  plat::SetDriveSizeLimit('C', -1);
  host_.stored = 100;
  CreateOutput();
  // Forgets the dialogs and boxes of the first two exports, so the last check sees only what the
  // third one shows.
  ui_.Clear();
  EXPECT_EQ(ExpSpecInit(Frame()), 1);
  ExpSpecDone(Frame());
  Bytes b = FileBytes();
  // Stored word 100 means white without end of image. White is already entry 0 of the default
  // table, so the table must appear in the file unchanged.
  EXPECT_EQ(b, Cat({{0xF8, 0x00}, LutBytes(SCODLDefaultLut()), {0xD8, 0x00, 0x00, 0x00}}));
  EXPECT_TRUE(ui_.boxes().empty());
}

// Calls the dialog procedure directly, without a running dialog. It answers 1 to a message it
// handles and 0 to others. WM_INITDIALOG must come first, because it sets the black background and
// the checked box that the result is built from.
TEST(DialogProcedure, AnswersAndPrivateCommand) {
  auto w = plat::ui::Window::FromTemplate(*FilmoutDialog(IDD_SCODLOPTIONS));
  using namespace plat::ui;
  EXPECT_EQ(DlgSCDSelect(w.get(), WM_INITDIALOG, 0, 0), 1);
  EXPECT_EQ(DlgSCDSelect(w.get(), 0x0200, 0, 0), 0);
  EXPECT_EQ(DlgSCDSelect(w.get(), WM_COMMAND, MakeCommand(IDC_ENDOFIMAGE, BN_CLICKED), 0), 1);
  EXPECT_FALSE(w->ended);
  // Unchecked behind the procedure's back: the result of 200 instead of 201 shows that the box is
  // read when OK arrives, not tracked from its clicks.
  CheckDlgButton(w.get(), IDC_ENDOFIMAGE, BST_UNCHECKED);
  EXPECT_EQ(DlgSCDSelect(w.get(), SCD_PRIVATECOMMAND, MakeCommand(IDOK, 0), 0), 1);
  EXPECT_TRUE(w->ended);
  EXPECT_EQ(w->result, 200);
}

TEST(DialogTemplate, OptionsDialogLayout) {
  const plat::res::DialogTemplate* d = FilmoutDialog(IDD_SCODLOPTIONS);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(FilmoutDialog(2), nullptr);
  EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{43, 54, 98, 102}));
  EXPECT_TRUE(d->caption.empty());
  EXPECT_EQ(d->style & plat::res::WS_CAPTION, 0u);
  EXPECT_NE(d->style & plat::res::WS_SYSMENU, 0u);
  EXPECT_NE(d->style & plat::res::DS_MODALFRAME, 0u);
  using K = plat::res::ControlKind;
  // Compared with the template index by index, so the rows must stand in the template's own order.
  // The ids 100 and 200 also serve as the background part of the options word.
  struct {
    int id;
    K kind;
    const char* text;
    int x, y, cx, cy;
  } want[] = {
      {0, K::Static, "Export SCODL", 3, 5, 88, 8},
      {50, K::GroupBox, " Background Color", 4, 14, 88, 44},
      {200, K::AutoRadioButton, "&Black Background", 10, 30, 77, 8},
      {100, K::AutoRadioButton, "&White Background", 10, 43, 77, 8},
      {400, K::AutoCheckBox, "&Send end of image", 4, 62, 88, 12},
      {1, K::DefPushButton, "OK", 5, 80, 35, 14},
      {2, K::PushButton, "CANCEL", 57, 80, 35, 14},
  };
  ASSERT_EQ(d->controls.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const auto& c = d->controls[i];
    EXPECT_EQ(c.id, want[i].id);
    EXPECT_EQ(c.kind, want[i].kind) << c.id;
    EXPECT_EQ(c.text, want[i].text);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}),
              (std::vector<int>{want[i].x, want[i].y, want[i].cx, want[i].cy}))
        << c.id;
  }
}

TEST(FilterInformation, WhoFillsTheRecord) {
  char messages[80], title[60];
  // The buffers and the record are filled with nonzero bytes beforehand, so that a field the call
  // leaves untouched cannot pass for an empty one.
  std::memset(messages, 'x', sizeof messages);
  std::memset(title, 'x', sizeof title);
  ExpFrameS frame;
  frame.ExportMessages = messages;
  frame.cbExportMessages = sizeof messages;
  frame.ExportTitle = title;
  frame.cbExportTitle = sizeof title;
  FilterInfoS info;
  std::memset(&info, 0x5A, sizeof info);
  info.otherwise = info.specified = 0;
  EXPECT_EQ(ExpSpecWho(&frame, &info), 1);
  EXPECT_EQ(info.nVersion, 201);
  EXPECT_EQ(info.nFilterType, 1);
  EXPECT_EQ(info.nColourCap, 2);
  EXPECT_EQ(info.nDrawType, 1);
  EXPECT_EQ(info.nDrawType & DRAWTYPE_CANNOTFILL, 0);
  // No name or pattern in the table: both fields are empty, wholly.
  for (char ch : info.szFiltName) EXPECT_EQ(ch, 0);
  for (char ch : info.szExtention) EXPECT_EQ(ch, 0);
  EXPECT_STREQ(messages, "");
  EXPECT_STREQ(title, "");
}

TEST(Bitmaps, EveryRowIsRefused) {
  std::uint8_t row[8] = {};
  EXPECT_EQ(ExpSpecBML3(0, 8, 1, 1, 0, 1, row), 0);
  // The 192 passed here is 64 * 24 / 8, while row holds 8 bytes, so the call relies on rows being
  // refused without being read.
  EXPECT_EQ(ExpSpecBML3(1, 64, 64, 24, 2, 192, row), 0);
}

// --- Message boxes ----------------------------------------------------------

struct FileMessageCase {
  int nError;
  const char* text;
};
const FileMessageCase kFileMessages[] = {
    {ERR_DISKFULL, "Not enough disk space to save file."},
    {ERR_OPENING, "Error opening file."},
    {ERR_READING, "Error reading file."},
    {ERR_WRITING, "Error writing file."},
};

// The boxes are checked by position: the file messages take 0 to 3, and the fixed indices 4 to 6
// follow. A new row in kFileMessages shifts those three. The path passed in must not show up in
// the text.
TEST_F(WriterTest, MessageBoxes) {
  for (const auto& c : kFileMessages) ERRFileIOErrorMessage(c.nError, "C:\\SECRET.SCO");
  ERRStandardErrorMessage(IDS_RECORDTOOLARGE);
  ERROutOfMemoryMessage(7, "unit.c.old", 12345);
  ERROutOfMemoryMessage(1000, szFileName, 508);
  const auto& boxes = Boxes();
  ASSERT_EQ(boxes.size(), std::size(kFileMessages) + 3);
  for (std::size_t i = 0; i < std::size(kFileMessages); ++i) {
    EXPECT_EQ(boxes[i].text, kFileMessages[i].text);
    EXPECT_EQ(boxes[i].caption, "SCODL Export Filter Error");
    EXPECT_EQ(boxes[i].text.find("SECRET"), std::string::npos);
  }
  EXPECT_EQ(boxes[4].text, "Record is larger than SCODL maximum record size.");
  // The unit name is cut at its first dot, so unit.c.old gives unit. Numbers are padded to four
  // digits but not cut: 7 becomes 0007, 12345 stays whole.
  EXPECT_EQ(boxes[5].caption, "Condition #0007-unit-12345");
  EXPECT_EQ(boxes[6].caption, "Condition #1000-expscodl-0508");
  EXPECT_EQ(boxes[6].text, "Out of memory.  Please close other applications.");
  for (const auto& b : boxes) {
    EXPECT_EQ(b.flags & plat::ui::MB_TYPEMASK, unsigned(plat::ui::MB_OK));
    EXPECT_EQ(b.flags & 0xF0u, unsigned(plat::ui::MB_ICONEXCLAMATION));
    EXPECT_NE(b.flags & plat::ui::MB_SYSTEMMODAL, 0u);
  }
  EXPECT_EQ(ui_.beeps().size(), boxes.size());  // a beep before every box
}

// The title is limited to 40 characters. "Condition #0001-" takes 16, which leaves 24 for the
// name; the rest of the name and the number 2 are lost.
TEST_F(WriterTest, LongConditionTitleIsCut) {
  ERROutOfMemoryMessage(1, "averyveryveryverylongsourceunitname.c", 2);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, std::string("Condition #0001-averyveryveryverylongsou"));
  EXPECT_EQ(Boxes()[0].caption.size(), 40u);
}

// Compares the whole map, so an added or missing string fails as well as a changed one. String 201
// takes 202, 203 or 204 in its %s, and 206 is the pattern of the condition titles.
TEST(StringTable, ExactTexts) {
  const auto& t = FilmoutStringTable();
  const std::map<int, std::string> want = {
      {104, "Record is larger than SCODL maximum record size."},
      {200, "SCODL Export Filter Error"},
      {201, "Error %s file."},
      {202, "opening"},
      {203, "reading"},
      {204, "writing"},
      {205, "Not enough disk space to save file."},
      {206, "Condition #%4.4d-%s-%4.4d"},
      {207, "Out of memory.  Please close other applications."},
  };
  EXPECT_EQ(t, want);
}

}  // namespace
}  // namespace scodltest
