// The converter's main window and its dialogs in real Qt windows, driven
// as a user drives them: clicks, typing and keys sent as events to the
// widgets, offscreen.
#include <QCheckBox>
#include <QCursor>
#include <QPainter>
#include <QTextBrowser>
#include <fstream>

#include "converter/app/app_fixture.h"
#include "converter/app/dialogs.h"
#include "converter/gui/gui.h"
#include "platform/profile/profile.h"
#include "converter/resources/templates.h"
#include "qt_harness.h"

namespace {

namespace pu = plat::ui;
using namespace qtharness;

// The tests need both trees installed: the copies in CopyFonts throw when a font or its AFM file
// is not there.
const fs::path kLmType1 = "/usr/share/texmf/fonts/type1/public/lm";
const fs::path kLmAfm = "/usr/share/texmf/fonts/afm/public/lm";

// Answers every message box that opens with the button of that text, and
// keeps what each box said.
class BoxAnswerer {
 public:
  // The click that opens a message box does not return until the box is closed, so the answer has
  // to come from a timer that runs inside the box's own event loop. Create the object before the
  // action that opens the box.
  explicit BoxAnswerer(QString button) : button_(std::move(button)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* box = Shown(QStringLiteral("messagebox"));
      // A box still on the screen at the next tick, 5 ms later, has been recorded already; without
      // the check it would go into the list twice.
      if (!box || box == last_) return;
      last_ = box;
      // Read before the click, since the click closes the box.
      seen.push_back(Read(box));
      if (QPushButton* b = BoxButton(box, button_)) Click(b);
    });
    timer_.start();
  }
  // In order of appearance, so a test can check both how many boxes came and which came first.
  std::vector<BoxSeen> seen;

 private:
  QString button_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

// Puts real windows on top of AppTest. Text() asks the converter's own window layer and control()
// gives the Qt widget for the same id, so a test can compare what the program holds with what the
// user sees.
class KernolaWindowsTest : public AppTest {
 protected:
  void SetUp() override {
    // Comes first because no widget can exist without the application, and because this call
    // selects the offscreen platform before Qt starts.
    QtApp();
    SetUpApplicationIdentity();
    AppTest::SetUp();
    windows = std::make_unique<KernolaWindows>();
    std::string error;
    ASSERT_TRUE(windows->Start(root.string(), &error)) << error;
    top = windows->backend().ViewOf(windows->hwnd());
    ASSERT_NE(top, nullptr);
    // Clicks, keys and pictures make sense once the window is really exposed; without the wait the
    // first ones could come too early.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
  }
  void TearDown() override {
    // The windows work on what AppTest set up, so they go before it does.
    windows.reset();
    AppTest::TearDown();
  }

  pu::HWND w() const { return windows->hwnd(); }
  template <class T = QWidget>
  T* control(int id) {
    // Gives nullptr when the widget is not a T. Click, TypeInto, ClickRow and ChooseInCombo assert
    // on that, so a wrong id or class is reported there.
    return qobject_cast<T*>(windows->backend().ControlOf(w(), id));
  }
  std::string Text(int id) { return pu::GetDlgItemText(w(), id); }

  // Latin Modern fonts with their AFM files, into C:\FONTSRC\ (a path that
  // is the same on every run, for the pictures).
  void CopyFonts(const std::vector<std::string>& names, const std::string& dir = "FONTSRC") {
    fs::create_directories(C() / dir);
    for (const std::string& n : names) {
      // Overwriting lets a test copy the same fonts twice, as the Convert All test does in its two
      // passes. The AFM file lands beside the PFB under the same base name.
      fs::copy_file(kLmType1 / (n + ".pfb"), C() / dir / (n + ".pfb"), fs::copy_options::overwrite_existing);
      fs::copy_file(kLmAfm / (n + ".afm"), C() / dir / (n + ".afm"), fs::copy_options::overwrite_existing);
    }
  }

  void ChooseType(int type) {
    // Rows of the list are not type numbers, so the type is mapped to its row first. The assertion
    // then proves that the choice reached the converter's data and not just the combo box.
    ChooseInCombo(control<QComboBox>(IDC_TYPELIST), ListPositionFromType(type));
    ASSERT_EQ(Conv().nCnvtType, type);
  }

  // "NewDir": the path typed into the directory dialog, then OK.
  void MoveTo(const std::string& dosDir, const std::string& pattern) {
    // The handler must be waiting before the button is clicked, as that click returns after the
    // dialog has closed. With "C:\FONTSRC\" and "*.PFB" it types C:\FONTSRC\*.PFB, leaves the
    // field with Tab and presses control 1.
    When dialog(QStringLiteral("dialog-5"), [&](QWidget* d) {
      TypeInto(Child<QLineEdit>(d, 17), QString::fromStdString(dosDir + pattern));
      Key(Child(d, 17), Qt::Key_Tab);
      Click(Child(d, 1));
    });
    Click(control(IDC_NEWDIR));
    ASSERT_TRUE(dialog.done());
    // The main window shows the directory without the pattern, so dosDir has to be passed with its
    // closing backslash.
    ASSERT_EQ(Text(IDC_SRCDIR), dosDir);
  }

  std::string Ini(const fs::path& p) { return ReadHostFile(p); }

  std::unique_ptr<KernolaWindows> windows;
  QWidget* top = nullptr;
};

TEST_F(KernolaWindowsTest, MainWindowHasItsCaptionClassIconFocusAndPicture) {
  EXPECT_EQ(top->windowTitle().toStdString(), "Kernola Font Conversion Program");
  EXPECT_EQ(QApplication::applicationName().toStdString(), "Kernola");
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  // The focus is where the model has it.
  EXPECT_EQ(QApplication::focusWidget(), control(pu::GetFocus(w())));
  // Controls stand where the template puts them, in dialog units.
  const pu::qt::DialogUnits u = pu::qt::UnitsOf(top->font());
  // The numbers are template units. They are scaled by the window's own font, so the check does
  // not depend on how many pixels a unit has.
  EXPECT_EQ(control(IDC_FONTLIST)->geometry(), QRect(u.X(6), u.Y(64), u.X(140), u.Y(110)));
  EXPECT_EQ(control(IDC_CONVERT)->geometry(), QRect(u.X(154), u.Y(162), u.X(64), u.Y(14)));
  EXPECT_TRUE(control<QPushButton>(IDC_CONVERT)->isDefault());
  // No font is selected yet; selecting one enables the button, as the conversion test shows.
  EXPECT_FALSE(control(IDC_CONVERT)->isEnabled());
  EXPECT_FALSE(control(IDC_SRCDIR)->isEnabled());
  // The stored type (none: Bitstream) is not in this build: its row says so.
  EXPECT_EQ(control<QComboBox>(IDC_TYPELIST)->currentText().toStdString(), "Bitstream");
  EXPECT_EQ(control<QLabel>(IDC_STATUS)->text().toStdString(), Text(IDC_STATUS));
  ComparePicture(top, "main-start");
}

// The message loop runs until "Quit", or until the window's close box.
TEST_F(KernolaWindowsTest, QuitAndTheCloseBoxEndTheMessageLoop) {
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how == 0 ? "Quit" : "close box");
    // Queued with no delay, so the action runs once Run() is in its loop, which is what has to
    // end.
    QTimer::singleShot(0, [&] {
      if (how == 0)
        Click(control(IDC_QUIT));
      else
        top->close();
    });
    // The watchdog of the harness looks at modal windows alone, so this loop needs a limit of its
    // own: after 10 seconds it is left by force and the pass fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
      timedOut = true;
      QCoreApplication::exit(0);
    });
    guard.start(10000);
    windows->Run();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(windows->main().quit());
    if (how == 0) {
      // Start again for the close box.
      windows.reset();
      // The second pass gets a new environment and new windows, built in the order SetUp uses. The
      // fixture's TearDown then ends this second set.
      AppTest::TearDown();
      AppTest::SetUp();
      windows = std::make_unique<KernolaWindows>();
      std::string error;
      ASSERT_TRUE(windows->Start(root.string(), &error)) << error;
      top = windows->backend().ViewOf(w());
      ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    }
  }
}

TEST_F(KernolaWindowsTest, MenuShowsCheckMarksAndTheHelpItemAtTheRight) {
  QMenuBar* bar = top->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QMenu* options = nullptr;
  for (QAction* a : bar->actions())
    if (a->text() == "Options") options = a->menu();
  ASSERT_NE(options, nullptr);
  std::vector<std::string> items;
  QAction* autoInstall = nullptr;
  for (QAction* a : options->actions()) {
    items.push_back(a->text().toStdString());
    if (a->text() == "AutoInstall") autoInstall = a;
  }
  // The order counts too: the texts are compared as a list, from the top of the menu down.
  EXPECT_EQ(items, (std::vector<std::string>{"Font File Info...", "AutoInstall", "Compress Fonts",
                                             "Reinstall Fonts!", "Convert All!", "Set Kern...", "About..."}));
  // The help item sits in a second menu bar placed in the corner of the first, so a walk over the
  // first bar's actions does not meet it.
  auto* right = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(right, nullptr);
  ASSERT_EQ(right->actions().size(), 1);
  EXPECT_EQ(right->actions()[0]->text().toStdString(), "F1 Help");
  ASSERT_NE(autoInstall, nullptr);
  // The starting value is read and not assumed, so the test holds whichever way the option is set
  // at first.
  const bool before = App().bAutoSave;
  EXPECT_EQ(autoInstall->isChecked(), before);
  ChooseInMenu(top, "Options", "AutoInstall");
  EXPECT_EQ(App().bAutoSave, !before);
  EXPECT_EQ(autoInstall->isChecked(), !before);
  // After the switch the item is checkable exactly when it is checked. Starting from on, it is now
  // off and not checkable; starting from off, it is now on and checkable.
  EXPECT_EQ(autoInstall->isCheckable(), !before) << "an unchecked item shows no box";
}

// The whole path of one font: choose type, directory and row, edit the proposed names, convert,
// then look at the file, both ini files, the cursor and the window.
TEST_F(KernolaWindowsTest, ConvertsALatinModernFontChosenInTheWindows) {
  CopyFonts({"lmr10"});
  ChooseType(CNVT_TYPE1);
  MoveTo("C:\\FONTSRC\\", "*.PFB");
  auto* list = control<QListWidget>(IDC_FONTLIST);
  ASSERT_EQ(list->count(), 1);
  ClickRow(list, 0);
  // The click alone must load the font's data; the lines below check that this enables the button
  // and fills in a name.
  ASSERT_EQ(Conv().nState, 1);
  EXPECT_TRUE(control(IDC_CONVERT)->isEnabled());
  EXPECT_EQ(control<QLineEdit>(IDC_NAME)->text().toStdString(), Text(IDC_NAME));
  EXPECT_FALSE(Text(IDC_NAME).empty());
  ComparePicture(top, "main-selected");

  // Typed after the picture, which therefore shows the names the converter proposed. The typed
  // names must turn up in the ini lines and as the file name, while LMRoman10-Regular inside the
  // file is the font's own name.
  TypeInto(control<QLineEdit>(IDC_NAME), "LatinModern");
  TypeInto(control<QLineEdit>(IDC_FILENAME), "LMROMAN.QGL");
  EXPECT_EQ(Text(IDC_NAME), "LatinModern");
  // The backend keeps a growing list of the cursors set. Remembering its length here lets the test
  // look at those of this conversion alone.
  const std::size_t cursorsBefore = windows->backend().cursors().size();
  Click(control(IDC_CONVERT));

  EXPECT_EQ(App().nConvertsDone, 1);
  EXPECT_EQ(App().nConvertsFailed, 0);
  const fs::path qgl = C() / "ORNAGRAF" / "FONTS" / "LMROMAN.QGL";
  ASSERT_TRUE(fs::exists(qgl));
  const std::string bytes = ReadHostFile(qgl);
  ASSERT_GT(bytes.size(), 256u);
  EXPECT_NE(bytes.find("LMRoman10-Regular"), std::string::npos);
  EXPECT_NE(Ini(OrnagrafIni()).find("LatinModern=1 LMROMAN.QGL"), std::string::npos) << Ini(OrnagrafIni());
  EXPECT_NE(Ini(KernolaIni()).find("LatinModern=1 LMROMAN.QGL"), std::string::npos);
  // The hour-glass while it converted, the arrow after.
  std::vector<pu::Cursor> cursors(windows->backend().cursors().begin() + long(cursorsBefore),
                                  windows->backend().cursors().end());
  // Checked before front() and back(), which need entries; one entry could not show both the wait
  // cursor and the arrow.
  ASSERT_GE(cursors.size(), 2u);
  EXPECT_EQ(cursors.front(), pu::Cursor::Wait);
  EXPECT_EQ(cursors.back(), pu::Cursor::Arrow);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The status line the window shows is the model's: "saved new font in ...".
  EXPECT_EQ(control<QLabel>(IDC_STATUS)->text().toStdString(), Text(IDC_STATUS));
  // rfind with position 0 can match at the start alone, so 0 means that the text begins with these
  // words.
  EXPECT_EQ(Text(IDC_STATUS).rfind("saved new font in", 0), 0u) << Text(IDC_STATUS);
  // The window is reset for the next font.
  EXPECT_FALSE(control(IDC_CONVERT)->isEnabled());
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

TEST_F(KernolaWindowsTest, DoubleClickOnAFontConvertsIt) {
  CopyFonts({"lmr10"});
  ChooseType(CNVT_TYPE1);
  MoveTo("C:\\FONTSRC\\", "*.PFB");
  // Sends a click and then a double click, as a mouse does. No file name is typed, so the check
  // below looks just for some .QGL entry.
  DoubleClickRow(control<QListWidget>(IDC_FONTLIST), 0);
  EXPECT_EQ(App().nConvertsDone, 1);
  EXPECT_NE(Ini(OrnagrafIni()).find(".QGL"), std::string::npos);
}

// Both passes start from the same three fonts and differ in the button pressed, so a different
// count can come from the answer alone.
TEST_F(KernolaWindowsTest, ConvertAllAsksFirstAndConvertsOnlyOnOk) {
  struct Case {
    const char* answer;
    int converted;
  };
  // Cancel comes first, so the files looked at after the loop are the work of the OK pass.
  for (const Case& c : {Case{"Cancel", 0}, Case{"OK", 3}}) {
    SCOPED_TRACE(c.answer);
    CopyFonts({"lmr10", "lmb10", "lmri10"});
    ChooseType(CNVT_TYPE1);
    // The second pass can find the directory already set, and then the dialog is not gone through
    // again.
    if (Text(IDC_SRCDIR) != "C:\\FONTSRC\\") MoveTo("C:\\FONTSRC\\", "*.PFB");
    ASSERT_EQ(control<QListWidget>(IDC_FONTLIST)->count(), 3);
    // Set back to 0 so that each pass counts its own conversions: 0 after Cancel, 3 after OK.
    App().nConvertsDone = 0;
    BoxSeen question;
    When box(QStringLiteral("messagebox"), [&](QWidget* b) {
      question = Read(b);
      Click(BoxButton(b, c.answer));
    });
    ChooseInMenu(top, "Options", "Convert All!");
    EXPECT_EQ(question.text, LoadConverterString(65));
    EXPECT_EQ(question.caption, "Kernola");
    // Read() sorts the button texts, so the order here is alphabetical and says nothing of how the
    // box lays them out.
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Cancel", "OK"}));
    EXPECT_EQ(App().nConvertsDone, c.converted);
  }
  // Three styles of one family: the installed lines name files that are there.
  const std::string ini = Ini(OrnagrafIni());
  // Goes from the files to the ini: each file in the directory must be named there. Had two styles
  // been given one file name, the count of 3 above would not show it.
  for (const fs::directory_entry& e : fs::directory_iterator(C() / "ORNAGRAF" / "FONTS"))
    EXPECT_NE(ini.find(e.path().filename().string()), std::string::npos) << e.path();
  // The loop above also passes when there is nothing to go through, so the directory must hold
  // something.
  EXPECT_FALSE(fs::is_empty(C() / "ORNAGRAF" / "FONTS"));
}

TEST_F(KernolaWindowsTest, MoreFilesShowsTheNextPage) {
  ChooseType(CNVT_TYPE1);
  std::string lm;
  // The installed font directory itself is listed, without copying, and for that its host path is
  // turned into the DOS form that the dialog takes.
  ASSERT_TRUE(plat::dosfs::FromHost(kLmType1.string() + "/", &lm));
  // MoveTo appends the pattern directly, so the directory has to end in a backslash.
  if (lm.back() != '\\') lm += '\\';
  MoveTo(lm, "*.PFB");
  auto* list = control<QListWidget>(IDC_FONTLIST);
  // A full first page, with the button enabled, shows that the list was cut at its limit.
  ASSERT_EQ(list->count(), MAX_AVAIL_FONTS);
  ASSERT_TRUE(control(IDC_MOREFILES)->isEnabled());
  const QString first = list->item(0)->text();
  int pages = 1, shown = list->count();
  // Ten pages at most: if the button never went grey the loop would still end, and the last check
  // would fail.
  while (control(IDC_MOREFILES)->isEnabled() && pages < 10) {
    Click(control(IDC_MOREFILES));
    ++pages;
    shown += list->count();
    // Each later page is compared with the first one, so a button that shows page one again is
    // caught.
    EXPECT_NE(list->item(0)->text(), first);
  }
  // The sum of the rows over the pages. It depends on the installed font package: a package with
  // another number of PFB files needs another number here.
  EXPECT_EQ(shown, 92) << "every PFB of lmodern, a page at a time";
  EXPECT_FALSE(control(IDC_MOREFILES)->isEnabled());
}

// Every box the windows show, with its text, caption and buttons exactly.
TEST_F(KernolaWindowsTest, MessageBoxesShowTheirTextsAndCaptions) {
  CopyFonts({"lmr10"});
  ChooseType(CNVT_TYPE1);
  MoveTo("C:\\FONTSRC\\", "*.PFB");
  const std::vector<std::string> ok = {"OK"};
  // ("Convert" with no font selected cannot be pressed: the button is
  // disabled until a font's data are shown, and Enter finds it so.)
  Key(control(IDC_FONTLIST), Qt::Key_Return);
  {
    SCOPED_TRACE("a name with a blank");
    ClickRow(control<QListWidget>(IDC_FONTLIST), 0);
    TypeInto(control<QLineEdit>(IDC_NAME), "Latin Modern");
    // Lives as long as its block. Each block makes its own, because two of them alive at once
    // would both try to answer the same box.
    BoxAnswerer boxes("OK");
    // Enter in the field presses the default button, "Convert".
    Key(control(IDC_NAME), Qt::Key_Return);
    // One press of Enter brings two boxes in a row. The second quotes the entry in capitals,
    // although it was typed as "Latin Modern".
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, LoadConverterString(55));
    EXPECT_EQ(boxes.seen[1].text, "Your entry LATIN MODERN is invalid. Please correct it.");
    EXPECT_EQ(boxes.seen[1].caption, "Error");
  }
  {
    SCOPED_TRACE("file dialog: a file that is not there, then not a QGL file");
    BoxAnswerer boxes("OK");
    // Two handlers work together: this one drives the dialog, and the boxes that its clicks on
    // control 14 open are answered by the BoxAnswerer. Each click returns once its box is gone, so
    // the next name is typed into a free dialog.
    When dialog(QStringLiteral("dialog-2"), [&](QWidget* d) {
      EXPECT_EQ(Child<QLabel>(d, 19)->text().toStdString(), "Select Font File");
      EXPECT_EQ(Child<QPushButton>(d, 14)->text().toStdString(), "Open");
      TypeInto(Child<QLineEdit>(d, 17), "C:\\FONTSRC\\*.QGL");
      Key(Child(d, 17), Qt::Key_Tab);
      TypeInto(Child<QLineEdit>(d, 13), "NOSUCH");
      Click(Child(d, 14));
      TypeInto(Child<QLineEdit>(d, 13), "LMR10.PFB");
      // The handler ends here without closing the dialog. It is expected to go by itself after
      // this second box; left open, it would set off the watchdog.
      Click(Child(d, 14));
    });
    ChooseInMenu(top, "Options", "Font File Info...");
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[0].text, "file not found");
    EXPECT_EQ(boxes.seen[0].caption, "Error");
    EXPECT_EQ(boxes.seen[1].text, "Font file info is only used for tavix fonts.");
    EXPECT_EQ(boxes.seen[1].buttons, ok);
  }
  {
    SCOPED_TRACE("a second running copy");
    BoxAnswerer boxes("OK");
    MainWindow second;
    // The fixture's window is still running on the same root, so creating another must fail after
    // one message.
    EXPECT_FALSE(second.Create(root.string()));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              "KERNOLA is already running. Look around your desktop; it's there somewhere.");
    EXPECT_EQ(boxes.seen[0].caption, "Error");
  }
  {
    SCOPED_TRACE("reinstalling a font whose file has gone");
    ClickRow(control<QListWidget>(IDC_FONTLIST), 0);
    TypeInto(control<QLineEdit>(IDC_NAME), "LatinModern");
    TypeInto(control<QLineEdit>(IDC_FILENAME), "LMROMAN.QGL");
    Click(control(IDC_CONVERT));
    // The blocks above converted nothing, so this is the first conversion of the test.
    ASSERT_EQ(App().nConvertsDone, 1);
    {
      SCOPED_TRACE("the same font again into its file");
      ClickRow(control<QListWidget>(IDC_FONTLIST), 0);
      TypeInto(control<QLineEdit>(IDC_NAME), "LatinModern");
      TypeInto(control<QLineEdit>(IDC_FILENAME), "LMROMAN.QGL");
      // Ends with this inner block, before the next answerer is made, so "No" and "OK" do not
      // compete for a box.
      BoxAnswerer again("No");
      Click(control(IDC_CONVERT));
      ASSERT_EQ(again.seen.size(), 1u);
      EXPECT_EQ(again.seen[0].text, "Font exists; overwrite?");
      EXPECT_EQ(again.seen[0].caption, "KERNOLA Warning");
      EXPECT_EQ(again.seen[0].buttons, (std::vector<std::string>{"No", "Yes"}));
      // Still 1: "No" must leave the font unconverted.
      EXPECT_EQ(App().nConvertsDone, 1);
    }
    // Just the file goes; the entry that the conversion wrote into the ini stays, so reinstalling
    // meets a font whose file cannot be found.
    fs::remove(C() / "ORNAGRAF" / "FONTS" / "LMROMAN.QGL");
    BoxAnswerer boxes("OK");
    ChooseInMenu(top, "Options", "Reinstall Fonts!");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "The font LatinModern was not found. Not installed.");
    EXPECT_EQ(boxes.seen[0].caption, "Error");
    EXPECT_EQ(boxes.seen[0].buttons, ok);
  }
}

TEST_F(KernolaWindowsTest, HelpOpensOurGuideAtItsContents) {
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how == 0 ? "F1" : "menu");
    if (how == 0) {
      Key(control(IDC_FONTLIST), Qt::Key_F1);
    } else {
      QMenuBar* bar = top->findChild<QMenuBar*>();
      auto* right = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
      QAction* help = right->actions()[0];
      // Clicked at the item's place in the corner bar. ChooseInMenu cannot be used, as it looks
      // for popups in the main bar.
      QTest::mouseClick(right, Qt::LeftButton, {}, right->actionGeometry(help).center());
    }
    QTextBrowser* browser = windows->backend().HelpWindow();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->windowTitle().toStdString(), "Kernola Help");
    // The request keeps the DOS path with the name in small letters, while the browser must have
    // opened the host file KERNOLA.HLP: the two differ in case and still have to meet.
    EXPECT_EQ(App().szHelpRequested, "C:\\ORNAGRAF\\kernola.hlp");
    EXPECT_EQ(browser->source().toLocalFile().toStdString(), (C() / "ORNAGRAF" / "KERNOLA.HLP").string());
    EXPECT_NE(browser->toPlainText().indexOf("Converting all listed fonts"), -1);
    if (how == 0) ComparePicture(browser, "help");
    // Closed so that the visibility check of the second pass proves that the menu opened the
    // window again.
    browser->close();
  }
}

// ---- each dialog ------------------------------------------------------------------

class DialogPictureTest : public KernolaWindowsTest {
 protected:
  // Converts lmr10 into C:\ORNAGRAF\FONTS\LMROMAN.QGL.
  void MakeQgl() {
    CopyFonts({"lmr10"});
    ChooseType(CNVT_TYPE1);
    MoveTo("C:\\FONTSRC\\", "*.PFB");
    ClickRow(control<QListWidget>(IDC_FONTLIST), 0);
    // Just the file name is typed; the font name stays as the converter proposed it.
    TypeInto(control<QLineEdit>(IDC_FILENAME), "LMROMAN.QGL");
    Click(control(IDC_CONVERT));
    // Holds when this is the test's first conversion, so call MakeQgl before any other.
    ASSERT_EQ(App().nConvertsDone, 1);
  }
  // Takes the picture before `inside` changes anything in the dialog. `open` must be the action
  // that brings the dialog up, and `inside` has to lead to its closing, since `open` does not
  // return before.
  void Picture(int id, const std::function<void()>& open, const std::function<void(QWidget*)>& inside) {
    When dialog(QStringLiteral("dialog-%1").arg(id), [&](QWidget* d) {
      ComparePicture(d, "dialog-" + std::to_string(id));
      inside(d);
    });
    open();
  }
};

TEST_F(DialogPictureTest, FileDialogAndFontProperties) {
  MakeQgl();
  // Waits from the start, because dialog 3 opens from within the handler of dialog 2 below. Each
  // handler looks for its own window name, so the two do not mix.
  When props(QStringLiteral("dialog-3"), [&](QWidget* p) {
    ComparePicture(p, "dialog-3");
    EXPECT_EQ(Child<QListWidget>(p, 15)->item(0)->text().toStdString(), "LMRoman10 [Normal]");
    EXPECT_EQ(Child<QLineEdit>(p, 27)->text().toStdString(), "LMRoman10-Regular");
    Click(Child(p, 2));
  });
  Picture(
      2, [&] { ChooseInMenu(top, "Options", "Font File Info..."); },
      [&](QWidget* d) {
        TypeInto(Child<QLineEdit>(d, 17), "C:\\ORNAGRAF\\FONTS\\*.QGL");
        Key(Child(d, 17), Qt::Key_Tab);
        auto* files = Child<QListWidget>(d, 15);
        // The directory holds one QGL file, so it has to be in the first row, which the double
        // click then opens.
        ASSERT_EQ(RowOf(files, "LMROMAN.QGL"), 0);
        DoubleClickRow(files, 0);
      });
}

TEST_F(DialogPictureTest, AboutNewDirAndKern) {
  Picture(
      4, [&] { ChooseInMenu(top, "Options", "About..."); }, [&](QWidget* d) { Click(Child(d, 1)); });
  // Taken before the dialog opens, to be compared after the walk through directories and Escape.
  const std::string startDir = plat::dosfs::CurrentDirectory();
  Picture(
      5, [&] { Click(control(IDC_NEWDIR)); },
      [&](QWidget* d) {
        EXPECT_EQ(Child<QLabel>(d, 19)->text().toStdString(), "Select New Working Directory");
        // Down into a directory with a double click, and up again.
        auto* path = Child<QLineEdit>(d, 17);
        TypeInto(path, "C:\\*.PFB");
        Key(path, Qt::Key_Tab);
        EXPECT_FALSE(Child(d, 18)->isEnabled()) << "no Up at the root";
        auto* dirs = Child<QListWidget>(d, 16);
        // Directories stand in the list in square brackets.
        const int row = RowOf(dirs, "[ORNAGRAF]");
        ASSERT_GE(row, 0);
        DoubleClickRow(dirs, row);
        EXPECT_EQ(path->text().toStdString(), "C:\\ORNAGRAF\\*.PFB");
        ASSERT_TRUE(Child(d, 18)->isEnabled());
        Click(Child(d, 18));
        EXPECT_EQ(path->text().toStdString(), "C:\\*.PFB");
        Key(path, Qt::Key_Escape);
      });
  // Cancelled: the starting directory is current again.
  EXPECT_EQ(plat::dosfs::CurrentDirectory(), startDir);
  // The kern tolerance belongs to the TypeFoundry and TypeDirector types:
  // the item is grey for the others.
  ChooseType(CNVT_TYPEFOUNDRY);
  Picture(
      7, [&] { ChooseInMenu(top, "Options", "Set Kern..."); },
      [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Set Kern Percentage");
        TypeInto(Child<QLineEdit>(d, 241), "75");
        Click(Child(d, 242));
        Click(Child(d, 1));
      });
  // The 75 that was typed does not last: control 242 was clicked after it, and 50 is what the
  // dialog stores. Pressing control 1 also marks the percentage as locked by the user.
  EXPECT_EQ(Conv().nPercentKern, 50);
  EXPECT_TRUE(Conv().bUserHasLockedKernPercentage);
}

// A substitution: an AFM file's metrics over the outlines of a QGL font,
// the visual font chosen in the file dialog and confirmed in dialog 6.
TEST_F(DialogPictureTest, SubstitutionConfirmed) {
  MakeQgl();
  fs::create_directories(C() / "AFMSRC");
  // The AFM file is copied without its PFB: the outlines are to come from LMROMAN.QGL.
  fs::copy_file(kLmAfm / "lmss10.afm", C() / "AFMSRC" / "lmss10.afm");
  ChooseType(CNVT_SUBSTITUTION);
  MoveTo("C:\\AFMSRC\\", "*.AFM");
  ASSERT_EQ(control<QListWidget>(IDC_FONTLIST)->count(), 1);
  ClickRow(control<QListWidget>(IDC_FONTLIST), 0);
  ASSERT_EQ(Conv().nState, 1);
  // MakeQgl has counted one conversion already, so the test compares with the count before.
  const int before = App().nConvertsDone;
  // Both handlers are set up before the button is clicked, as that one click leads through dialog
  // 2 and then dialog 6 before it returns.
  When visual(QStringLiteral("dialog-2"), [&](QWidget* d) {
    EXPECT_EQ(Child<QLabel>(d, 19)->text().toStdString(), "Select Visual Font");
    EXPECT_EQ(Child<QPushButton>(d, 14)->text().toStdString(), "Use");
    TypeInto(Child<QLineEdit>(d, 17), "C:\\ORNAGRAF\\FONTS\\*.QGL");
    Key(Child(d, 17), Qt::Key_Tab);
    ClickRow(Child<QListWidget>(d, 15), RowOf(Child<QListWidget>(d, 15), "LMROMAN.QGL"));
    Click(Child(d, 14));
  });
  When confirm(QStringLiteral("dialog-6"), [&](QWidget* d) {
    ComparePicture(d, "dialog-6");
    EXPECT_FALSE(Child<QLineEdit>(d, 28)->text().isEmpty());
    auto* resident = Child<QCheckBox>(d, 25);
    EXPECT_FALSE(resident->isChecked());
    Click(resident);
    EXPECT_TRUE(resident->isChecked());
    Click(Child(d, 1));
  });
  Click(control(IDC_CONVERT));
  EXPECT_EQ(App().nConvertsDone, before + 1);
  // Marked resident: the installed line ends in 1.
  const std::string ini = Ini(OrnagrafIni());
  // The line end is part of the search text. The 1 in front of a file name, as in "LatinModern=1
  // LMROMAN.QGL", therefore cannot match; the 1 must come last on the line.
  EXPECT_NE(ini.find(".QGL 1\r\n"), std::string::npos) << ini;
}

TEST_F(DialogPictureTest, FontSelectionAndNameCollision) {
  MakeQgl();
  // Two QGL files whose names share their first 7 characters.
  fs::create_directories(C() / "QGLSRC");
  fs::copy_file(C() / "ORNAGRAF" / "FONTS" / "LMROMAN.QGL", C() / "QGLSRC" / "LMROMANA.QGL");
  fs::copy_file(C() / "ORNAGRAF" / "FONTS" / "LMROMAN.QGL", C() / "QGLSRC" / "LMROMANB.QGL");
  ChooseType(CNVT_QGL_TO_TYPE1);
  MoveTo("C:\\QGLSRC\\", "*.QGL");
  ClickRow(control<QListWidget>(IDC_FONTLIST), 0);
  const int before = App().nConvertsDone;
  Picture(
      8, [&] { Click(control(IDC_CONVERT)); },
      [&](QWidget* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "PostScript FontNames in File");
        EXPECT_EQ(Child<QListWidget>(d, 15)->item(0)->text().toStdString(), "LMRoman10-Regular [Normal]");
        // Leaving the dialog with control 2 must convert nothing, which the unchanged count below
        // shows.
        Click(Child(d, 2));
      });
  EXPECT_EQ(App().nConvertsDone, before);

  // Message 65, then 124 for a name without .PFB.
  std::vector<BoxSeen> boxes;
  // Each and not When, because two boxes come: the question before converting, and the complaint
  // about the name.
  Each answer(QStringLiteral("messagebox"), [&](QWidget* b, int) {
    boxes.push_back(Read(b));
    Click(BoxButton(b, "OK"));
  });
  // The dialog comes twice. At first OTHERNAM is entered, without an extension, and brings the
  // complaint; the dialog then returns with that text kept, and OTHERNAM.PFB is accepted.
  Each collision(QStringLiteral("dialog-9"), [&](QWidget* d, int n) {
    if (n == 0) {
      ComparePicture(d, "dialog-9");
      EXPECT_EQ(Child<QLineEdit>(d, 28)->text().toStdString(), "LMROMANA.PFB");
      EXPECT_EQ(Child<QLineEdit>(d, 35)->text().toStdString(), "LMROMANB.PFB");
      TypeInto(Child<QLineEdit>(d, 35), "OTHERNAM");
    } else {
      // Back with the texts as typed.
      EXPECT_EQ(Child<QLineEdit>(d, 35)->text().toStdString(), "OTHERNAM");
      TypeInto(Child<QLineEdit>(d, 35), "OTHERNAM.PFB");
    }
    Click(Child(d, 1));
  });
  ChooseInMenu(top, "Options", "Convert All!");
  EXPECT_EQ(collision.count(), 2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, LoadConverterString(65));
  EXPECT_EQ(boxes[1].text, "Adobe font files must have a .PFB extension.");
  EXPECT_EQ(boxes[1].caption, "Kernola");
  EXPECT_EQ(boxes[1].buttons, (std::vector<std::string>{"OK"}));
  // One font in each file, each to its own Type 1 font.
  EXPECT_EQ(App().nConvertsDone, before + 2);
}

}  // namespace

namespace {

// The comparison lets a glyph drawn a pixel aside pass, and catches a
// picture that shows other text or a control missing.
TEST(PictureComparison, TellsRealChangesFromRenderingNoise) {
  // A plain TEST has no fixture to make the application, which drawing text into an image needs.
  QtApp();
  // The checked-in references serve as input here. Writing them anew with
  // KERNOLA_UPDATE_PICTURES=1 therefore changes what this test works on as well.
  const QString dir = QString::fromLocal8Bit(KERNOLA_SOURCE_DIR) + "/tests/platform/ui/qt/reference/";
  const QImage start(dir + "main-start.png"), selected(dir + "main-selected.png");
  ASSERT_FALSE(start.isNull());
  ASSERT_FALSE(selected.isNull());
  auto show = [](const PictureDifference& d) {
    return ::testing::Message() << "overall " << d.overall << ", worst tile " << d.worstTile;
  };
  // Alike sets two limits: 1% of all pixels, and 20% of a 16x16 tile, which is 51 of its 256
  // pixels. The second catches a change too small to count in the whole picture.
  EXPECT_TRUE(Alike(Compare(start, start)));
  EXPECT_FALSE(Alike(Compare(start, selected))) << show(Compare(start, selected));
  // Other text in the status line.
  QImage retext = selected;
  {
    QPainter p(&retext);
    // The bottom 50 rows are filled with the colour of a background pixel near the corner, so the
    // old text goes and the new text is the real difference.
    p.fillRect(QRect(0, retext.height() - 50, retext.width(), 50), retext.pixel(2, retext.height() - 2));
    p.setFont(pu::qt::TemplateFont("8 Helv"));
    p.drawText(QPoint(9, retext.height() - 30),
               "Here is the font data. Make any changes you wish, and press CONVERT.");
  }
  EXPECT_FALSE(Alike(Compare(selected, retext))) << show(Compare(selected, retext));
  // A button missing.
  QImage gone = selected;
  {
    QPainter p(&gone);
    // These are pixels of the reference picture. If a new layout moves the button, the rectangle
    // must move with it, or it may cover plain background and change nothing.
    p.fillRect(QRect(340, 340, 110, 40), gone.pixel(2, gone.height() - 2));
  }
  EXPECT_FALSE(Alike(Compare(selected, gone))) << show(Compare(selected, gone));
  // The same window with its text smoothed differently: every dark pixel
  // a little lighter, every light one a little darker.
  QImage grey = selected.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < grey.height(); ++y) {
    // The conversion to Format_RGB32 above makes each pixel one 32-bit value, which is what lets
    // the row be read as QRgb.
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const int v = qGray(line[x]);
      // Black 0 becomes 30 and white 255 becomes 245; 127 becomes 157 and 128 becomes 118. No grey
      // moves by more than 30, which stays below the step of 40 from which Compare counts a pixel
      // as different.
      const int nv = v < 128 ? std::min(255, v + 30) : std::max(0, v - 10);
      line[x] = qRgb(nv, nv, nv);
    }
  }
  EXPECT_TRUE(Alike(Compare(selected, grey))) << show(Compare(selected, grey));
  // The status line's text drawn half a pixel aside.
  QImage aside = selected;
  {
    QImage strip = selected.copy(0, selected.height() - 50, selected.width(), 50);
    QPainter p(&aside);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The offset of 0.5 with smooth scaling mixes each pixel with its neighbour. Compare averages
    // over 3x3 pixels, so such a blur must stay within the limits.
    p.drawImage(QRectF(0.5, selected.height() - 50, selected.width(), 50), strip);
  }
  EXPECT_TRUE(Alike(Compare(selected, aside))) << show(Compare(selected, aside));
}

}  // namespace

namespace {

// Our guide goes where the help command looks, on drive C: only, and a
// help file that is not ours stays.
TEST_F(KernolaWindowsTest, HelpFileIsPutInPlaceWithoutTakingAnothers) {
  const fs::path ours = C() / "ORNAGRAF" / "KERNOLA.HLP";
  ASSERT_TRUE(fs::exists(ours)) << "written at start";
  // The text written at start is the expected one, so the test needs no copy of the guide.
  const std::string guide = ReadHostFile(ours);
  struct Case {
    const char* name;
    std::string before;  // the file there before; empty: none
    bool written;
  };
  // What is there decides: no file, or one with the title "Kernola Help", is replaced by the
  // current guide, and any other content stays.
  const Case cases[] = {
      {"missing", "", true},
      {"an older guide of ours", "<html><head><title>Kernola Help</title></head>old</html>", true},
      {"somebody else's", "?_\x03\x01 a help file of another program", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start has put the guide there, and a pass may leave a file, so each case begins with none.
    fs::remove(ours);
    if (!c.before.empty()) WriteHostFile(ours, c.before);
    EXPECT_EQ(InstallHelpFile(), c.written);
    // The result alone is not enough: a file that is to stay must also have kept its bytes.
    EXPECT_EQ(ReadHostFile(ours), c.written ? guide : c.before);
  }
  // "Applic" naming a directory outside drive C: gets nothing written.
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  std::string dos;
  ASSERT_TRUE(plat::dosfs::FromHost(outside.string() + "/", &dos));
  // Points the ini entry at a directory beside drive C, so that the next call finds its target
  // there.
  ASSERT_TRUE(plat::profile::WritePrivateProfileString("OrnagrafConfig", "Applic", dos.c_str(),
                                                       OrnagrafIniPath().c_str()));
  EXPECT_FALSE(InstallHelpFile());
  // Refusing must also mean that nothing was left behind, not even an empty file.
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
