// kernola.ini through the converter's own line routines, the start-up
// settings and the environment root.
#include "app_fixture.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "converter/app/mainwin.h"
#include "converter/core/report.h"

namespace {

class SettingsTest : public AppTest {
 protected:
  // kernola.ini with these bytes, and the settings pointed at it.
  void UseIni(const std::string& bytes) {
    WriteHostFile(KernolaIni(), bytes);
    StartupSettings s = ReadStartupSettings();
    (void)s;
  }
  std::string Ini() const { return ReadHostFile(KernolaIni()); }
};

TEST_F(SettingsTest, FreshInstallationGetsTheTemplateAndDefaults) {
  StartupSettings s = ReadStartupSettings();
  EXPECT_EQ(Ini(), std::string("[KernolaConfig]\r\n\r\n[OrnagrafFonts]\r\n"));
  EXPECT_EQ(Ini().size(), 36u);
  EXPECT_TRUE(s.bAutoSave);
  EXPECT_TRUE(s.bCompressEnabled);
  EXPECT_EQ(s.nCnvtType, 0);
  EXPECT_EQ(Settings().szOrnagrafDir, "C:\\ORNAGRAF\\");
  EXPECT_EQ(Settings().szTavixFontsDir, "C:\\ORNAGRAF\\FONTS\\");
  EXPECT_EQ(Settings().szOtlSaveDir, "C:\\ORNAGRAF\\FONTS\\");
  EXPECT_EQ(Settings().szPfbSaveDir, "C:\\ORNAGRAF\\FONTS\\");
  EXPECT_TRUE(fs::exists(root / "C" / "WINDOWS" / "ATM.INI"));
}

struct StartupCase {
  const char* ini;
  bool autoSave, compress;
  int type;
};

TEST_F(SettingsTest, StartupValuesTable) {
  const StartupCase cases[] = {
      {"[KernolaConfig]\r\nAutoInstall=0\r\nCompressFonts=1\r\nKernolaConversion=6\r\n", false, true, 6},
      {"[KernolaConfig]\r\nAutoInstall= \t=1\r\nCompressFonts=0\r\nKernolaConversion=12\r\n", true, false, 0},
      {"[KernolaConfig]\r\nKernolaConversion=-1\r\n", true, true, 0},
      {"[KernolaConfig]\r\nKernolaConversion=9\r\n", true, true, 9},
      // A key without '=' gives no value: the default applies.
      {"[KernolaConfig]\r\nAutoInstall 0\r\n", true, true, 0},
      // The section ends at an empty line: what follows is not read.
      {"[KernolaConfig]\r\n\r\nAutoInstall=0\r\n", true, true, 0},
  };
  for (const StartupCase& c : cases) {
    WriteHostFile(KernolaIni(), c.ini);
    StartupSettings s = ReadStartupSettings();
    EXPECT_EQ(s.bAutoSave, c.autoSave) << c.ini;
    EXPECT_EQ(s.bCompressEnabled, c.compress) << c.ini;
    EXPECT_EQ(s.nCnvtType, c.type) << c.ini;
  }
}

struct WriteCase {
  const char* name;
  const char* before;
  const char* key;
  const char* value;
  const char* after;
};

TEST_F(SettingsTest, SetConfigDataTable) {
  const WriteCase cases[] = {
      {"insert before the empty line", "[KernolaConfig]\r\nA=1\r\n\r\n[OrnagrafFonts]\r\n", "OtlSaveDir",
       "C:\\OTL\\", "[KernolaConfig]\r\nA=1\r\nOtlSaveDir=C:\\OTL\\\r\n\r\n[OrnagrafFonts]\r\n"},
      {"replace with a longer value",
       "[KernolaConfig]\r\nQ=1\r\nR=2\r\n\r\n[OrnagrafFonts]\r\nX=1 X.QGL 0\r\n", "Q", "12345",
       "[KernolaConfig]\r\nQ=12345\r\nR=2\r\n\r\n[OrnagrafFonts]\r\nX=1 X.QGL 0\r\n"},
      {"replace with a shorter value", "[KernolaConfig]\r\nQ=12345\r\nR=2\r\n", "Q", "1",
       "[KernolaConfig]\r\nQ=1\r\nR=2\r\n"},
      {"a longer key with the same start is not replaced", "[KernolaConfig]\r\nAB=1\r\n", "A", "2",
       "[KernolaConfig]\r\nAB=1\r\nA=2\r\n"},
      {"key followed by a blank is replaced", "[KernolaConfig]\r\nA =1\r\n", "A", "2",
       "[KernolaConfig]\r\nA=2\r\n"},
      {"last line without a line end", "[KernolaConfig]\r\nA=1", "B", "2",
       "[KernolaConfig]\r\nA=1\r\nB=2\r\n"},
      {"head as the last line without a line end", "[KernolaConfig]", "B", "2", "[KernolaConfig]\r\nB=2\r\n"},
      {"section missing: added, nothing lost", "junk\r\nmore junk\r\n", "B", "2",
       "junk\r\nmore junk\r\n[KernolaConfig]\r\nB=2\r\n"},
      {"insert before the next section", "[KernolaConfig]\r\nA=1\r\n[OrnagrafFonts]\r\n", "B", "2",
       "[KernolaConfig]\r\nA=1\r\nB=2\r\n[OrnagrafFonts]\r\n"},
  };
  for (const WriteCase& c : cases) {
    UseIni(c.before);
    EXPECT_TRUE(SetConfigData(c.key, c.value)) << c.name;
    EXPECT_EQ(Ini(), c.after) << c.name;
  }
  EXPECT_TRUE(ui.boxes().empty());
}

// What this process wrote is read from its own copy; another program's
// rewrite of the file, even to the same size, is seen once the clock has
// moved past the tick of that write (two seconds where whole seconds are kept).
TEST_F(SettingsTest, AnotherProgramsRewriteAfterOursIsSeen) {
  UseIni("[KernolaConfig]\r\nA=1\r\n");
  ASSERT_TRUE(SetConfigData("A", "2"));
  ASSERT_NE(GetConfigData("A"), nullptr);
  EXPECT_STREQ(GetConfigData("A"), "2");
  {
    std::fstream f(KernolaIni(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(19);  // the value of "A=2"
    f.put('3');
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ASSERT_NE(GetConfigData("A"), nullptr);
  EXPECT_STREQ(GetConfigData("A"), "3");
  EXPECT_TRUE(ui.boxes().empty());
}

// The file is found under its exact name first, under another case only
// when there is none, as the folder's listing resolves it.
TEST_F(SettingsTest, TheFileIsFoundAsItsFolderResolvesIt) {
  UseIni("[KernolaConfig]\r\nA=upper\r\n");
  EXPECT_STREQ(GetConfigData("A"), "upper");
  fs::rename(KernolaIni(), KernolaIni().parent_path() / "kernola.ini");
  ASSERT_NE(GetConfigData("A"), nullptr);
  EXPECT_STREQ(GetConfigData("A"), "upper");
  WriteHostFile(KernolaIni().parent_path() / "kernola.ini", "[KernolaConfig]\r\nA=lower\r\n");
  ASSERT_NE(GetConfigData("A"), nullptr);
  EXPECT_STREQ(GetConfigData("A"), "lower");
  WriteHostFile(KernolaIni(), "[KernolaConfig]\r\nA=exact\r\n");
  ASSERT_NE(GetConfigData("A"), nullptr);
  EXPECT_STREQ(GetConfigData("A"), "exact");
  fs::remove(KernolaIni());
  ASSERT_NE(GetConfigData("A"), nullptr);
  EXPECT_STREQ(GetConfigData("A"), "lower");
}

TEST_F(SettingsTest, SetConfigFontGoesIntoItsOwnSection) {
  UseIni("[KernolaConfig]\r\nA=1\r\n\r\n[OrnagrafFonts]");
  EXPECT_TRUE(SetConfigFont("Times", "1 TIMES.QGL 0"));
  EXPECT_TRUE(SetConfigFont("Helv", "3 HELV.QGL 0"));
  EXPECT_TRUE(SetConfigFont("Times", "3 TIMES.QGL 0"));
  EXPECT_EQ(Ini(),
            "[KernolaConfig]\r\nA=1\r\n\r\n[OrnagrafFonts]\r\nTimes=3 TIMES.QGL 0\r\nHelv=3 HELV.QGL 0\r\n");
  std::vector<std::string> lines;
  for (const char* p = GetConfigFont(1); p; p = GetConfigFont(0)) lines.push_back(p);
  EXPECT_EQ(lines, (std::vector<std::string>{"Times=3 TIMES.QGL 0", "Helv=3 HELV.QGL 0"}));
}

TEST_F(SettingsTest, ReadingMatchesTheStartOfTheLine) {
  UseIni("[KernolaConfig]\r\nPfbSaveDirOld=C:\\OLD\\\r\nPfbSaveDir=C:\\NEW\\\r\n");
  const char* v = GetConfigData("PfbSaveDir");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "C:\\OLD\\");
  EXPECT_EQ(GetConfigData("Missing"), nullptr);
}

// The file is the converter's own: read and rewritten whole, however many
// fonts it records (a few hundred installed fonts pass 10 KB).
TEST_F(SettingsTest, ALargeFileIsReadAndWrittenWhole) {
  std::string big = "[KernolaConfig]\r\nA=1\r\n\r\n[OrnagrafFonts]\r\n";
  for (int i = 0; i < 2000; ++i) big += "Font" + std::to_string(i) + "=1 FONT.QGL 0\r\n";
  ASSERT_GT(big.size(), 40000u);
  UseIni(big);
  EXPECT_TRUE(SetConfigData("B", "2"));
  EXPECT_STREQ(GetConfigData("B"), "2");
  EXPECT_EQ(Ini(),
            "[KernolaConfig]\r\nA=1\r\nB=2\r\n" + big.substr(std::strlen("[KernolaConfig]\r\nA=1\r\n")));
  EXPECT_TRUE(SetConfigFont("Font1999", "3 FONT.QGL 0"));
  EXPECT_NE(Ini().find("Font1999=3 FONT.QGL 0\r\n"), std::string::npos);
  int lines = 0;
  std::string last;
  for (const char* p = GetConfigFont(1); p; p = GetConfigFont(0)) {
    ++lines;
    last = p;
  }
  EXPECT_EQ(lines, 2000);
  EXPECT_EQ(last, "Font1999=3 FONT.QGL 0");
  EXPECT_TRUE(ui.boxes().empty());
}

// A settings file that cannot be read or written is reported, also during
// a batch, and counted; the file keeps every line.
TEST_F(SettingsTest, FailedReadsAndWritesAreReported) {
  UseIni("[KernolaConfig]\r\nA=1\r\n\r\n[OrnagrafFonts]\r\n");
  const std::string before = Ini();
  struct Case {
    const char* what;
    bool batch;
    long failAt;  // the change that fails
  } cases[] = {
      {"the new file cannot be made", false, 1},
      {"its write comes back short", true, 2},
      {"it cannot be put in place", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    Report().nSettingsFailures = 0;
    Report().fConvertAll = c.batch;
    plat::InjectFileFault(c.failAt, plat::FileFault::FailOne);
    EXPECT_FALSE(SetConfigData("B", "2"));
    plat::InjectFileFault(0, plat::FileFault::None);
    Report().fConvertAll = false;
    EXPECT_EQ(Ini(), before);
    EXPECT_EQ(Report().nSettingsFailures, 1);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, "Can't read the config file; reason unknown.");
    EXPECT_EQ(ui.boxes()[0].caption, c.batch ? "KERNOLA Warning" : "Error");
    for (const auto& e : fs::directory_iterator(KernolaIni().parent_path()))
      EXPECT_FALSE(plat::IsReplacementLeftover(e.path().filename().string())) << e.path();
  }
  // A file that cannot be read: said once, not once per key.
  ui.Clear();
  fs::remove(KernolaIni());
  fs::create_directory(KernolaIni());
  EXPECT_EQ(GetConfigData("A"), nullptr);
  EXPECT_EQ(GetConfigData("B"), nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can't read the config file; reason unknown."});
  fs::remove(KernolaIni());
  // The drawing application's settings file in the same state.
  ui.Clear();
  fs::remove(OrnagrafIni());
  fs::create_directory(OrnagrafIni());
  ReadStartupSettings();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Can't read the config file; reason unknown."});
  fs::remove(OrnagrafIni());
}

// A value the command line gave holds for the whole run.
TEST_F(SettingsTest, PinnedValuesHoldForTheRun) {
  UseIni("[KernolaConfig]\r\nAT1AfmFiles=C:\\OLD\\\r\n\r\n[OrnagrafFonts]\r\n");
  EXPECT_TRUE(PinConfigData("AT1AfmFiles", "Z:\\AFM\\"));
  EXPECT_STREQ(GetConfigData("AT1AfmFiles"), "Z:\\AFM\\");
  EXPECT_TRUE(SetConfigData("AT1AfmFiles", "C:\\SRC\\"));
  EXPECT_STREQ(GetConfigData("AT1AfmFiles"), "Z:\\AFM\\");
  EXPECT_NE(Ini().find("AT1AfmFiles=Z:\\AFM\\\r\n"), std::string::npos);
  EXPECT_TRUE(SetConfigData("AT1Files", "C:\\SRC\\"));  // other keys as ever
  EXPECT_STREQ(GetConfigData("AT1Files"), "C:\\SRC\\");
}

// Directories from the settings without a drive letter are on drive C:,
// never on whatever drive is current (the host's Z:).
TEST_F(SettingsTest, DirectoriesWithoutADriveAreOnDriveC) {
  WriteHostFile(OrnagrafIni(), "[OrnagrafConfig]\r\nFontsDir=\\TMP\\\r\n");
  WriteHostFile(KernolaIni(),
                "[KernolaConfig]\r\nOtlSaveDir=OUT\\\r\nPfbSaveDir=D:\\PFB\\\r\n\r\n[OrnagrafFonts]\r\n");
  ASSERT_TRUE(plat::dosfs::SetCurrentDrive('Z'));
  ReadStartupSettings();
  EXPECT_EQ(Settings().szTavixFontsDir, "C:\\TMP\\");
  EXPECT_EQ(Settings().szOtlSaveDir, "C:\\OUT\\");
  EXPECT_EQ(Settings().szPfbSaveDir, "D:\\PFB\\");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"\\TMP\\", "C:\\TMP\\"}, {"X", "C:\\X"}, {"Z:\\TMP\\", "Z:\\TMP\\"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(DestinationDir(c.in), c.out) << c.in;
}

TEST_F(SettingsTest, GarbageFilesNeverCrashAndLoseNothing) {
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage += char((i * 37 + 11) & 0xFF);
  garbage += "\r\n[KernolaConfig";  // a head cut short
  UseIni(garbage);
  GetConfigData("AutoInstall");
  GetConfigFont(1);
  EXPECT_TRUE(SetConfigData("KernolaConversion", "6"));
  std::string after = Ini();
  EXPECT_EQ(after.compare(0, garbage.size(), garbage), 0);
  const char* v = GetConfigData("KernolaConversion");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "6");

  // Garbage in the profile files the platform reads.
  WriteHostFile(OrnagrafIni(), garbage);
  WriteHostFile(root / "C" / "WINDOWS" / "ATM.INI", garbage);
  ReadStartupSettings();
  EXPECT_EQ(Settings().szOrnagrafDir, "C:\\ORNAGRAF\\");
}

TEST_F(SettingsTest, ATMValueIsUpperCased) {
  WriteHostFile(root / "C" / "WINDOWS" / "ATM.INI", "[Setup]\r\nPFB_Dir=c:\\psfonts\r\n");
  ReadStartupSettings();
  EXPECT_EQ(Settings().szPfbSaveDir, "C:\\PSFONTS");
}

TEST(SafeIniText, CharactersThatChangeALineGo) {
  const std::pair<const char*, const char*> cases[] = {
      {"Times", "Times"}, {"A=B", "A_B"},     {"[Sec]", "_Sec_"},
      {"a;b", "a_b"},     {"x\r\ny", "x__y"}, {"tab\there", "tab_here"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(SafeIniText(in), out) << in;
}

TEST(SafeFileName, NoPathsFromFontNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"LMR10", "LMR10"}, {"..\\EVIL", "___EVIL"}, {"A/B", "A_B"},        {"C:X", "C_X"},
      {"A..B", "A._B"},   {"A=B;[C]", "A_B__C_"},  {"a\x1b[2J", "a__2J"},
  };
  for (auto& [in, out] : cases) {
    std::string got = SafeFileName(in);
    EXPECT_EQ(got, out) << in;
    EXPECT_TRUE(IsPlainFileName(got + ".QGL")) << in;
  }
  EXPECT_EQ(SafeFileName("LMR10"), "LMR10");
}

TEST_F(SettingsTest, UserValuesInTheProfileFilesStay) {
  // A second set-up over an environment the user changed keeps the changes.
  WriteHostFile(OrnagrafIni(), "[OrnagrafConfig]\r\nFontsDir=C:\\MYFONTS\\\r\n");
  std::string err;
  ASSERT_TRUE(SetUpEnvironment(root.string(), &err)) << err;
  ReadStartupSettings();
  EXPECT_EQ(Settings().szTavixFontsDir, "C:\\MYFONTS\\");
}

TEST_F(SettingsTest, DriveMapAddsDrives) {
  fs::create_directories(root / "fonts");
  WriteHostFile(root / "drives.map", "# test\nD=fonts\n");
  std::string err;
  ASSERT_TRUE(SetUpEnvironment(root.string(), &err)) << err;
  EXPECT_TRUE(plat::dosfs::IsDirectory("D:\\"));
  WriteHostFile(root / "drives.map", "not a line\n");
  EXPECT_FALSE(SetUpEnvironment(root.string(), &err));
  EXPECT_NE(err.find("drives.map:1"), std::string::npos) << err;
}

// What killed runs left is cleared at the next start, when no other copy
// runs, and only files of our own naming.
TEST_F(SettingsTest, LeftoversGoAtTheNextStart) {
  const char* ours[] = {"C/ORNAGRAF/FONTS/.kernola-a1B2c3", "C/ORNAGRAF/.kernola-XyZ123",
                        "C/WINDOWS/.profile-Ab12Cd"};
  const char* others[] = {"C/ORNAGRAF/FONTS/.kernola-abc", "C/T0001.SCD", "C/ORNAGRAF/FONTS/LMR10.QGL",
                          "C/ORNAGRAF/notes.kernola-a1B2c3"};
  for (const char* f : ours) WriteHostFile(root / f, "half");
  for (const char* f : others) WriteHostFile(root / f, "keep");
  fs::create_directories(root / "C" / ".kernola-DIR123");
  // A link of our naming is no file of ours, and a link to a folder is not
  // followed (here one back to the root, which would never end).
  WriteHostFile(root / "outside.txt", "keep");
  fs::create_symlink(root / "outside.txt", root / "C" / "ORNAGRAF" / ".kernola-Lnk123");
  fs::create_directory_symlink(root, root / "C" / "ORNAGRAF" / "loop");
  {
    SingleInstanceLock other;
    ASSERT_TRUE(other.Acquire(root.string()));
    MainWindow second;
    EXPECT_FALSE(second.Create(root.string()));
    for (const char* f : ours) EXPECT_TRUE(fs::exists(root / f)) << f;  // another copy may be writing them
  }
  MainWindow window;
  ASSERT_TRUE(window.Create(root.string()));
  for (const char* f : ours) EXPECT_FALSE(fs::exists(root / f)) << f;
  for (const char* f : others) EXPECT_TRUE(fs::exists(root / f)) << f;
  EXPECT_TRUE(fs::is_directory(root / "C" / ".kernola-DIR123"));
  EXPECT_TRUE(fs::is_symlink(root / "C" / "ORNAGRAF" / ".kernola-Lnk123"));
  EXPECT_TRUE(fs::exists(root / "outside.txt"));
  window.Destroy();
}

// In a short run the sweep hands the folders it read to the DOS layer,
// with the leftovers it removed left out, and reads none the layer listed.
TEST_F(SettingsTest, InAShortRunTheSweepLeavesItsListingsToTheLayer) {
  plat::dosfs::Reset();
  plat::dosfs::SetShortRun(true);
  WriteHostFile(root / "C/ORNAGRAF/FONTS/.kernola-a1B2c3", "half");
  WriteHostFile(root / "C/ORNAGRAF/FONTS/LMR10.QGL", "keep");
  WriteHostFile(root / "C/ORNAGRAF/.kernola-XyZ123", "half");
  WriteHostFile(root / "kernola.lock", "");  // there from an earlier run
  std::string err;
  ASSERT_TRUE(SetUpEnvironment(root.string(), &err)) << err;  // lists C:\ORNAGRAF, not its FONTS
  MainWindow window;
  ASSERT_TRUE(window.Create(root.string()));
  EXPECT_FALSE(fs::exists(root / "C/ORNAGRAF/FONTS/.kernola-a1B2c3"));
  EXPECT_FALSE(fs::exists(root / "C/ORNAGRAF/.kernola-XyZ123"));
  // Put behind the layer's back after the sweep: unseen, so FONTS was not
  // read again; the leftovers removed are not listed either.
  WriteHostFile(root / "C/ORNAGRAF/FONTS/LATER.QGL", "new");
  auto names = [](const char* pattern) {
    std::vector<std::string> out;
    plat::dosfs::DirSearch s;
    plat::dosfs::FindData f;
    for (bool ok = s.First(pattern, plat::dosfs::ATTR_HIDDEN, &f); ok; ok = s.Next(&f))
      out.push_back(f.hostName);
    return out;
  };
  EXPECT_EQ(names("C:\\ORNAGRAF\\FONTS\\*.*"), std::vector<std::string>{"LMR10.QGL"});
  for (const std::string& n : names("C:\\ORNAGRAF\\*.*")) EXPECT_FALSE(plat::IsReplacementLeftover(n)) << n;
  WriteHostFile(root / "C/ORNAGRAF/LATER.INI", "new");
  EXPECT_TRUE(names("C:\\ORNAGRAF\\LATER.INI").empty());  // nor C:\ORNAGRAF
  window.Destroy();
  plat::dosfs::ForgetOwnChanges();
  EXPECT_EQ(names("C:\\ORNAGRAF\\FONTS\\*.*"), (std::vector<std::string>{"LATER.QGL", "LMR10.QGL"}));
}

TEST_F(SettingsTest, OneRunningCopyPerRoot) {
  SingleInstanceLock a, b;
  EXPECT_TRUE(a.Acquire(root.string()));
  EXPECT_FALSE(b.Acquire(root.string()));
  a.Release();
  EXPECT_TRUE(b.Acquire(root.string()));
}

}  // namespace
