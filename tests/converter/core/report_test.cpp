// Problem boxes, the status line and the string table.
#include "converter/core/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter/resources/strings.h"
#include "platform/ui/headless.h"

namespace {

// Every test starts from a reset Report() and a headless backend that keeps each box for
// inspection. One window serves as both main and message window, so text written by StatusShow
// ends up in a control the tests can read back through main.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Report().Reset();
    plat::ui::SetBackend(&ui);
    Report().hMainWnd = &main;
    Report().hMsgWind = &main;
  }
  void TearDown() override {
    // SetBackend was given the address of the fixture's own ui member, so the pointer is withdrawn
    // before that member is destroyed.
    plat::ui::SetBackend(nullptr);
    Report().Reset();
  }
  plat::ui::HeadlessBackend ui;
  plat::ui::Window main{"Kernola"};
};

// The comparison is exact: spelling, double spaces, leading spaces (88 and 91) and embedded line
// breaks are all pinned. Two numbers may share one text, as 69 and 84 do.
TEST(StringTable, QuotedMessagesFromAcrossTheConverter) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {3, "Can't open the .QGL file. Check your disks."},
      {7, "Font exists; overwrite?"},
      {20, "Kernola"},
      {22,
       "The character '%c' in this font contains graphic elements that are much larger than the "
       "point size. \nKERNOLA will attempt to construct intermediate points, but please check the "
       "character before use."},
      {23,
       "The required font %s is not in this directory. Please select the correct directory. If you "
       "are converting from floppy, please insert the floppy now."},
      {47, "This font has an unknown FAIS Tag componant."},
      {50, "The character %c has too many nodes. Try again with compression enabled."},
      {53, "The destination disk is full; conversion aborted."},
      {56, "You must enter a Ornagraf font name. You are allowed 8 letters, followed by .QGL"},
      {57, "registered the char %c (%d)"},
      {60, "%d fonts found"},
      {65,
       "All fonts listed will be converted. Certain warnings will not be shown, \nso check the "
       "resulting fonts before using them."},
      {69, "loading the AFM tables"},
      {70, "KERNOLA Warning"},
      {71, "got problem #%d"},
      {78, "got the bez filename %s"},
      {79, "problem finding the char %c in the font"},
      {84, "loading the AFM tables"},
      {85, "kerning %c (%d)"},
      {88, " [Normal]"},
      {91, " [BoldItalic]"},
      {93, "Font conversion aborted."},
      {100, "Bitstream"},
      {105, "Agfa/Compugraphic TypeDirector"},
      {107, "NimbusQ"},
      {109, "Tavix to Adobe Type 1"},
      {111, "The font is too complicated to convert.  The file size has exceeded 64kbytes."},
      {117, "PostScript FontName:"},
      {124, "Adobe font files must have a .PFB extension."},
  };
  for (const Case& c : cases) {
    std::string s;
    // A missing number ends the test here, while a differing text is noted and the remaining
    // entries are still compared.
    ASSERT_TRUE(LoadConverterString(c.id, &s)) << c.id;
    EXPECT_EQ(s, c.text) << c.id;
  }
}

TEST(StringTable, NumbersWithoutTextHaveNone) {
  for (int id : {2, 4, 33, 34, 39, 64, 67, 332, 789}) {
    // The string starts as "x", so the second check proves that a failed lookup empties it and
    // does not leave the caller's old text in place.
    std::string s = "x";
    EXPECT_FALSE(LoadConverterString(id, &s)) << id;
    EXPECT_EQ(s, "");
  }
}

// Every directive in the table is one this system formats: %c, %d or %s
// (or "%%"), so a message can always be formatted with its single argument.
TEST(StringTable, EveryDirectiveIsWellFormed) {
  for (const auto& [id, text] : ConverterStrings()) {
    // 255 characters is also where FormatProblem and StatusShow cut their results, so a table text
    // within this length is not cut before its argument is put in.
    EXPECT_LE(text.size(), 255u) << id;
    int directives = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') continue;
      // This has to stop the test, because the next line reads the character after the percent
      // sign.
      ASSERT_LT(i + 1, text.size()) << "message " << id << " ends in %";
      // The index moves past the directive letter too. For "%%" this keeps the second sign from
      // being taken as the start of another directive.
      char c = text[++i];
      if (c == '%') continue;
      EXPECT_TRUE(c == 'c' || c == 'd' || c == 's') << "message " << id << ": %" << c;
      ++directives;
    }
    // 57 and 85 show the key as a letter and as a number (StatusShow).
    EXPECT_LE(directives, (id == 57 || id == 85) ? 2 : 1) << id;
  }
}

// The directive decides how a number looks: 65 is "A" under %c, "65" under %d or %s and "41" under
// %x. A text goes in unchanged whatever the directive. A directive that is unknown or incomplete
// stays in the result as written.
TEST(FormatProblem, TakesTheArgumentAsTheDirectiveAsks) {
  // The kind is left at its default here, which makes the argument a number; a text has to set
  // Kind::Text explicitly.
  ProblemArg key;
  key.number = 65;
  ProblemArg text;
  text.kind = ProblemArg::Kind::Text;
  // The text itself holds directives, so a second formatting pass over the result would show up as
  // a mismatch.
  text.text = "Times%s%n%d";
  ProblemArg number;
  number.number = -42;
  struct Case {
    const char* format;
    const ProblemArg* arg;
    const char* expected;
  } cases[] = {
      {"char %c here", &key, "char A here"},
      {"number %d", &key, "number 65"},
      {"%s", &key, "65"},                                      // a number meets %s as digits
      {"font %s missing", &text, "font Times%s%n%d missing"},  // a text is never a format
      {"%d!", &text, "Times%s%n%d!"},                          // a text meets %d as itself
      {"%c!", &text, "Times%s%n%d!"},
      {"100%% sure %d", &number, "100% sure -42"},
      {"%5d|", &number, "  -42|"},
      {"%-5s|", &key, "65   |"},
      {"%x", &key, "41"},
      {"%ld", &number, "-42"},  // length modifiers do not change the type passed
      {"no directive", &key, "no directive"},
      {"trailing %", &key, "trailing %"},
      {"%q unknown", &key, "%q unknown"},
      {"%*d", &key, "%*d"},  // no argument is read for a '*'
      {"%c%c", &key, "AA"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProblem(c.format, *c.arg), c.expected) << c.format;
}

// Each directive takes the next argument in the list. When the list runs out the last argument is
// used again, so "%s then %s" with one text shows it twice.
TEST(FormatMessage, OneArgumentPerDirectiveInOrder) {
  EXPECT_EQ(FormatMessage("registered the char %c (%d)", {NumberArg(65), NumberArg(65)}),
            "registered the char A (65)");
  EXPECT_EQ(FormatMessage("%d of %d", {NumberArg(3), NumberArg(7)}), "3 of 7");
  EXPECT_EQ(FormatMessage("%s then %s", {TextArg("a%n")}),
            "a%n then a%n");  // the last one again, never a format
  EXPECT_EQ(FormatMessage("saved new font in %s", {TextArg("C:\\X.QGL")}), "saved new font in C:\\X.QGL");
  // With an empty list there is no last argument to repeat, and %d writes 0.
  EXPECT_EQ(FormatMessage("none %d", {}), "none 0");
}

// The plain directives are written without printf: each must come out as
// printf writes it, at the ends of the int range too.
TEST(FormatMessage, PlainDirectivesWriteWhatPrintfWrites) {
  // The values change the number of digits (7, 10, 99, 1000), the sign and the size up to both
  // ends of int. The smallest is written as a subtraction because 2147483648 does not fit an int,
  // so it cannot be written as a negated int literal; its magnitude has no positive int either.
  const int numbers[] = {0, 7, -7, 10, -10, 99, 255, 256, 1000, -1131, 65535, 2147483647, -2147483647 - 1};
  for (int v : numbers) {
    char want[64];
    std::snprintf(want, sizeof want, "<%d|%i|%d>", v, v, v);
    // The third directive is %s where printf was given %d: a number reaching %s must come out as
    // the same decimal digits.
    EXPECT_EQ(FormatMessage("<%d|%i|%s>", {NumberArg(v), NumberArg(v), NumberArg(v)}), want) << v;
    // For negative values this pins the unsigned reading: with a 32-bit int, -1 would be written
    // as 4294967295 and ffffffff.
    std::snprintf(want, sizeof want, "%u %x", unsigned(v), unsigned(v));
    EXPECT_EQ(FormatMessage("%u %x", {NumberArg(v), NumberArg(v)}), want) << v;
  }
  // A key is reduced to its low byte before it is written: 0x141 becomes 0x41, the letter A.
  // Values above 0x7F check that the byte survives a signed char.
  for (int c : {1, 32, 65, 0x7F, 0xE9, 0xFF, 0x141}) {
    const std::string want = std::string("[") + char(static_cast<unsigned char>(c)) + "]";
    EXPECT_EQ(FormatMessage("[%c]", {NumberArg(c)}), want) << c;
  }
  // 0x100 has a low byte of zero, so the result stops after "a"; the "b" and the second directive
  // are lost with it.
  EXPECT_EQ(FormatMessage("a%cb %d", {NumberArg(0x100), NumberArg(5)}), "a");  // a NUL character ends it
  EXPECT_EQ(FormatMessage("%ld and %hd", {NumberArg(-3), NumberArg(4)}),
            "-3 and 4");  // length letters skipped
}

// A default argument is the number 0. Under %c it writes a NUL, which ends the message at that
// point, so " after" is dropped.
TEST(FormatProblem, KeyZeroEndsTheTextAndLongResultsAreCut) {
  ProblemArg zero;
  EXPECT_EQ(FormatProblem("before %c after", zero), "before ");
  ProblemArg longText;
  longText.kind = ProblemArg::Kind::Text;
  longText.text = std::string(1000, 'x');
  // The limit is 255 characters for the whole result: the opening bracket and 254 of the 1000
  // letters fit, and the closing bracket is cut off.
  EXPECT_EQ(FormatProblem("[%s]", longText), "[" + std::string(254, 'x'));
  ProblemArg n;
  n.number = 7;
  EXPECT_EQ(FormatProblem("%999d", n).size(), 255u);  // width never runs past the limit
}

// The argument is stored first by SetProblemArg and picked up later by WeHaveProblem, so the order
// of the two calls matters. A number without text falls back to "got problem #%d" and shows the
// problem number, not the stored argument: 789 with argument 12 gives "got problem #789".
TEST_F(ReportTest, WeHaveProblemShowsTheFormattedMessage) {
  struct Case {
    int id;
    bool text;
    int number;
    const char* str;
    const char* expected;
  } cases[] = {
      {50, false, 65, nullptr, "The character A has too many nodes. Try again with compression enabled."},
      {39, false, 0, nullptr, "got problem #39"},
      {34, false, 0, nullptr, "got problem #34"},
      {789, false, 12, nullptr, "got problem #789"},
      {60, false, 33, nullptr, "33 fonts found"},
      {37, true, 0, "NAME%d.QGL", "Your entry NAME%d.QGL is invalid. Please correct it."},
  };
  for (const Case& c : cases) {
    // The overload called decides the kind of the stored argument, so a text and a number need
    // separate calls.
    if (c.text)
      SetProblemArg(c.str);
    else
      SetProblemArg(c.number);
    WeHaveProblem(c.id);
  }
  const auto& boxes = ui.boxes();
  // This stops on a mismatch because the loop below uses the index of a box to look up its case.
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, cases[i].expected);
    EXPECT_EQ(boxes[i].caption, "Error");  // the system's default caption
    EXPECT_EQ(boxes[i].flags, plat::ui::MB_OK);
  }
}

// With fConvertAll set, WeHaveProblem shows nothing, whether the number has a text (50) or not
// (39), and leaves bDiskNotFull alone. OutputFailure still shows its box, with the warning
// caption, and clears bDiskNotFull.
TEST_F(ReportTest, BatchSilencesProblemsButNotOutputFailures) {
  Report().fConvertAll = true;
  SetProblemArg(65);
  WeHaveProblem(50);
  WeHaveProblem(39);
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_TRUE(Report().bDiskNotFull);

  OutputFailure(53);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "The destination disk is full; conversion aborted.");
  EXPECT_EQ(ui.boxes()[0].caption, "KERNOLA Warning");
  EXPECT_EQ(ui.boxes()[0].flags, plat::ui::MB_OK | plat::ui::MB_NOFOCUS);
  EXPECT_FALSE(Report().bDiskNotFull);
}

// Without fConvertAll the same call gives the plain "Error" box and bDiskNotFull stays true, so
// code that relies on this flag learns of a failure in a batch but not here.
TEST_F(ReportTest, OutputFailureOutsideABatchIsAnOrdinaryProblem) {
  OutputFailure(3);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Can't open the .QGL file. Check your disks.");
  EXPECT_EQ(ui.boxes()[0].caption, "Error");
  EXPECT_TRUE(Report().bDiskNotFull);
}

// The first two arguments are string numbers, for the text and then the caption. Queued answers
// are handed out in order and returned as they are: the second call gets IDNO although its box
// offers OK and Cancel.
TEST_F(ReportTest, AskUserReturnsTheAnswer) {
  ui.QueueAnswers({plat::ui::IDYES, plat::ui::IDNO});
  EXPECT_EQ(AskUser(7, 70, plat::ui::MB_YESNO), plat::ui::IDYES);
  EXPECT_EQ(AskUser(65, 20, plat::ui::MB_OKCANCEL), plat::ui::IDNO);
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].text, "Font exists; overwrite?");
  EXPECT_EQ(ui.boxes()[0].caption, "KERNOLA Warning");
  EXPECT_EQ(ui.boxes()[0].flags, plat::ui::MB_YESNO);
  EXPECT_EQ(ui.boxes()[1].caption, "Kernola");
}

TEST_F(ReportTest, StatusShowDrawsEachLineAtOnce) {
  std::vector<std::string> drawn;
  // The observer copies the status text at each repaint. Two entries after two calls prove that
  // each line was drawn before the next replaced it; reading the control at the end would show
  // just the last one.
  ui.SetRepaintObserver([&](const plat::ui::Window& w) {
    const plat::ui::Control* c = w.Find(ID_STATUS);
    drawn.push_back(c ? c->text : "<none>");
  });
  StatusShow("registered the char %c (%d)", 'A', 65);
  StatusShow("%d fonts found", 3);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], "registered the char A (65)");
  EXPECT_EQ(drawn[1], "3 fonts found");
  EXPECT_EQ(plat::ui::GetDlgItemText(&main, ID_STATUS), "3 fonts found");
}

// Both the stored line and the control hold at most 255 characters. The lengths 254, 255 and 256
// sit around that limit, and 256 is the first of them to lose a character.
TEST_F(ReportTest, StatusShowCutsLongLines) {
  std::string longText(1000, 'y');
  StatusShow("%s", longText.c_str());
  EXPECT_EQ(std::strlen(Report().szStatus), 255u);
  EXPECT_EQ(plat::ui::GetDlgItemText(&main, ID_STATUS), std::string(255, 'y'));
  // A whole text, as printf's "%s" writes it, whatever its length.
  for (const std::string& t : {std::string(), std::string("a"), std::string(254, 'z'), std::string(255, 'w'),
                               std::string(256, 'v')}) {
    StatusShow("%s", t.c_str());
    EXPECT_EQ(Report().szStatus, t.substr(0, 255)) << t.size();
    EXPECT_EQ(plat::ui::GetDlgItemText(&main, ID_STATUS), t.substr(0, 255)) << t.size();
  }
}

// The formatted line is still stored in szStatus when there is no window to draw it in.
TEST_F(ReportTest, WithoutAStatusWindowNothingIsDrawn) {
  Report().hMsgWind = nullptr;
  StatusShow("quiet %d", 1);
  EXPECT_STREQ(Report().szStatus, "quiet 1");
}

}  // namespace
