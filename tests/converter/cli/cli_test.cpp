// The kernola program end to end, over Debian's lmodern Type 1 fonts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/app/driver.h"
#include "converter/app/environment.h"
#include "tests/support/program_root.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the built kernola as a child process and checks its exit status, its two output streams and
// the files it leaves under a temporary environment root. Tests mostly go through CliTest::K,
// which puts --root first, or Convert1, which adds the type and AFM directory; both end in
// Kernola, which hands the command to RunProgram. Successive commands of a test share state
// through files: a conversion writes a QGL file and INI lines that later commands read, so their
// order matters. Status 0 means success, 1 a job that failed and 2 a command line that was
// refused.
const fs::path kPfbDir = "/usr/share/texmf/fonts/type1/public/lm";
const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";

using testsupport::Outcome;
using testsupport::Slurp;

// Creates the parent folders first, since ofstream does not. An existing file is replaced whole,
// and binary mode keeps the bytes and line ends exactly as given.
void Spit(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// Runs kernola with these arguments; stdout and stderr into files of dir.
// With fileBlocks > 0 no file may grow beyond that many 512-byte blocks
// (the shell's ulimit -f), so that a write fails in the middle; the signal
// for it is ignored, so the write returns an error as on a full disk.
Outcome Kernola(const std::vector<std::string>& args, const fs::path& dir, int fileBlocks = 0) {
  fs::create_directories(dir);
  // Atomic because EveryLmodernFontConverts calls this from several threads with the same dir.
  // Each call takes its own number, so two running children do not write into the same out or err
  // file.
  static std::atomic<int> serial{0};
  int n = serial++;
  fs::path out = dir / ("out" + std::to_string(n)), err = dir / ("err" + std::to_string(n));
  std::vector<std::string> argv;
  // The last "sh" becomes $0, so "$@" starts at the kernola path added next. The limit and the
  // ignored signal both survive exec, and the status that comes back is kernola's own.
  if (fileBlocks > 0)
    argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(fileBlocks) + "; exec \"$@\"", "sh"};
  argv.push_back(std::string(KERNOLA_BIN_DIR) + "/kernola");
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, out, err);
}

class CliTest : public testsupport::ProgramRootTest {
 protected:
  CliTest() : ProgramRootTest("kc") {}
  Outcome K(std::vector<std::string> args, int fileBlocks = 0) {
    // --root goes before the command word, so a row such as {"list", ...} runs as "--root DIR list
    // ...". An empty row still carries the root and lacks just the command.
    args.insert(args.begin(), {"--root", root.string()});
    return Kernola(args, tmp / "io", fileBlocks);
  }
  // The extra options stand after the default --afm-dir and before the font, so an option repeated
  // in extra comes later on the command line than the default. font is a bare file name inside
  // kPfbDir.
  Outcome Convert1(const std::string& font, std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"convert", "-t", "type1", "--afm-dir", kAfmDir.string()};
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back((kPfbDir / font).string());
    return K(a);
  }
  // Folder C below the root is the program's drive C:, so the path it calls C:\ORNAGRAF\FONTS is
  // this one on the host.
  fs::path Fonts() const { return root / "C" / "ORNAGRAF" / "FONTS"; }
  fs::path OrnagrafIni() const { return root / "C" / "ORNAGRAF" / "ORNAGRAF.INI"; }
  // ORNAGRAF.INI holds the installed fonts and KERNOLA.INI the program's own record of them. With
  // -o a font goes into the second but not the first, and reinstall refills the first from the
  // second.
  fs::path KernolaIni() const { return root / "C" / "ORNAGRAF" / "KERNOLA.INI"; }
};

TEST_F(CliTest, UsageErrorsExitWith2) {
  // The font files named here do not exist. Status 2 therefore also shows that the command line is
  // judged before a file is opened, since a missing file would give 1.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert", "x.pfb"},
      {"convert", "-t", "nosuchtype", "x.pfb"},
      {"convert", "-t", "type1"},
      {"convert", "-t", "type1", "--all", "/tmp", "x.pfb"},
      {"convert", "-t", "type1", "--style", "bold", "a.pfb", "b.pfb"},
      {"convert", "-t", "type1", "--style", "wide", "a.pfb"},
      {"convert", "-t", "type1", "--visual", "v.qgl", "a.pfb"},
      {"convert", "-t", "substitution", "--visual-block", "1", "a.afm"},
      {"convert", "-t", "substitution", "--visual", "v.qgl", "--visual-block", "1", "--style", "bold",
       "a.afm"},
      {"list", "-t", "substitution", "--resident", "/tmp"},
      {"list", "-t", "type1"},
      {"info"},
      {"info", "a.qgl", "--set", "family=x"},
      {"info", "a.qgl", "--block", "0", "--set", "colour=red"},
      {"convert", "-t", "type1", "--kern"},
  };
  for (const auto& c : cases) {
    Outcome r = K(c);
    std::string shown;
    // The rows have no names, so the joined arguments identify a failing one.
    for (const std::string& a : c) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_NE(r.err.find("kernola: "), std::string::npos) << shown;
  }
  EXPECT_EQ(K({"--version"}).status, 0);
  EXPECT_NE(K({"--help"}).out.find("usage: kernola convert"), std::string::npos);
}

// The spellings of options people use: --opt=value, -tVALUE, "--" before a
// file that starts with '-', options after the operands; help per command.
TEST_F(CliTest, OptionFormsAndHelp) {
  const std::string lmr10 = (kPfbDir / "lmr10.pfb").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // found in standard output ("" for nothing to check)
    const char* err;  // found in standard error
  };
  // The "--" row expects 1 and not 2: -x.pfb is then taken as an operand, and the command fails
  // for want of the file instead of refusing an unknown option.
  const std::vector<Case> cases = {
      {{"list", "--type=type1", kPfbDir.string()}, 0, "LMR10.PFB\tLMRoman10-Regular\tLMRoman10\n", ""},
      {{"list", "-ttype1", kPfbDir.string()}, 0, "LMR10.PFB\t", ""},
      {{"list", kPfbDir.string(), "-t", "type1"}, 0, "LMR10.PFB\t", ""},
      {{"convert", "-t", "type1", "--afm-dir=" + kAfmDir.string(), "-o", tmp.string(), lmr10},
       0,
       "saved LMRoman10 Normal in ",
       ""},
      {{"convert", "-t", "type1", "--", "-x.pfb"}, 1, "", "kernola: -x.pfb: no such file"},
      {{"convert", "--help"}, 0, "usage: kernola convert -t TYPE", ""},
      {{"info", "--help"}, 0, "--set FIELD=VALUE", ""},
      {{"--version"}, 0, "kernola (kernola) ", ""},
      {{"info", "x.qgl", "--all", "/tmp"}, 2, "", "kernola: --all does not belong to info"},
      {{"list", "-t", "type1", "-q", "-v", "/tmp"}, 2, "", "kernola: -q and -v exclude each other"},
      {{"list", "--type", "type1", "--quiet=yes", "/tmp"}, 2, "", "kernola: option --quiet takes no value"},
      {{"list", "/tmp", "-t"}, 2, "", "kernola: option -t needs a value"},
  };
  for (const Case& c : cases) {
    Outcome r = K(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << shown << "\n" << r.out;
    // An empty expected string is found at position 0 of whatever was printed, so a row with ""
    // makes no demand on that stream.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << "\n" << r.err;
  }
  // Help for convert names convert's options and not info's.
  Outcome help = K({"convert", "--help"});
  EXPECT_NE(help.out.find("--afm-dir DIR"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("--set"), std::string::npos) << help.out;
}

// Mistakes a user makes, said in plain terms with the fix where there is one.
TEST_F(CliTest, ErrorsInPlainTerms) {
  const std::string lmr10 = (kPfbDir / "lmr10.pfb").string();
  // A plain file where -o wants a directory. Its counterpart "nodir" is deliberately not created,
  // as the two mistakes have different messages.
  Spit(tmp / "afile", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"convert", "-t", "type1", kPfbDir.string()},
       kPfbDir.string() + ": is a directory: use --all " + kPfbDir.string()},
      {{"convert", "-t", "type1", (tmp / "none.pfb").string()},
       (tmp / "none.pfb").string() + ": no such file"},
      {{"convert", "-t", "type1", "-o", (tmp / "nodir").string(), lmr10},
       (tmp / "nodir").string() + ": no such directory"},
      {{"convert", "-t", "type1", "-o", (tmp / "afile").string(), lmr10},
       (tmp / "afile").string() + ": not a directory"},
  };
  for (const Case& c : cases) {
    Outcome r = K(c.args);
    EXPECT_EQ(r.status, 1) << c.err << "\n" << r.err;
    // The newline belongs to the expected text, so the message has to end there; words added after
    // it would fail the row.
    EXPECT_NE(r.err.find("kernola: " + c.err + "\n"), std::string::npos) << r.err;
  }
  // A message of the windows that tells of floppies and buttons is said for
  // a terminal: a Type 1 font whose AFM is missing and cannot be asked for.
  Outcome r = Convert1("lmr10.pfb", {"--afm-dir", tmp.string()});
  EXPECT_EQ(r.err.find("floppy"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("C:\\"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("press CONVERT"), std::string::npos) << r.out;
}

// -v names the files a conversion used, and gives the windows' own words.
TEST_F(CliTest, VerboseNamesTheFilesUsed) {
  Outcome r = Convert1("lmr10.pfb", {"-v"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  read " + (kAfmDir / "lmr10.afm").string() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  saved new font in C:\\ORNAGRAF\\FONTS\\LMR10.QGL\n"), std::string::npos) << r.out;
  // Exports the LMR10.QGL that the conversion above installed, which is why that status is
  // asserted before going on.
  r = K(
      {"convert", "-v", "-t", "qgl-to-type1", "--yes", "-o", tmp.string(), (Fonts() / "LMR10.QGL").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("block 0 of LMR10.QGL\n"), std::string::npos) << r.out;
}

// Every Type 1 font of the lmodern package, one process per font, the
// processes run side by side (one environment root per worker).
TEST_F(CliTest, EveryLmodernFontConverts) {
  std::vector<fs::path> fonts;
  for (const auto& e : fs::directory_iterator(kPfbDir))
    if (e.path().extension() == ".pfb") fonts.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes the order of the reported failures the
  // same from run to run.
  std::sort(fonts.begin(), fonts.end());
  // Without this floor an empty or partial font package would pass with little or nothing
  // converted.
  ASSERT_GE(fonts.size(), 50u);
  // hardware_concurrency may return 0 when the count is unknown; the maximum with 2 still gives a
  // pool that runs conversions side by side.
  unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  // One slot per font, sized before the threads start. An index is handed to a single worker, so
  // the slots need no lock, and an empty string means success.
  std::vector<std::string> failures(fonts.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The rest
    // is captured by reference and outlives the threads, which are joined below.
    pool.emplace_back([&, t] {
      // Workers cannot share a root: a second kernola on a root already in use is refused, as
      // ASecondCopyIsRefused shows.
      fs::path wroot = tmp / ("w" + std::to_string(t));
      // next++ yields the old value, so fonts are claimed one by one and a worker stops at its
      // first index past the end. With 50 fonts and 4 workers the counter finishes at 54.
      for (std::size_t i; (i = next++) < fonts.size();) {
        Outcome r = Kernola({"--root", wroot.string(), "convert", "-t", "type1", "--afm-dir",
                             kAfmDir.string(), "-q", fonts[i].string()},
                            tmp / "io");
        std::string base = fonts[i].stem().string();
        // Output names are upper case, and the host file system may tell cases apart: lmr10.pfb
        // has to be looked for as LMR10.QGL.
        std::transform(base.begin(), base.end(), base.begin(), ::toupper);
        fs::path qgl = wroot / "C" / "ORNAGRAF" / "FONTS" / (base + ".QGL");
        // 2056 is 256 + 1800, the end of the entry range scanned in
        // AfmDirectoryHoldsForTheWholeBatch. A converted font must reach beyond it, as its
        // outlines need room too.
        if (r.status != 0 || !fs::exists(qgl) || fs::file_size(qgl) <= 2056)
          failures[i] = fonts[i].filename().string() + ": status " + std::to_string(r.status) + " " + r.err;
      }
    });
  }
  // The slots are read only after the join, which makes the workers' writes visible here and keeps
  // the expectations on the main thread.
  for (std::thread& t : pool) t.join();
  for (const std::string& f : failures) EXPECT_TRUE(f.empty()) << f;
}

TEST_F(CliTest, ConvertInstallsAndRecordsTheFont) {
  Outcome r = Convert1("lmr10.pfb");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("saved LMRoman10 Normal in " + (Fonts() / "LMR10.QGL").string() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(Slurp(OrnagrafIni()).find("LMRoman10-Regular=1 LMR10.QGL 0"), std::string::npos);
  EXPECT_NE(Slurp(KernolaIni()).find("LMRoman10-Regular=1 LMR10.QGL 0\r\n"), std::string::npos);

  // The bold style into the same file, under options a user would set.
  r = Convert1("lmbx10.pfb", {"--file", "LMR10.QGL", "--name", "LMRoman10", "--style", "bold"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string ini = Slurp(OrnagrafIni());
  // The number sums the styles in the file: 1 for normal alone, 3 once bold has joined it, and 4
  // for the lone italic in AllConvertsADirectoryAndListShowsIt.
  EXPECT_NE(ini.find("LMRoman10=3 LMR10.QGL 0"), std::string::npos) << ini;

  r = K({"info", (Fonts() / "LMR10.QGL").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("block 0: LMRoman10 [Normal]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("block 1: LMRoman10 [Bold]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("psname=LMRoman10-Bold"), std::string::npos) << r.out;

  // Blocks count from 0, so 1 is the bold one. Both --set options act in one command, and its own
  // output already shows the new values.
  r = K({"info", (Fonts() / "LMR10.QGL").string(), "--block", "1", "--set", "family=Renamed", "--set",
         "default=65"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("block 1: Renamed [Bold]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("default=65"), std::string::npos) << r.out;
}

TEST_F(CliTest, OverwriteQuestionLosesNothingUnlessYes) {
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  // Kept for a byte-by-byte comparison, since a refused overwrite must leave the installed file
  // exactly as it was.
  std::string before = Slurp(Fonts() / "LMR10.QGL");
  // The same font and style again without --yes: the question is answered No by itself, and the
  // command ends with status 1 instead of waiting for input.
  Outcome r = Convert1("lmr10.pfb");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kernola: Font exists; overwrite? No"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(Fonts() / "LMR10.QGL"), before);
  r = Convert1("lmr10.pfb", {"--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CliTest, OutputDirectoryTurnsAutoInstallOff) {
  fs::path out = tmp / "out";
  // The folder has to exist beforehand, because -o with a missing directory is an error.
  fs::create_directories(out);
  Outcome r = Convert1("lmr12.pfb", {"-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out / "LMR12.QGL"));
  // The font is missing from the installed list yet present in the program's own record, which is
  // the difference -o makes.
  EXPECT_EQ(Slurp(OrnagrafIni()).find("LMR12"), std::string::npos);
  EXPECT_NE(Slurp(KernolaIni()).find("LMR12.QGL"), std::string::npos);
}

TEST_F(CliTest, AllConvertsADirectoryAndListShowsIt) {
  fs::path src = tmp / "src";
  // Each font is copied with its AFM beside it, since the batch below is run without --afm-dir.
  for (const char* f : {"lmr10", "lmr12", "lmri10"}) {
    fs::create_directories(src);
    fs::copy_file(kPfbDir / (std::string(f) + ".pfb"), src / (std::string(f) + ".pfb"));
    fs::copy_file(kAfmDir / (std::string(f) + ".afm"), src / (std::string(f) + ".afm"));
  }
  Outcome r = K({"list", "-t", "type1", src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "LMR10.PFB\tLMRoman10-Regular\tLMRoman10\n"
            "LMR12.PFB\tLMRoman12-Regular\tLMRoman12\n"
            "LMRI10.PFB\tLMRoman10-Italic\tLMRoman10\n");
  r = K({"convert", "-t", "type1", "--all", src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The whole output is compared, so an additional line, another order or a wrong count fails.
  // Progress lines keep the source file's spelling, while the listing above shows it in upper
  // case.
  EXPECT_EQ(r.out,
            "[1/3] lmr10.pfb -> LMR10.QGL (LMRoman10 Normal)\n"
            "[2/3] lmr12.pfb -> LMR12.QGL (LMRoman12 Normal)\n"
            "[3/3] lmri10.pfb -> LMRI10.QGL (LMRoman10 Italic)\n"
            "3 converted, 0 failed, 0 warnings\n");
  for (const char* f : {"LMR10.QGL", "LMR12.QGL", "LMRI10.QGL"}) EXPECT_TRUE(fs::exists(Fonts() / f)) << f;
  EXPECT_NE(Slurp(OrnagrafIni()).find("LMRoman10-Italic=4 LMRI10.QGL 0"), std::string::npos);
}

// --afm-dir holds for the whole batch, even when an AFM is found beside a
// font; a font without one is named, and counted in the summary.
TEST_F(CliTest, AfmDirectoryHoldsForTheWholeBatch) {
  fs::path src = tmp / "src", afm = tmp / "afm";
  fs::create_directories(src);
  fs::create_directories(afm);
  for (const char* f : {"lmb10", "lmr10", "lmr12", "lmri10"})
    fs::copy_file(kPfbDir / (std::string(f) + ".pfb"), src / (std::string(f) + ".pfb"));
  // lmb10 sorts first, so the batch meets an AFM beside a font before it reaches the others. lmr12
  // and lmri10 must still be looked up in --afm-dir afterwards, and lmr10 has an AFM in neither
  // place.
  fs::copy_file(kAfmDir / "lmb10.afm", src / "lmb10.afm");  // beside the first font only
  fs::copy_file(kAfmDir / "lmr12.afm", afm / "lmr12.afm");
  fs::copy_file(kAfmDir / "lmri10.afm", afm / "lmri10.afm");
  Outcome r = K({"convert", "-t", "type1", "--afm-dir", afm.string(), "--all", src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 converted, 0 failed, 1 warning\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("kernola: lmr10.pfb: no LMR10.AFM beside it or in " + afm.string() +
                       "; widths come from the font, no kerning"),
            std::string::npos)
      << r.err;
  // One newline means one message: lmr10's. A line for lmr12 or lmri10 would show that their AFMs
  // had not been found.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  std::string ini = Slurp(KernolaIni());
  // The directory is remembered in KERNOLA.INI as a DOS path on drive Z:, ending in AFM\.
  EXPECT_NE(ini.find("AT1AfmFiles=Z:"), std::string::npos) << ini;
  EXPECT_NE(ini.find("AFM\\\r\n"), std::string::npos) << ini;
  // The kern lists came from the AFM directory: LMR12 has some.
  std::string qgl = Slurp(Fonts() / "LMR12.QGL");
  bool kerns = false;
  // Entries are 6 bytes long, and a nonzero word in bytes 4 and 5 marks a kern list. The bound
  // allows 300 entries, the last one starting at 2050 and ending at 2056.
  for (std::size_t e = 256; e + 6 <= 256 + 1800; e += 6) kerns |= qgl[e + 4] || qgl[e + 5];
  EXPECT_TRUE(kerns);
}

// A settings file that cannot take the font: said, and the command fails.
TEST_F(CliTest, AFailedInstallationIsNoSuccess) {
  ASSERT_EQ(K({"reinstall"}).status, 0);  // makes the root
  // The file stays readable but cannot be written, so the conversion gets as far as the
  // installation and fails there. This needs an ordinary user, as mode bits do not hold back root.
  fs::permissions(OrnagrafIni(), fs::perms::owner_read, fs::perm_options::replace);
  Outcome r = Convert1("lmr10.pfb");
  // Write permission is put back straight after the run, before the results are checked.
  fs::permissions(OrnagrafIni(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("kernola: Can't write " + OrnagrafIni().string() +
                       "; the font is saved but not installed there."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("saved "), std::string::npos) << r.out;
  // The font file itself is kept although the status is 1, just as the message says.
  EXPECT_TRUE(fs::exists(Fonts() / "LMR10.QGL"));
  EXPECT_EQ(Slurp(OrnagrafIni()).find("LMR10"), std::string::npos);
}

TEST_F(CliTest, InfoOfABlockThatIsNotThereFails) {
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  Outcome r = K({"info", (Fonts() / "LMR10.QGL").string(), "--block", "5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message counts blocks while --block numbers them from 0, so a file that "has 1" accepts 0
  // alone.
  EXPECT_NE(r.err.find("has no block 5 (it has 1)"), std::string::npos) << r.err;
  EXPECT_EQ(K({"info", (Fonts() / "LMR10.QGL").string(), "--block", "0"}).status, 0);
}

// Names from a font file reach the terminal with their control characters
// shown, never sent.
TEST_F(CliTest, InfoShowsControlCharactersEscaped) {
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  fs::path qgl = Fonts() / "LMR10.QGL";
  std::string bytes = Slurp(qgl);
  // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
  // \x9b2J would be read as \x9b2 and then J.
  const std::string family =
      "Evil\x1b]0;owned\x07\x9b"
      "2J";
  // Overwrites the family name in place, so the file keeps its size. The text is 17 bytes long,
  // which puts the closing zero at 0x6C + 17 = 0x7D.
  std::copy(family.begin(), family.end(), bytes.begin() + 0x6C);
  bytes[0x6C + family.size()] = 0;
  Spit(qgl, bytes);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", qgl.string()}, {"list", "-t", "qgl-to-type1", Fonts().string()}}) {
    Outcome r = K(args);
    // Neither command may let the raw bytes through, while the escaped spelling is looked for in
    // the output of info, which prints the family as a field.
    EXPECT_EQ(r.out.find_first_of("\x1b\x07\x9b"), std::string::npos) << r.out;
    if (args[0] == "info") {
      EXPECT_NE(r.out.find("family=Evil\\x1B]0;owned\\x07\\x9B2J"), std::string::npos) << r.out;
    }
  }
}

TEST_F(CliTest, ReinstallPutsRecordedFontsBack) {
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  // Drops the font's line from ORNAGRAF.INI but leaves KERNOLA.INI and the QGL file alone, so the
  // line can come back only from the program's own record.
  Spit(OrnagrafIni(), "[OrnagrafConfig]\nFontsDir=C:\\ORNAGRAF\\FONTS\\\n");
  Outcome r = K({"reinstall"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Slurp(OrnagrafIni()).find("LMRoman10-Regular=1 LMR10.QGL 0"), std::string::npos);
  // Now the record remains but its file is gone. Reinstall has to name the font and fail instead
  // of listing a font that is not there.
  fs::remove(Fonts() / "LMR10.QGL");
  r = K({"reinstall"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kernola: The font LMRoman10-Regular was not found. Not installed."),
            std::string::npos);
}

TEST_F(CliTest, BadInputGetsAMessageAndNothingIsLost) {
  fs::path src = tmp / "bad";
  std::string pfb = Slurp(kPfbDir / "lmr10.pfb");
  Spit(src / "lmr10.pfb", pfb.substr(0, pfb.size() / 3));  // cut in the middle of the charstrings
  fs::copy_file(kAfmDir / "lmr10.afm", src / "lmr10.afm");
  // 0x80 is the byte that opens a PFB segment, so the file starts out plausibly, but the next
  // byte, 0x80 again, is no segment type.
  Spit(src / "junk.pfb", std::string(5000, '\x80'));
  // A damaged settings file of our own: its lines stay.
  std::string garbage = "\x01\x02garbage=;[[\r\n\xff\xfe\r\n";
  // Written before the first run on purpose, so that kernola finds the damaged file already there
  // when it starts.
  Spit(KernolaIni(), garbage);
  Outcome r = K({"convert", "-t", "type1", (src / "junk.pfb").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kernola: "), std::string::npos);
  EXPECT_FALSE(fs::exists(Fonts() / "JUNK.QGL"));
  EXPECT_EQ(Slurp(OrnagrafIni()).find("JUNK"), std::string::npos);
  // Only the beginning is compared: the program may append lines of its own, but the old bytes
  // must still stand first and unchanged.
  EXPECT_EQ(Slurp(KernolaIni()).compare(0, garbage.size(), garbage), 0);

  r = K({"convert", "-t", "type1", (src / "lmr10.pfb").string()});
  EXPECT_LE(r.status, 1);  // whatever could be read, never a crash
  // A cut font may convert in part or be refused. If it is refused, neither a QGL file nor an INI
  // line may remain.
  if (r.status != 0) {
    EXPECT_FALSE(fs::exists(Fonts() / "LMR10.QGL"));
    EXPECT_EQ(Slurp(OrnagrafIni()).find("LMR10"), std::string::npos);
  }
  r = K({"convert", "-t", "type1", (tmp / "missing.pfb").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no such file"), std::string::npos);
}

// Both styles of a QGL file out as Type 1 fonts that t1utils decodes.
TEST_F(CliTest, QglToType1ExportsEveryBlock) {
  // The export may be absent from a build; the test is then skipped with the program's own
  // explanation instead of failing.
  if (!TypeAvailable(CNVT_QGL_TO_TYPE1)) GTEST_SKIP() << NotAvailableText(CNVT_QGL_TO_TYPE1);
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  ASSERT_EQ(Convert1("lmbx10.pfb", {"--file", "LMR10.QGL", "--style", "bold"}).status, 0);
  fs::path out = tmp / "out";
  fs::create_directories(out);
  Outcome r = K({"convert", "-t", "qgl-to-type1", "-o", out.string(), "--all", Fonts().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The style letter is added to the QGL name, N for the normal block and B for the bold one, so
  // the two exports from one file do not collide.
  for (const char* f : {"LMR10N.PFB", "LMR10B.PFB"}) {
    ASSERT_TRUE(fs::exists(out / f)) << f << "\n" << r.out;
    std::string cmd = "t1disasm " + (out / f).string() + " > " + (tmp / "dis.txt").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << f;
    EXPECT_NE(Slurp(tmp / "dis.txt").find("/CharStrings"), std::string::npos) << f;
  }
  // One block chosen by number.
  fs::remove_all(out);
  fs::create_directories(out);
  r = K({"convert", "-t", "qgl-to-type1", "-o", out.string(), "--block", "1",
         (Fonts() / "LMR10.QGL").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out / "LMR10B.PFB"));
}

// An export goes to the current directory without -o, takes every block of
// the file unless --block names one, and -o may name the one font's file.
TEST_F(CliTest, ExportsWhereAndWhatTheUserSays) {
  if (!TypeAvailable(CNVT_QGL_TO_TYPE1)) GTEST_SKIP() << NotAvailableText(CNVT_QGL_TO_TYPE1);
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  ASSERT_EQ(Convert1("lmbx10.pfb", {"--file", "LMR10.QGL", "--style", "bold"}).status, 0);
  const std::string qgl = (Fonts() / "LMR10.QGL").string();
  const fs::path here = tmp / "here";
  fs::create_directories(here);
  // K cannot be used here, because the child needs another current directory. The shell changes to
  // it and then execs kernola, so the status is still the program's.
  Outcome r = testsupport::RunProgram(
      {"/bin/sh", "-c",
       "cd '" + here.string() + "' && exec '" + std::string(KERNOLA_BIN_DIR) + "/kernola' --root '" +
           root.string() + "' convert -t qgl-to-type1 '" + qgl + "'"},
      tmp / "o1", tmp / "e1");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"LMR10N.PFB", "LMR10N.AFM", "LMR10N.PFM", "LMR10B.PFB"})
    EXPECT_TRUE(fs::exists(here / f)) << f;
  EXPECT_NE(r.out.find("saved LMRoman10-Bold in " + (here / "LMR10B.PFB").string()), std::string::npos)
      << r.out;

  const fs::path out = tmp / "out";
  fs::create_directories(out);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The rows share one output folder and must run in this order: the fourth writes mine.pfb, and
  // the fifth is refused because that file now exists. "toolongname" has 11 characters where 8.3
  // allows 8.
  const std::vector<Case> cases = {
      {{"--block", "2", "-o", out.string()}, 1, qgl + " has no block 2 (it has 2)"},
      {{"-o", (out / "mine.pfb").string()}, 1, qgl + " holds 2 fonts and -o names one file: add --block N"},
      {{"-o", (out / "toolongname.pfb").string(), "--block", "0"}, 1, "the file name must fit 8.3"},
      {{"-o", (out / "mine.pfb").string(), "--block", "1"}, 0, ""},
      {{"-o", (out / "mine.pfb").string(), "--block", "0"},
       1,
       (out / "mine.pfb").string() + " exists (--yes replaces it)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", "-t", "qgl-to-type1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(qgl);
    Outcome o = K(args);
    EXPECT_EQ(o.status, c.status) << c.err << "\n" << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
  // Block 1 under the name asked for, its metrics beside it, nothing else.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"mine.afm", "mine.pfb", "mine.pfm"}));
  // The Bold ending shows that the file still holds block 1, and that the refused export of block
  // 0 did not replace it.
  EXPECT_NE(Slurp(out / "mine.afm").find("FontName LMRoman10-Regular-Bold"), std::string::npos);
}

// QGL files whose 8.3 names agree in their first 7 characters would give
// the same output name: the batch says so and writes each under a free name.
TEST_F(CliTest, AnExportBatchNeverOverwritesItsOwnOutput) {
  if (!TypeAvailable(CNVT_QGL_TO_TYPE1)) GTEST_SKIP() << NotAvailableText(CNVT_QGL_TO_TYPE1);
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  fs::path src = tmp / "qgl", out = tmp / "out";
  fs::create_directories(src);
  fs::create_directories(out);
  for (const char* n : {"NimbusSansA.qgl", "NimbusSansB.qgl", "NimbusSansC.qgl"})
    fs::copy_file(Fonts() / "LMR10.QGL", src / n);
  // --yes permits replacing files, yet it must not let the batch replace what it has just written
  // itself.
  Outcome r = K({"convert", "-t", "qgl-to-type1", "-o", out.string(), "--yes", "--all", src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 converted"), std::string::npos) << r.out;
  std::vector<std::string> pfbs;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".PFB" || e.path().extension() == ".pfb")
      pfbs.push_back(e.path().filename().string());
  std::sort(pfbs.begin(), pfbs.end());
  // The first file gets NIMBUS~N, and the two that clash with it get a digit in place of the
  // tilde. The tilde sorts after digits, so the first name written comes last here.
  EXPECT_EQ(pfbs, (std::vector<std::string>{"NIMBUS1N.PFB", "NIMBUS2N.PFB", "NIMBUS~N.PFB"}));
  const std::string said =
      "kernola: NIMBUS~N.pfb was already written by this batch; the next free name is used instead.\n";
  // Two of the three files clash, so the message appears exactly twice and nothing else is said.
  EXPECT_EQ(r.err, said + said);
  EXPECT_NE(r.out.find("NIMBUS2N.PFB"), std::string::npos) << r.out;
}

// An export whose .PFB cannot be written to its end: reported, the exit
// status says so, and no file is left that looks complete.
TEST_F(CliTest, QglToType1WriteFailureIsNoSuccess) {
  if (!TypeAvailable(CNVT_QGL_TO_TYPE1)) GTEST_SKIP() << NotAvailableText(CNVT_QGL_TO_TYPE1);
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  fs::path out = tmp / "out";
  fs::create_directories(out);
  // 40 blocks of 512 bytes allow 20480 bytes per file, too few for the .PFB, so its write breaks
  // off partway. The conversion above ran without the limit, so the source font is complete.
  Outcome r = K({"convert", "-t", "qgl-to-type1", "-o", out.string(), (Fonts() / "LMR10.QGL").string()}, 40);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out.find("saved "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("kernola: "), std::string::npos) << r.err;
  for (const char* f : {"LMR10N.PFB", "LMR10N.AFM", "LMR10N.PFM"}) EXPECT_FALSE(fs::exists(out / f)) << f;
  // Without the limit the same export succeeds.
  r = K({"convert", "-t", "qgl-to-type1", "-o", out.string(), (Fonts() / "LMR10.QGL").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(out / "LMR10N.PFB"));
}

// A character that includes itself, and one that includes the next in a
// chain back to the first: the export ends and reports, the QGL file stays.
TEST_F(CliTest, QglIncludesThatNeverEndStillEnd) {
  if (!TypeAvailable(CNVT_QGL_TO_TYPE1)) GTEST_SKIP() << NotAvailableText(CNVT_QGL_TO_TYPE1);
  ASSERT_EQ(Convert1("lmr10.pfb").status, 0);
  fs::path qgl = Fonts() / "LMR10.QGL";
  std::string bytes = Slurp(qgl);
  // Entries are 6 bytes each from offset 256, starting with key 32, and open with the outline's
  // offset, low byte first. For 'A' (65) that is 256 + 33 * 6 = 454. The unsigned casts keep bytes
  // above 0x7F from turning negative.
  auto entryOffset = [&](int key) {
    std::size_t e = 256 + std::size_t(key - 32) * 6;
    return std::size_t(std::uint8_t(bytes[e])) | (std::size_t(std::uint8_t(bytes[e + 1])) << 8);
  };
  // Overwrites the first six bytes of a key's outline in place, so the file size and the other
  // characters' offsets stay as they are. An offset of 0 means the key has no outline, and the
  // assertion then leaves the lambda before the header is touched.
  auto include = [&](int key, int target) {
    std::size_t at = entryOffset(key);
    ASSERT_GT(at, 0u) << key;
    bytes[at] = char(0x88);
    bytes[at + 1] = char(target);
    bytes[at + 2] = 0;
    bytes[at + 3] = char(0x89);
    bytes[at + 4] = 0;
    bytes[at + 5] = 0;
  };
  include('A', 'A');
  include('B', 'C');
  include('C', 'B');
  Spit(qgl, bytes);
  fs::path out = tmp / "out";
  fs::create_directories(out);
  Outcome r = K({"convert", "-t", "qgl-to-type1", "-o", out.string(), qgl.string()});
  // Either status will do, as damaged characters may be reported or passed over; what counts is
  // that the export comes to an end.
  EXPECT_LE(r.status, 1) << r.err;
  EXPECT_EQ(Slurp(qgl), bytes);
}

TEST_F(CliTest, ADirectoryWithoutFontsOfTheTypeSaysSo) {
  fs::create_directories(tmp / "d");
  // An empty folder must give the same answer for each of these types. A reply that the type is
  // not available would hide that there was simply nothing to convert.
  for (const char* type : {"digifont", "bitstream", "nimbusq", "substitution"}) {
    SCOPED_TRACE(type);
    Outcome r = K({"convert", "-t", type, "--all", (tmp / "d").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kernola: no fonts of that type found"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not available"), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, ASecondCopyIsRefused) {
  ASSERT_EQ(K({"reinstall"}).status, 0);  // makes the root
  SingleInstanceLock lock;
  // The lock is taken in the test's own process on the same root, so the child finds it held just
  // as if another kernola were running.
  ASSERT_TRUE(lock.Acquire(root.string()));
  Outcome r = Convert1("lmr10.pfb");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kernola: another kernola is running with this environment root"), std::string::npos)
      << r.err;
  lock.Release();
  // The same command now succeeds without --yes, which also shows that the refused run left no
  // LMR10.QGL behind to ask about.
  EXPECT_EQ(Convert1("lmr10.pfb").status, 0);
}

}  // namespace
