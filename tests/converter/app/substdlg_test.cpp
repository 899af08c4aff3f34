// Dialog 6 of substitution fonts, and what the environment set-up installs
// for the Bitstream reader.
#include <gtest/gtest.h>

#include "converter/app/dialogs.h"
#include "converter/readers/bitstream.h"
#include "converter/resources/templates.h"
#include "tests/converter/app/app_fixture.h"

namespace {

using plat::ui::DialogAction;

// Runs the substitution dialog against queued button presses and typed text, comparing its result
// and three in-out variables per table row, then repeats the environment set-up over an edited
// KERNOLA.CSD.
class AdobeDialogTest : public AppTest {};

TEST_F(AdobeDialogTest, ShowsAndReadsBackItsFields) {
  struct Case {
    const char* what;
    std::vector<DialogAction> actions;
    int result;
    std::string visual, download;
    int resident;
  } cases[] = {
      {"OK as shown", {DialogAction::Press(1)}, 1, "C:\\VIS\\ROMAN.QGL", "LMSS10.PFB", 0},
      {"resident",
       {DialogAction::Press(25), DialogAction::Press(1)},
       1,
       "C:\\VIS\\ROMAN.QGL",
       "LMSS10.PFB",
       1},
      {"resident pressed twice",
       {DialogAction::Press(25), DialogAction::Press(25), DialogAction::Press(1)},
       1,
       "C:\\VIS\\ROMAN.QGL",
       "LMSS10.PFB",
       0},
      {"both fields changed",
       {DialogAction::TypeText(28, "D:\\OTHER.QGL"), DialogAction::TypeText(30, "SANS.PFB"),
        DialogAction::Press(1)},
       1,
       "D:\\OTHER.QGL",
       "SANS.PFB",
       0},
      {"cancelled",
       {DialogAction::TypeText(30, "X.PFB"), DialogAction::Press(2)},
       0,
       "C:\\VIS\\ROMAN.QGL",
       "LMSS10.PFB",
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The actions must be queued before RunAdobeDlg is called, because the call runs the dialog
    // through to its end.
    ui.QueueDialog(DLG_SUBSTITUTION, c.actions);
    std::string visual = "C:\\VIS\\ROMAN.QGL", download = "LMSS10.PFB";
    // 7 is neither of the values the box gives, 0 or 1. The cancelled row can therefore tell an
    // untouched variable (still 7) from one that was written.
    int resident = 7;
    EXPECT_EQ(RunAdobeDlg(nullptr, &visual, &download, &resident), c.result);
    EXPECT_EQ(visual, c.visual);
    EXPECT_EQ(download, c.download);
    EXPECT_EQ(resident, c.resident);
    // This is the state before the queued actions ran, so the same starting texts are expected in
    // each row, whatever was typed later.
    const auto& shown = ui.dialogs().back().atStart;
    EXPECT_EQ(shown.Find(28)->text, "C:\\VIS\\ROMAN.QGL");
    EXPECT_EQ(shown.Find(30)->text, "LMSS10.PFB");
    EXPECT_FALSE(shown.Find(25)->checked);
  }
}

TEST_F(AdobeDialogTest, TheSetUpInstallsKernolaCsdAndKeepsAUsersOwn) {
  const fs::path csd = root / "C" / "ORNAGRAF" / "KERNOLA.CSD";
  // The fixture has already set up the root, so the file exists here; the explicit call below is a
  // repeat.
  EXPECT_EQ(ReadHostFile(csd), KernolaCsdBytes());
  WriteHostFile(csd, "a user's own map");
  std::string err;
  ASSERT_TRUE(SetUpEnvironment(root.string(), &err)) << err;
  EXPECT_EQ(ReadHostFile(csd), "a user's own map");
}

}  // namespace
