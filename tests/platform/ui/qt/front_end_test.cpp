// kernola without a command: the main window when there is a display, else
// a word and the usage; "gui" starts the window program in any case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory of its own, used as the root and for the captured output.
// TearDown removes it and ignores errors, so a failed removal does not fail the test.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kernola-front-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The program inherits this environment. On a desktop the variables would give it a display,
    // and the first test would not get its exit status 2.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The program's path goes in front, so args hold just what a user types after "kernola".
  testsupport::Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(KERNOLA_BIN_DIR) + "/kernola");
    return testsupport::RunProgram(args, dir / "out", dir / "err");
  }
  fs::path dir;
};

TEST_F(FrontEndTest, NoCommandAndNoDisplaySaysSoAndShowsTheUsage) {
  // Options alone are no command: "--root DIR" must end the same way as no arguments.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--root", dir.string()}}) {
    testsupport::Outcome r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("kernola: no display to open the main window on"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: kernola convert"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kernola [gui]"), std::string::npos) << r.err;
  }
  // The second pass named dir as the root, so a drive C made there would show.
  EXPECT_FALSE(fs::exists(dir / "C")) << "nothing was set up";
}

TEST_F(FrontEndTest, GuiStartsTheWindowProgram) {
  // Its own --help answers without a display.
  testsupport::Outcome r = Run({"gui", "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("usage: kernola-gui [--root DIR]"), std::string::npos) << r.out;
}

TEST_F(FrontEndTest, CommandsStillGoToTheCommandLine) {
  testsupport::Outcome r = Run({"--root", dir.string(), "list"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("list needs -t TYPE"), std::string::npos) << r.err;
}

}  // namespace
