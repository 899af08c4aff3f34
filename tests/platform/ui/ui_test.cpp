/*
 * Checks the dialog, control, menu and message box layer against a headless backend, with no real
 * screen or user. One dialog template and one dialog procedure serve much of the work. Some tests
 * open the dialog modeless with CreateDialog and change it through direct calls or the user::
 * helpers. Others call Run, which blocks in DialogBox while the backend plays a script queued
 * under the dialog's id. They then compare the backend's records with what the procedure logged in
 * Seen. The backend is shared between tests, so the fixture resets it around each one.
 */
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless.h"

namespace {

using namespace plat::ui;
namespace res = plat::res;
using res::ControlKind;
using A = DialogAction;

// The ids of one radio group must stay consecutive, because CheckRadioButton is given only the
// first and last id of a range.
enum : int {
  kPath = 10,
  kList = 11,
  kCombo = 12,
  kCompress = 20,
  kRadioA = 30,
  kRadioB = 31,
  kRadioC = 32,
  kRadioX = 33,
  kRadioY = 34,
  kDisabled = 50,
  kManual = 60,
  kOpenInner = 70,
};

// Builds the dialog that most expectations here are traced from. The order of the controls matters
// as much as their ids: it decides the first focus, where a radio group ends and which of two
// equal ids is found.
res::DialogTemplate TestTemplate() {
  res::DialogTemplate t;
  t.id = 42;
  t.caption = "Test Dialog";
  t.style = res::DS_MODALFRAME | res::WS_POPUP | res::WS_CAPTION;
  // Adds WS_VISIBLE to whatever style is passed, since a hidden control refuses user input. The
  // position and size are dummies.
  auto add = [&](int id, ControlKind kind, std::string text, unsigned style = 0) {
    t.controls.push_back(
        res::ControlTemplate{id, kind, std::move(text), 0, 0, 10, 10, style | res::WS_VISIBLE});
  };
  // Shares its id with the later label inside the radio group; a lookup by that id gives this one
  // because it comes first.
  add(res::IDC_STATIC, ControlKind::Static, "Path:");
  // The first control with WS_TABSTOP, so it receives the initial focus. ES_UPPERCASE turns typed
  // text into capitals.
  add(kPath, ControlKind::Edit, "", res::WS_TABSTOP | res::ES_UPPERCASE);
  // LBS_SORT puts the procedure's three strings in the order Alpha, beta, gamma, which fixes the
  // indexes used further down.
  add(kList, ControlKind::ListBox, "", res::LBS_SORT | res::LBS_NOTIFY | res::WS_TABSTOP);
  // Has no sort style, so its items stay in the order they were added.
  add(kCombo, ControlKind::ComboBox, "", res::CBS_DROPDOWNLIST);
  add(kCompress, ControlKind::AutoCheckBox, "Compress");
  // WS_GROUP opens a group that runs until the next control with WS_GROUP. A, B and C are
  // therefore one group even with a label between them, and X and Y form the next.
  add(kRadioA, ControlKind::AutoRadioButton, "A", res::WS_GROUP);
  add(kRadioB, ControlKind::AutoRadioButton, "B");
  add(res::IDC_STATIC, ControlKind::Static, "label inside the group");
  add(kRadioC, ControlKind::AutoRadioButton, "C");
  add(kRadioX, ControlKind::AutoRadioButton, "X", res::WS_GROUP);
  add(kRadioY, ControlKind::AutoRadioButton, "Y");
  // WS_GROUP here also closes the X and Y group.
  add(kDisabled, ControlKind::PushButton, "Disabled", res::WS_DISABLED | res::WS_GROUP);
  // A plain CheckBox does not change its own mark when clicked; the dialog procedure has to do it.
  add(kManual, ControlKind::CheckBox, "Manual");
  add(kOpenInner, ControlKind::PushButton, "Inner...");
  add(IDOK, ControlKind::DefPushButton, "OK");
  add(IDCANCEL, ControlKind::PushButton, "Cancel");
  return t;
}

// Uses its own id, 43, so that a script can be queued for it separately from the outer dialog's
// 42.
res::DialogTemplate InnerTemplate() {
  res::DialogTemplate t;
  t.id = 43;
  t.caption = "Inner";
  t.controls.push_back(res::ControlTemplate{5, ControlKind::Edit, "inner text", 0, 0, 1, 1, res::WS_TABSTOP});
  t.controls.push_back(res::ControlTemplate{IDOK, ControlKind::DefPushButton, "OK", 0, 0, 1, 1, 0});
  return t;
}

// What the test dialog's procedure saw and kept.
struct Seen {
  // Holds "INIT " plus wp for WM_INITDIALOG and "id:code" for each WM_COMMAND, in order of
  // arrival. It keeps growing when one test shows the dialog several times.
  std::vector<std::string> log;
  // Stays empty unless the dialog was ended with OK.
  std::string pathOnOk;
  int innerResult = 0;
  // When true, the procedure swallows IDCANCEL and leaves the dialog open.
  bool ignoreCancel = false;
};

// Returns a procedure that writes through the given pointer without owning it, so the Seen object
// must outlive each window using the procedure.
DialogProc MakeProc(Seen* seen) {
  return [seen](HWND w, unsigned msg, std::uintptr_t wp, std::intptr_t lp) -> bool {
    if (msg == WM_INITDIALOG) {
      // For WM_INITDIALOG, wp is the id of the control about to get the focus, here 10.
      seen->log.push_back("INIT " + std::to_string(wp));
      for (const char* s : {"beta", "Alpha", "gamma"}) ListAddString(w, kList, s);
      for (const char* s : {"one", "two", "three"}) ListAddString(w, kCombo, s);
      // The init parameter carries a C string cast to an integer. Callers using this procedure
      // must pass a real string, "" if they need none.
      SetDlgItemText(w, kPath, reinterpret_cast<const char*>(lp));
      return true;
    }
    if (msg != WM_COMMAND) return false;
    int id = CommandId(wp);
    unsigned code = CommandNotification(wp);
    // Logged before the switch, so notifications with no case of their own, such as the edit's
    // focus changes, are recorded too.
    seen->log.push_back(std::to_string(id) + ":" + std::to_string(code));
    switch (id) {
      case IDOK:
        // Reads the edit before ending the dialog, while its text is certainly still there.
        seen->pathOnOk = GetDlgItemText(w, kPath);
        EndDialog(w, IDOK);
        return true;
      case IDCANCEL:
        if (!seen->ignoreCancel) EndDialog(w, IDCANCEL);
        return true;
      case kList:
        // Encodes the chosen row in the result: a double click on "gamma", row 2, ends the dialog
        // with 102. Other list notifications are only logged.
        if (code == LBN_DBLCLK) EndDialog(w, 100 + ListGetCurSel(w, kList));
        return true;
      case kManual:
        // Flips the mark by hand, which an automatic check box would do for itself.
        CheckDlgButton(w, kManual, !IsDlgButtonChecked(w, kManual));
        return true;
      case kOpenInner:
        // DialogBox returns only when the inner dialog has ended, so the outer one stays inside
        // this message, and its script waits, until then.
        seen->innerResult =
            DialogBox(InnerTemplate(), w, [](HWND d, unsigned m, std::uintptr_t p, std::intptr_t) {
              // EndDialog's own result doubles as the "handled" reply. The values 7 and 8 differ
              // from IDOK and IDCANCEL, so the inner result cannot be mistaken for the outer one.
              if (m == WM_COMMAND && CommandId(p) == IDOK) return EndDialog(d, 7);
              if (m == WM_COMMAND && CommandId(p) == IDCANCEL) return EndDialog(d, 8);
              return m == WM_INITDIALOG;
            });
        return true;
    }
    return false;
  };
}

class UiTest : public ::testing::Test {
 protected:
  // Resetting before as well as after keeps queued scripts, policies and records from leaking
  // between this fixture and other code using the same backend.
  void SetUp() override { ResetUi(); }
  void TearDown() override { ResetUi(); }
  HeadlessBackend& headless() { return DefaultHeadlessBackend(); }
  // Shows the dialog modally and returns its result. The path reaches the procedure as lp and
  // becomes the edit's first text.
  int Run(const char* path = "C:\\START") {
    return DialogBox(TestTemplate(), nullptr, MakeProc(&seen), reinterpret_cast<std::intptr_t>(path));
  }
  Seen seen;
};

// ---- the model ----------------------------------------------------------------

TEST_F(UiTest, TemplateBuildsTheModel) {
  auto w = CreateDialog(TestTemplate(), nullptr);
  EXPECT_EQ(w->caption(), "Test Dialog");
  EXPECT_EQ(w->dialogId(), 42);
  EXPECT_EQ(w->layout().controls.size(), 16u);
  ASSERT_NE(GetDlgItem(w.get(), kCompress), nullptr);
  EXPECT_EQ(GetDlgItem(w.get(), kCompress)->kind, ControlKind::AutoCheckBox);
  EXPECT_EQ(GetDlgItemText(w.get(), kCompress), "Compress");
  EXPECT_EQ(GetDlgItemText(w.get(), res::IDC_STATIC), "Path:");  // the first label of that id
  EXPECT_FALSE(IsWindowEnabled(w.get(), kDisabled));
  EXPECT_TRUE(IsWindowEnabled(w.get(), kPath));
  EXPECT_EQ(GetDlgItem(w.get(), 999), nullptr);
  EXPECT_EQ(GetFocus(w.get()), kPath);  // the first tab stop
  EXPECT_EQ(w->order().front(), res::IDC_STATIC);
}

TEST_F(UiTest, SortedListKeepsSelectionAndData) {
  // The procedure fills the list during creation, so it starts as Alpha, beta, gamma.
  auto w = CreateDialog(TestTemplate(), MakeProc(&seen), nullptr, reinterpret_cast<std::intptr_t>(""));
  HWND h = w.get();
  std::string s;
  ASSERT_EQ(ListGetCount(h, kList), 3);
  ListGetText(h, kList, 0, &s);
  EXPECT_EQ(s, "Alpha");
  EXPECT_EQ(ListSetCurSel(h, kList, 1), 1);  // "beta"
  EXPECT_EQ(ListSetItemData(h, kList, 1, 4711), 0);
  // Sorts in at row 0 and pushes "beta" from 1 to 2; the selection and the item data must move
  // with it.
  EXPECT_EQ(ListAddString(h, kList, "aardvark"), 0);
  EXPECT_EQ(ListGetCurSel(h, kList), 2);  // still "beta"
  EXPECT_EQ(ListGetItemData(h, kList, 2), 4711);
  // Sorting ignores case, so the list is now aardvark, Alpha, beta, BETA, gamma.
  EXPECT_EQ(ListAddString(h, kList, "BETA"), 3);  // equal ones after the old
  // A deletion returns the number of items left. Removing a row above the selection moves the
  // selection up from 2 to 1.
  EXPECT_EQ(ListDeleteString(h, kList, 0), 4);
  EXPECT_EQ(ListGetCurSel(h, kList), 1);
  // Deleting the selected row clears the selection instead of passing it to a neighbour. Alpha,
  // BETA, gamma remain.
  EXPECT_EQ(ListDeleteString(h, kList, 1), 3);
  EXPECT_EQ(ListGetCurSel(h, kList), LB_ERR);

  // A search begins at the row after start, wraps round and looks at start last. With start 1,
  // "al" checks gamma and then finds Alpha at 0; with start 2, "gamma" comes back to row 2. A
  // start beyond the end, such as 99, still finds a match. Exact searches ignore case but reject
  // prefixes.
  struct {
    int start;
    const char* text;
    bool exact;
    int want;
  } finds[] = {{-1, "g", false, 2},   {-1, "BE", false, 1},      {1, "al", false, 0},  // wraps around
               {2, "gamma", true, 2}, {-1, "gam", true, LB_ERR}, {-1, "zzz", false, LB_ERR},
               {99, "alpha", true, 0}};
  for (const auto& f : finds)
    EXPECT_EQ(
        f.exact ? ListFindStringExact(h, kList, f.start, f.text) : ListFindString(h, kList, f.start, f.text),
        f.want)
        << f.text;

  EXPECT_EQ(ListSetCurSel(h, kList, 9), LB_ERR);
  EXPECT_EQ(ListGetCurSel(h, kList), LB_ERR);
  EXPECT_EQ(ListGetText(h, kList, 9, &s), LB_ERR);
  EXPECT_EQ(ListGetTextLen(h, kList, 0), 5);
  EXPECT_EQ(ListDeleteString(h, kList, -1), LB_ERR);
  EXPECT_EQ(ListGetItemData(h, kList, 9), LB_ERR);
  EXPECT_EQ(ListInsertString(h, kList, 9, "x"), LB_ERR);
  EXPECT_EQ(ListInsertString(h, kList, 0, "zulu"), 0);  // inserting does not sort
  // The unsorted insert made the list zulu, Alpha, BETA, gamma, which puts the match at 3.
  EXPECT_EQ(ListSelectString(h, kList, -1, "gam"), 3);
  EXPECT_EQ(ListGetCount(h, 999), LB_ERR);
  ListResetContent(h, kList);
  EXPECT_EQ(ListGetCount(h, kList), 0);
  // In an empty list even the empty prefix, which would match any item, finds nothing.
  EXPECT_EQ(ListFindString(h, kList, -1, ""), LB_ERR);
}

TEST_F(UiTest, FullListSaysSo) {
  auto w = CreateDialog(TestTemplate(), nullptr);
  // Lowers the limit in the model itself, so that two items are enough to fill the list.
  GetDlgItem(w.get(), kList)->capacity = 2;
  EXPECT_EQ(ListAddString(w.get(), kList, "a"), 0);
  EXPECT_EQ(ListAddString(w.get(), kList, "b"), 1);
  // A full list reports LB_ERRSPACE, not the general LB_ERR, and keeps its contents.
  EXPECT_EQ(ListAddString(w.get(), kList, "c"), LB_ERRSPACE);
  EXPECT_EQ(ListGetCount(w.get(), kList), 2);
}

TEST_F(UiTest, ComboSelectionIsItsText) {
  auto w = CreateDialog(TestTemplate(), MakeProc(&seen), nullptr, reinterpret_cast<std::intptr_t>(""));
  // A null output pointer is allowed; the call then just returns the length, 3 for "one".
  EXPECT_EQ(ListGetText(w.get(), kCombo, 0, nullptr), 3);  // not sorted: "one" first
  ListSetCurSel(w.get(), kCombo, 2);
  EXPECT_EQ(GetDlgItemText(w.get(), kCombo), "three");
  ListSetCurSel(w.get(), kCombo, -1);
  EXPECT_EQ(GetDlgItemText(w.get(), kCombo), "");
}

TEST_F(UiTest, DialogItemIntegers) {
  // A bare window without a template: setting an item's text is enough to make that id readable.
  Window w;
  // The accepted ranges are those of 16-bit integers: 0 to 65535 unsigned, -32768 to 32767 signed.
  // Blanks around the number are fine, but blanks inside it, trailing letters, a lone minus or a
  // minus in unsigned mode fail, and a failure yields 0.
  struct {
    const char* text;
    bool isSigned;
    bool ok;
    int want;
  } cases[] = {{"42", false, true, 42},        {"  7  ", false, true, 7},
               {"-5", true, true, -5},         {"-5", false, false, 0},
               {"65535", false, true, 65535},  {"65536", false, false, 0},
               {"32767", true, true, 32767},   {"32768", true, false, 0},
               {"-32768", true, true, -32768}, {"12abc", false, false, 0},
               {"", false, false, 0},          {"-", true, false, 0},
               {"1 2", false, false, 0},       {"99999999999999999999", false, false, 0}};
  for (const auto& c : cases) {
    SetDlgItemText(&w, 1, c.text);
    // Starts as the opposite of the expected value, so a call that never writes the flag is
    // caught.
    bool translated = !c.ok;
    EXPECT_EQ(GetDlgItemInt(&w, 1, &translated, c.isSigned), c.want) << c.text;
    EXPECT_EQ(translated, c.ok) << c.text;
  }
  SetDlgItemInt(&w, 2, -3, true);
  EXPECT_EQ(GetDlgItemText(&w, 2), "-3");
  SetDlgItemInt(&w, 2, 150, false);
  EXPECT_EQ(GetDlgItemText(&w, 2), "150");
  std::string cut;
  SetDlgItemText(&w, 3, "C:\\ORNAGRAF\\FONTS");
  // The size 4 includes the terminating zero, so three characters are copied and 3 is returned.
  EXPECT_EQ(GetDlgItemText(&w, 3, &cut, 4), 3);
  EXPECT_EQ(cut, "C:\\");
}

TEST_F(UiTest, ButtonsAndEnabling) {
  auto w = CreateDialog(TestTemplate(), nullptr);
  HWND h = w.get();
  // Checks one button and clears the others from the first id to the last.
  CheckRadioButton(h, kRadioA, kRadioC, kRadioB);
  EXPECT_EQ(IsDlgButtonChecked(h, kRadioB), BST_CHECKED);
  CheckRadioButton(h, kRadioA, kRadioC, kRadioC);
  EXPECT_EQ(IsDlgButtonChecked(h, kRadioB), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, kRadioC), BST_CHECKED);
  CheckDlgButton(h, kCompress, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(h, kCompress), BST_CHECKED);
  // A missing control reads as unchecked, and below as not enabled, rather than as an error.
  EXPECT_EQ(IsDlgButtonChecked(h, 999), BST_UNCHECKED);
  EXPECT_TRUE(EnableWindow(h, kDisabled, true));  // it was disabled
  // The result tells whether the control was disabled before the call. The previous line enabled
  // it, so this one returns false.
  EXPECT_FALSE(EnableWindow(h, kDisabled, false));
  EXPECT_FALSE(IsWindowEnabled(h, 999));
}

TEST_F(UiTest, MenusCheckAndGrey) {
  res::MenuTemplate m{1,
                      {{0,
                        "&Options",
                        res::MF_POPUP,
                        {{101, "AutoInstall", 0, {}},
                         {0, "", res::MF_SEPARATOR, {}},
                         {102, "Compress Fonts", res::MF_CHECKED, {}}}},
                       {103, "About...", 0, {}}}};
  std::vector<int> commands;
  auto w = CreateDialog(
      TestTemplate(),
      [&](HWND h, unsigned msg, std::uintptr_t wp, std::intptr_t) {
        if (msg == WM_INITDIALOG) CheckMenuItem(h, 101, res::MF_CHECKED);  // menu already there
        // The bound lies above the highest control id, 70, which keeps the dialog's own control
        // notifications out of the list.
        if (msg == WM_COMMAND && CommandId(wp) >= 77)
          commands.push_back(CommandId(wp) * 10 + int(CommandNotification(wp)));
        return true;
      },
      &m);
  HWND h = w.get();
  EXPECT_EQ(GetMenuState(h, 101) & int(res::MF_CHECKED), int(res::MF_CHECKED));
  // Returns the previous state, here the check mark given in the template. An unknown id gives -1
  // instead.
  EXPECT_EQ(CheckMenuItem(h, 102, res::MF_UNCHECKED), int(res::MF_CHECKED));
  EXPECT_EQ(GetMenuState(h, 102) & int(res::MF_CHECKED), 0);
  EXPECT_EQ(CheckMenuItem(h, 999, res::MF_CHECKED), -1);
  EXPECT_EQ(EnableMenuItem(h, 103, res::MF_GRAYED), 0);
  EXPECT_EQ(GetMenuState(h, 0), -1);  // popups and separators are not commands
  // A greyed item refuses the user's choice and sends no command, so 103 appears just once in the
  // list below.
  EXPECT_FALSE(user::Menu(h, 103));
  EXPECT_TRUE(user::Menu(h, 101));
  EnableMenuItem(h, 103, res::MF_ENABLED);
  EXPECT_TRUE(user::Menu(h, 103));
  SetAccelerators(h, {{res::VK_F1, 500}});
  EXPECT_TRUE(user::Key(h, res::VK_F1));
  EXPECT_FALSE(user::Key(h, 0x41));
  // Each entry is id times 10 plus the notification code. Menu choices arrive with code 0, giving
  // 1010 and 1030; the accelerator for 500 arrives with code 1, giving 5001.
  EXPECT_EQ(commands, (std::vector<int>{1010, 1030, 5001}));
  // A modeless window takes commands sent to it.
  EXPECT_TRUE(SendCommand(h, 77));
  EXPECT_EQ(commands.back(), 770);
}

// ---- modal dialogs ---------------------------------------------------------------

TEST_F(UiTest, ScriptedDialogSendsWhatRealControlsSend) {
  headless().QueueDialog(42, {A::TypeText(kPath, "c:\\fonts\\"), A::Press(IDOK)});
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(seen.pathOnOk, "C:\\FONTS\\");  // an upper-case edit
  // The text set during WM_INITDIALOG produces no EN_CHANGE; the single 768 comes from the
  // scripted typing.
  std::vector<std::string> want = {"INIT 10",
                                   "10:256",  // EN_SETFOCUS after WM_INITDIALOG
                                   "10:768",  // EN_CHANGE
                                   "10:512",  // EN_KILLFOCUS as OK takes the focus
                                   "1:0"};
  EXPECT_EQ(seen.log, want);
  ASSERT_EQ(headless().dialogs().size(), 1u);
  const DialogRecord& r = headless().dialogs()[0];
  EXPECT_EQ(r.dialogId, 42);
  EXPECT_EQ(r.caption, "Test Dialog");
  EXPECT_TRUE(r.scripted);
  EXPECT_FALSE(r.cancelledByBackend);
  EXPECT_EQ(r.result, IDOK);
  // The start snapshot is taken after WM_INITDIALOG, so it already has the procedure's text. The
  // cast is needed because the getter takes a non-const window, though it is only read here.
  EXPECT_EQ(GetDlgItemText(const_cast<Window*>(&r.atStart), kPath), "C:\\START");
  EXPECT_EQ(GetDlgItemText(const_cast<Window*>(&r.atEnd), kPath), "C:\\FONTS\\");
  // The script log keeps the text as the script gave it, before the edit capitalised it.
  EXPECT_EQ(r.log, (std::vector<std::string>{"SetText 10 \"c:\\fonts\\\"", "Click 1"}));
  EXPECT_EQ(headless().PendingScripts(), 0u);
}

// A look records the model where the script stands, so that one showing
// of a dialog can be read at every step of its script.
TEST_F(UiTest, LooksRecordTheModelWhereTheScriptStands) {
  headless().QueueDialog(42, {A::TakeLook(), A::TypeText(kPath, "c:\\a"), A::TakeLook(),
                              A::TypeText(kPath, "c:\\b"), A::TakeLook(), A::Press(IDOK)});
  EXPECT_EQ(Run(), IDOK);
  const DialogRecord& r = headless().dialogs()[0];
  ASSERT_EQ(r.looks.size(), 3u);
  const char* const want[] = {"C:\\START", "C:\\A", "C:\\B"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(GetDlgItemText(const_cast<Window*>(&r.looks[i]), kPath), want[i]) << i;
  EXPECT_EQ(r.log, (std::vector<std::string>{"Look", "SetText 10 \"c:\\a\"", "Look", "SetText 10 \"c:\\b\"",
                                             "Look", "Click 1"}));
  EXPECT_EQ(seen.pathOnOk, "C:\\B");
}

TEST_F(UiTest, WithoutAScriptThePolicyCancels) {
  EXPECT_EQ(Run(), IDCANCEL);
  ASSERT_EQ(headless().dialogs().size(), 1u);
  EXPECT_FALSE(headless().dialogs()[0].scripted);
  // Must be checked before the next run, which ends with OK and fills this field.
  EXPECT_EQ(seen.pathOnOk, "");
  // The policy supplies the steps for a dialog that has no queued script.
  headless().SetDialogPolicy([](const Window&) { return std::vector<A>{A::PressKey(res::VK_RETURN)}; });
  EXPECT_EQ(Run(), IDOK);  // Enter presses the default button
}

TEST_F(UiTest, ScriptsAreUsedOncePerShowingInOrder) {
  headless().QueueDialog(42, {A::Press(IDOK)});
  headless().QueueDialog(42, {A::DoubleClickItem(kList, "gamma")});
  EXPECT_EQ(Run(), IDOK);
  // The second script picks "gamma", row 2, so the result is 100 + 2. By the third run the queue
  // is empty and the default policy cancels.
  EXPECT_EQ(Run(), 102);
  EXPECT_EQ(Run(), IDCANCEL);
}

TEST_F(UiTest, AScriptThatEndsEarlyIsCancelled) {
  headless().QueueDialog(42, {A::TypeText(kPath, "x")});
  // The script runs out while the dialog is still open, so the backend cancels it, and the record
  // says so.
  EXPECT_EQ(Run(), IDCANCEL);
  EXPECT_TRUE(headless().dialogs()[0].cancelledByBackend);
}

TEST_F(UiTest, ADialogThatRefusesToCloseStillEnds) {
  // Both the close box and the Cancel button now leave the dialog open, so the backend has to end
  // it after the script or DialogBox would never return.
  seen.ignoreCancel = true;
  headless().QueueDialog(42, {A::CloseBox(), A::Press(IDCANCEL)});
  EXPECT_EQ(Run(), IDCANCEL);
}

TEST_F(UiTest, AutoButtonsKeepTheirGroups) {
  // Pressing C must clear A but leave X alone. The two presses that fail, on the disabled button
  // and on the unknown id, do not stop the script: the final OK still works.
  headless().QueueDialog(42,
                         {A::Press(kRadioA), A::Press(kRadioX), A::Press(kRadioC), A::Press(kCompress),
                          A::CheckBox(kManual, true), A::Press(kDisabled), A::Press(999), A::Press(IDOK)});
  EXPECT_EQ(Run(), IDOK);
  const DialogRecord& r = headless().dialogs()[0];
  Window end = r.atEnd;
  EXPECT_EQ(IsDlgButtonChecked(&end, kRadioA), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(&end, kRadioC), BST_CHECKED);  // same group as A, past a label
  EXPECT_EQ(IsDlgButtonChecked(&end, kRadioX), BST_CHECKED);  // a group of its own
  EXPECT_EQ(IsDlgButtonChecked(&end, kCompress), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(&end, kManual), BST_CHECKED);  // set by the procedure
  // Index 5 is the sixth step, since the log has one entry for each step, failed or not.
  EXPECT_EQ(r.log[5], "Click 50 (failed)");                   // disabled
  EXPECT_EQ(r.log[6], "Click 999 (failed)");                  // no such control
}

TEST_F(UiTest, ListsAndCombosNotify) {
  // Items can be named by prefix or by row, so "tw" finds "two". The last step names no item and
  // double clicks the current selection, row 2, which gives 102.
  headless().QueueDialog(42, {A::SelectItem(kCombo, "tw"), A::SelectItem(kList, 2),
                              A::SelectItem(kList, "nope"), A::DoubleClickItem(kList)});
  EXPECT_EQ(Run(), 102);
  const DialogRecord& r = headless().dialogs()[0];
  Window end = r.atEnd;
  EXPECT_EQ(GetDlgItemText(&end, kCombo), "two");
  EXPECT_EQ(r.log[2], "Select 11 \"nope\" (failed)");
  // In order: combo selection change, combo losing focus, list gaining focus, list selection
  // change, double click. The failed "nope" step sends nothing.
  std::vector<std::string> tail(seen.log.end() - 5, seen.log.end());
  // Focus moves as each list is used: the edit and the combo box let it go.
  EXPECT_EQ(tail, (std::vector<std::string>{"12:1", "12:4", "11:4", "11:1", "11:2"}));
}

TEST_F(UiTest, NestedDialogsAreRecordedInTheOrderTheyOpened) {
  headless().QueueDialog(42, {A::Press(kOpenInner), A::Press(IDOK)});
  headless().QueueDialog(43, {A::TypeText(5, "typed"), A::Press(IDOK)});
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(seen.innerResult, 7);
  ASSERT_EQ(headless().dialogs().size(), 2u);
  // A record takes its place when the dialog opens, so the outer one comes first although the
  // inner one finishes first.
  EXPECT_EQ(headless().dialogs()[0].dialogId, 42);
  EXPECT_EQ(headless().dialogs()[1].dialogId, 43);
  Window inner = headless().dialogs()[1].atEnd;
  EXPECT_EQ(GetDlgItemText(&inner, 5), "typed");
}

TEST_F(UiTest, ADialogOpeningItselfForeverStops) {
  int depth = 0;
  // Held in a std::function captured by reference, so that the procedure can call the function
  // that created it.
  std::function<int()> open = [&]() {
    return DialogBox(TestTemplate(), nullptr, [&](HWND, unsigned msg, std::uintptr_t, std::intptr_t) {
      if (msg == WM_INITDIALOG) {
        ++depth;
        open();
      }
      return false;
    });
  };
  EXPECT_EQ(open(), IDCANCEL);
  // At 32 nested dialogs a further one is refused with IDCANCEL before its WM_INITDIALOG, so the
  // count stops and the levels unwind.
  EXPECT_EQ(depth, 32);
}

TEST_F(UiTest, ReadOnlyEditsAndLimitsAndDropDownLists) {
  auto w = CreateDialog(TestTemplate(), MakeProc(&seen), nullptr, reinterpret_cast<std::intptr_t>(""));
  HWND h = w.get();
  LimitText(h, kPath, 5);
  // Typing past the limit still counts as done; the text is cut to five characters.
  EXPECT_TRUE(user::Type(h, kPath, "abcdefgh"));
  EXPECT_EQ(GetDlgItemText(h, kPath), "ABCDE");
  // Read-only blocks the user's typing, so the style is switched on in the model only after the
  // first text is in.
  GetDlgItem(h, kPath)->style |= res::ES_READONLY;
  EXPECT_FALSE(user::Type(h, kPath, "zz"));
  EXPECT_FALSE(user::Type(h, kCombo, "zz"));  // a drop-down list takes no typing
  EXPECT_FALSE(user::Type(h, kCompress, "zz"));
  EXPECT_FALSE(user::Select(h, kCompress, 0));
  EXPECT_FALSE(user::DoubleClick(h, kList, -1));  // nothing selected
  // A hidden control refuses the user just as a disabled one does.
  ShowWindow(h, kList, false);
  EXPECT_FALSE(user::Select(h, kList, 0));
  EXPECT_FALSE(user::Focus(h, kDisabled));
}

TEST_F(UiTest, CloseWithoutHandlerCancels) {
  headless().QueueDialog(42, {A::CloseBox()});
  EXPECT_EQ(Run(), IDCANCEL);
  // The close box arrives as an ordinary Cancel command: id 2 with code 0.
  EXPECT_EQ(seen.log.back(), "2:0");
}

// ---- message boxes and the rest ---------------------------------------------------

TEST_F(UiTest, MessageBoxesLoseNothing) {
  // Lists the answer given when nothing is queued and no policy is set: the declining button where
  // there is one, and OK for a box with only that button.
  struct {
    unsigned flags;
    int want;
  } cases[] = {{MB_OK, IDOK},
               {MB_OKCANCEL, IDCANCEL},
               {MB_YESNO | MB_ICONQUESTION, IDNO},
               {MB_YESNOCANCEL, IDCANCEL},
               {MB_RETRYCANCEL, IDCANCEL},
               {MB_ABORTRETRYIGNORE, IDABORT},
               {MB_ICONEXCLAMATION, IDOK}};
  for (const auto& c : cases) EXPECT_EQ(MessageBox(nullptr, "q", "c", c.flags), c.want) << c.flags;
  // A queued answer is used once, so the second question falls back to No.
  headless().QueueAnswers({IDYES});
  EXPECT_EQ(MessageBox(nullptr, "Font exists; overwrite?", "", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "again?", "", MB_YESNO), IDNO);
  const auto& boxes = headless().boxes();
  ASSERT_EQ(boxes.size(), 9u);
  // The seven table rows fill records 0 to 6, which makes 7 the first question after them. Its
  // empty caption was replaced by "Error".
  EXPECT_EQ(boxes[7].text, "Font exists; overwrite?");
  EXPECT_EQ(boxes[7].caption, "Error");
  EXPECT_EQ(boxes[7].answer, IDYES);
  headless().SetPolicy([](const MessageBoxRecord&) { return IDRETRY; });
  EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_RETRYCANCEL), IDRETRY);
  MessageBeep(MB_ICONEXCLAMATION);
  EXPECT_EQ(headless().beeps(), (std::vector<unsigned>{MB_ICONEXCLAMATION}));
}

TEST_F(UiTest, RepaintsRecordWhatChanged) {
  std::vector<std::string> seenByObserver;
  // Find(9) is dereferenced unchecked, so item 9 must exist before the first UpdateWindow.
  headless().SetRepaintObserver([&](const Window& w) { seenByObserver.push_back(w.Find(9)->text); });
  Window w("Main");
  SetDlgItemText(&w, 9, "registered the char A (65)");
  SetDlgItemText(&w, 8, "");
  UpdateWindow(&w);
  UpdateWindow(&w);
  SetDlgItemText(&w, 9, "registered the char B (66)");
  UpdateWindow(&w);
  const auto& r = headless().repaints();
  ASSERT_EQ(r.size(), 3u);
  // Item 8 is missing from the changes because setting a new item to empty text does not count as
  // one.
  EXPECT_EQ(r[0].changed, (std::vector<std::pair<int, std::string>>{{9, "registered the char A (65)"}}));
  // An update with nothing changed is still recorded, with an empty list.
  EXPECT_TRUE(r[1].changed.empty());
  EXPECT_EQ(r[2].changed, (std::vector<std::pair<int, std::string>>{{9, "registered the char B (66)"}}));
  EXPECT_EQ(seenByObserver.size(), 3u);
  // Turns off the records only; the observer is still called.
  headless().SetRecordRepaints(false);
  UpdateWindow(&w);
  EXPECT_EQ(headless().repaints().size(), 3u);
  EXPECT_EQ(seenByObserver.size(), 4u);
}

TEST_F(UiTest, CursorHelpAndPump) {
  SetCursor(Cursor::Wait);
  EXPECT_EQ(GetCursor(), Cursor::Wait);
  SetCursor(Cursor::Arrow);
  EXPECT_EQ(headless().cursors(), (std::vector<Cursor>{Cursor::Wait, Cursor::Arrow}));
  EXPECT_FALSE(WinHelp(nullptr, "C:\\ORNAGRAF\\KERNOLA.HLP", HELP_CONTENTS, 0));
  // The request is logged as path, command and data, even though WinHelp reports failure.
  EXPECT_EQ(headless().helpRequests(), (std::vector<std::string>{"C:\\ORNAGRAF\\KERNOLA.HLP 3 0"}));
  EXPECT_TRUE(PumpMessages());
}

TEST_F(UiTest, AnotherBackendIsUsedWhileSet) {
  // Overrides message boxes alone; the rest is the behaviour inherited from Backend.
  struct Counting : Backend {
    int boxes = 0;
    int MessageBox(HWND, const std::string&, const std::string&, unsigned) override {
      ++boxes;
      return IDYES;
    }
  } counting;
  SetBackend(&counting);
  EXPECT_EQ(MessageBox(nullptr, "x", "", MB_YESNO), IDYES);
  EXPECT_EQ(Run(), IDCANCEL);  // its RunModal cancels
  // Null brings the default headless backend back. This must happen before the local object goes
  // out of scope, because SetBackend was given its address.
  SetBackend(nullptr);
  EXPECT_EQ(counting.boxes, 1);
  EXPECT_EQ(MessageBox(nullptr, "x", "", MB_YESNO), IDNO);
  // The dialog ran under the other backend, so the headless one has no record of it.
  EXPECT_TRUE(headless().dialogs().empty());
}

// Calls on a null window do nothing and report it in their usual way: empty text, LB_ERR, false or
// -1. UpdateWindow returns nothing to compare, so getting past it is the check.
TEST_F(UiTest, NullWindowsAreHarmless) {
  SetDlgItemText(nullptr, 1, "x");
  EXPECT_EQ(GetDlgItemText(nullptr, 1), "");
  EXPECT_EQ(ListAddString(nullptr, 1, "x"), LB_ERR);
  EXPECT_FALSE(SendCommand(nullptr, 1));
  EXPECT_FALSE(user::Click(nullptr, IDOK));
  EXPECT_FALSE(EndDialog(nullptr, 1));
  EXPECT_EQ(CheckMenuItem(nullptr, 1, 0), -1);
  UpdateWindow(nullptr);
}

}  // namespace
