// The kernola program killed at moments spread over a conversion that adds a
// fourth style to a QGL file holding three lmodern fonts: whenever it is
// stopped, the font file and both settings files are each as they were or as
// a complete run leaves them, and the settings claim no style the file lacks.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/installed_fonts.h"
#include "tests/support/program_root.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Claims;
using testsupport::Slurp;
using testsupport::StylesIn;

const fs::path kPfbDir = "/usr/share/texmf/fonts/type1/public/lm";
const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";

#ifdef KERNOLA_SANITIZE_BUILD
constexpr int kMoments = 40;
#else
constexpr int kMoments = 300;
#endif

void Spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

class KillTest : public testsupport::ProgramRootTest {
 protected:
  KillTest() : ProgramRootTest("kk") {}
  std::vector<std::string> Args(const char* font, const char* style) const {
    return {std::string(KERNOLA_BIN_DIR) + "/kernola",
            "--root",
            root.string(),
            "convert",
            "-t",
            "type1",
            "-q",
            "--afm-dir",
            kAfmDir.string(),
            "--file",
            "LMR10.QGL",
            "--name",
            std::string("LM-") + style,
            "--style",
            style,
            (kPfbDir / font).string()};
  }
  // Starts kernola; kills it after delay (never when negative). Its status.
  int Run(const std::vector<std::string>& args, std::chrono::microseconds delay) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    if (delay.count() >= 0) {
      timespec ts{time_t(delay.count() / 1000000), long(delay.count() % 1000000) * 1000};
      nanosleep(&ts, nullptr);
      kill(pid, SIGKILL);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  fs::path Fonts() const { return root / "C" / "ORNAGRAF" / "FONTS"; }
  fs::path OrnagrafIni() const { return root / "C" / "ORNAGRAF" / "ORNAGRAF.INI"; }
  fs::path KernolaIni() const { return root / "C" / "ORNAGRAF" / "KERNOLA.INI"; }
};

TEST_F(KillTest, AKilledConversionLeavesEachFileAsItWasOrAsItWillBe) {
  ASSERT_EQ(Run(Args("lmr10.pfb", "normal"), std::chrono::microseconds(-1)), 0);
  ASSERT_EQ(Run(Args("lmbx10.pfb", "bold"), std::chrono::microseconds(-1)), 0);
  ASSERT_EQ(Run(Args("lmri10.pfb", "italic"), std::chrono::microseconds(-1)), 0);
  const fs::path qgl = Fonts() / "LMR10.QGL";
  const std::string qglBefore = Slurp(qgl), ornBefore = Slurp(OrnagrafIni()), kerBefore = Slurp(KernolaIni());
  ASSERT_EQ(StylesIn(qglBefore), 7u);
  auto restore = [&] {
    for (const auto& e : fs::directory_iterator(Fonts()))
      if (e.path() != qgl) fs::remove(e.path());
    Spit(qgl, qglBefore);
    Spit(OrnagrafIni(), ornBefore);
    Spit(KernolaIni(), kerBefore);
  };

  const auto args = Args("lmbxi10.pfb", "bolditalic");
  // The quickest of a few whole runs: one run slowed by a busy machine would
  // put most moments after the end.
  auto full = std::chrono::microseconds::max();
  for (int run = 0; run < 3; ++run) {
    if (run > 0) restore();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(args, std::chrono::microseconds(-1)), 0);
    full = std::min(
        full, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0));
  }
  const std::string qglAfter = Slurp(qgl), ornAfter = Slurp(OrnagrafIni()), kerAfter = Slurp(KernolaIni());
  ASSERT_EQ(StylesIn(qglAfter), 15u);

  int killed = 0, oldFile = 0, newFile = 0;
  for (int i = 0; i < kMoments; ++i) {
    restore();
    // Moments up to half a run beyond the quickest run's end: a run of the
    // loop may be slower than that one (a busy machine), and some moments
    // must still come after its new file is in place.
    const auto delay = std::chrono::microseconds(full.count() * 3 * (i + 1) / (2 * (kMoments + 1)));
    const int status = Run(args, delay);
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us of " + std::to_string(full.count()));
    killed += status == 128 + SIGKILL;
    const std::string q = Slurp(qgl), o = Slurp(OrnagrafIni()), k = Slurp(KernolaIni());
    EXPECT_TRUE(q == qglBefore || q == qglAfter);
    EXPECT_TRUE(o == ornBefore || o == ornAfter);
    EXPECT_TRUE(k == kerBefore || k == kerAfter);
    oldFile += q == qglBefore;
    newFile += q == qglAfter;
    const unsigned styles = StylesIn(q);
    for (const std::string* ini : {&o, &k})
      for (unsigned claimed : Claims(*ini, "LMR10.QGL")) EXPECT_EQ(claimed & ~styles, 0u) << claimed;
  }
  // The moments were spread over the run: some before the new file was in
  // place, some after, a good share while the program still ran (on a busy
  // machine the sleep before a kill overruns, so not most of them).
  EXPECT_GT(killed, kMoments / 10);
  EXPECT_GT(oldFile, 0);
  EXPECT_GT(newFile, 0);
  // The next start clears what the killed runs left half-written.
  restore();
  ASSERT_EQ(Run(args, std::chrono::microseconds(-1)), 0);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string n = e.path().filename().string();
    EXPECT_NE(n.rfind(".kernola-", 0), 0u) << e.path();
  }
}

}  // namespace
