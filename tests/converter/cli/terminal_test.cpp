// How the command line says the windows' messages: the string table's
// messages it rewrites for a terminal, with their fields carried over, and
// the DOS paths of any message as host paths.
#include "converter/cli/terminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/core/report.h"
#include "tests/platform/support/temp_root.h"

namespace {

using plat::testing::TempRoot;

// A message of the string table with its one field filled, as the window
// shows it.
std::string Said(int id, const std::string& field) {
  std::string text = LoadConverterString(id);
  const std::size_t at = text.find('%');
  if (at != std::string::npos) text.replace(at, 2, field);
  return text;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    root.Put("ORNAGRAF/FONTS/LMR10.QGL", "x");
    host = std::filesystem::canonical(root.c("ORNAGRAF/FONTS/LMR10.QGL")).string();
  }
  TempRoot root;
  std::string host;
};

TEST_F(TerminalTest, MessagesInPlainTerms) {
  struct Case {
    std::string shown, plain;
  };
  const std::vector<Case> cases = {
      // No fields: the whole message is replaced.
      {LoadConverterString(3), "cannot open the QGL file"},
      // A field is carried into the plain words.
      {Said(50, "A"), "the character A has too many points; try --compress"},
      {Said(50, " "), "the character   has too many points; try --compress"},
      // A message said for the window only says nothing here.
      {Said(23, "LMR10.PFB"), ""},
      // A line break of a message reads as a space before matching.
      {"Here is the font data.\nMake any changes", "Here is the font data. Make any changes"},
      // Not one of the table's messages: as it is.
      {"The character A has too many nodes", "The character A has too many nodes"},
      {LoadConverterString(3) + " extra", LoadConverterString(3) + " extra"},
      {"", ""},
      // A DOS path that names a host file reads as that file; what ends a
      // sentence stays after it.
      {"saved new font in C:\\ORNAGRAF\\FONTS\\LMR10.QGL.", "saved new font in " + host + "."},
      {"(C:\\ORNAGRAF\\FONTS\\LMR10.QGL)", "(" + host + ")"},
      {"C:\\ORNAGRAF\\FONTS\\LMR10.QGL, C:\\ORNAGRAF\\FONTS\\LMR10.QGL;", host + ", " + host + ";"},
      {"in 'C:\\ORNAGRAF\\FONTS\\LMR10.QGL'", "in '" + host + "'"},
      // One that names nothing stays a DOS path; a drive letter without its
      // backslash, or in lower case, is no path.
      {"in C:\\NONE\\X.QGL", "in C:\\NONE\\X.QGL"},
      {"C: and c:\\x", "C: and c:\\x"},
      {"C:", "C:"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::Plain(c.shown), c.plain) << c.shown;
}

// A field takes the longest run that lets the rest of the message match,
// and stops at a line end it cannot take.
TEST_F(TerminalTest, FieldsTakeTheLongestRun) {
  const std::string fmt = LoadConverterString(50);
  const std::size_t at = fmt.find("%c");
  ASSERT_NE(at, std::string::npos);
  const std::string before = fmt.substr(0, at), after = fmt.substr(at + 2);
  // The field's text holds the words that follow the field.
  const std::string inner = "A" + after + " B";
  EXPECT_EQ(cli::Plain(before + inner + after),
            "the character " + inner + " has too many points; try --compress");
  EXPECT_EQ(cli::Plain(before + "A\rB" + after), before + "A\\x0DB" + after);
}

}  // namespace
