// The TypeFoundry export and the TypeFoundry and TypeDirector conversions
// through the kernola program: single files, whole directories, listing,
// the overwrite question, and a TypeDirector font whose complement is
// missing.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/converter/readers/ff_writer.h"
#include "tests/support/program_root.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPfbDir = "/usr/share/texmf/fonts/type1/public/lm";
const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";

class OtlCli : public testsupport::ProgramRootTest {
 protected:
  OtlCli() : ProgramRootTest("kt") {}
  testsupport::Outcome K(std::vector<std::string> args) {
    args.insert(args.begin(), {std::string(KERNOLA_BIN_DIR) + "/kernola", "--root", root.string()});
    fs::create_directories(tmp / "io");
    return testsupport::RunProgram(args, tmp / "io" / "out", tmp / "io" / "err");
  }
  // lmr10 and lmbx10 in one QGL file of two blocks, in dir.
  void TwoBlockQgl(const fs::path& dir) {
    fs::create_directories(dir);
    testsupport::Outcome r =
        K({"convert", "-t", "type1", "-q", "-o", dir.string(), "--file", "LM.QGL", "--afm-dir",
           kAfmDir.string(), (kPfbDir / "lmr10.pfb").string(), (kPfbDir / "lmbx10.pfb").string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static std::string Bytes(const fs::path& p) { return testsupport::Slurp(p); }
  static void Spit(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
  }
};

TEST_F(OtlCli, ExportOneBlockAskingBeforeOverwriting) {
  TwoBlockQgl(tmp / "q");
  const fs::path out = tmp / "otl";
  fs::create_directories(out);
  testsupport::Outcome r =
      K({"convert", "-t", "qgl-to-otl", "--block", "1", "-o", out.string(), (tmp / "q" / "LM.QGL").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("saved LMRoman10-Bold in "), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(out / "LMB.OTL"));
  const std::string first = Bytes(out / "LMB.OTL");
  EXPECT_EQ(first.substr(0, 2), std::string("\x04\x00", 2));
  EXPECT_EQ(std::uint8_t(first[0x53]) | (std::uint8_t(first[0x54]) << 8), 700);  // the bold block

  // Again: without an answer the question is answered No, with --no too;
  // the file stays as it was and the program says it did not convert.
  Spit(out / "LMB.OTL", "keep me");
  for (std::vector<std::string> extra : {std::vector<std::string>{}, std::vector<std::string>{"--no"}}) {
    std::vector<std::string> a = {"convert", "-t", "qgl-to-otl", "--block", "1", "-o", out.string()};
    a.insert(a.end(), extra.begin(), extra.end());
    a.push_back((tmp / "q" / "LM.QGL").string());
    r = K(a);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kernola: Font exists; overwrite? No"), std::string::npos) << r.err;
    EXPECT_EQ(Bytes(out / "LMB.OTL"), "keep me");
  }
  r = K({"convert", "-t", "qgl-to-otl", "--block", "1", "--yes", "-o", out.string(),
         (tmp / "q" / "LM.QGL").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(out / "LMB.OTL"), first);
}

TEST_F(OtlCli, ExportAllAndConvertBackAll) {
  TwoBlockQgl(tmp / "q");
  fs::create_directories(tmp / "otl");
  testsupport::Outcome r =
      K({"convert", "-t", "qgl-to-otl", "-q", "--all", (tmp / "q").string(), "-o", (tmp / "otl").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(tmp / "otl" / "LMN.OTL"));
  EXPECT_TRUE(fs::exists(tmp / "otl" / "LMB.OTL"));

  r = K({"list", "-t", "typefoundry", (tmp / "otl").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("LMB.OTL\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LMN.OTL\t"), std::string::npos) << r.out;

  fs::create_directories(tmp / "back");
  r = K(
      {"convert", "-t", "typefoundry", "-q", "--all", (tmp / "otl").string(), "-o", (tmp / "back").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(tmp / "back" / "LMB.QGL"));
  EXPECT_TRUE(fs::exists(tmp / "back" / "LMN.QGL"));
  // Both fonts carry the family name as their title, so they are
  // recorded under one name: the last one converted stays.
  std::string ini = Bytes(root / "C" / "ORNAGRAF" / "KERNOLA.INI");
  for (char& c : ini) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(ini.find("LMROMAN10=1 LMN.QGL 0") != std::string::npos ||
              ini.find("LMROMAN10=2 LMB.QGL 0") != std::string::npos)
      << ini;
}

fftest::FFFont SmallTD() {
  fftest::FFFont f;
  f.contourKind = 2;  // arcs as deep as half circles
  fftest::FFChar a;
  a.code = 'A', a.id = 1, a.name = "A", a.width = 600;
  a.contours = {{{0, 0}, {300, 700}, {600, 0, true, 480, 370}}};
  fftest::FFChar o;
  o.code = 'O', o.id = 2, o.name = "O", o.width = 700;
  o.contours = {{{350, 0, true, 700, 350}, {350, 700, true, 0, 350}},
                {{350, 100, true, 600, 350}, {350, 600, true, 100, 350}}};
  f.chars = {a, o};
  f.havePairs = true;
  f.pairs = {{'A', 'O', -40}};
  return f;
}

TEST_F(OtlCli, TypeDirectorPairsConvertAndList) {
  const fs::path td = tmp / "td";
  const fftest::FFFont f = SmallTD();
  Spit(td / "TESTFACE.FF", f.Selected());
  Spit(td / "TESTFH.FF", f.Complement());
  testsupport::Outcome r = K({"list", "-t", "typedirector", td.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("TESTFACE.FF\tTest_Face_Roman\tTest Face Roman"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("TESTFH.FF"), std::string::npos) << "the complement has no typeface header";

  fs::create_directories(tmp / "q");
  r = K({"convert", "-t", "typedirector", "-o", (tmp / "q").string(), (td / "TESTFACE.FF").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(tmp / "q" / "CG012345.QGL")) << r.out;

  // The whole directory: only the file with a typeface header is a font.
  fs::create_directories(tmp / "q2");
  r = K({"convert", "-t", "typedirector", "-q", "--all", td.string(), "-o", (tmp / "q2").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  int made = 0;
  for (const auto& e : fs::directory_iterator(tmp / "q2")) made += e.path().extension() == ".QGL";
  EXPECT_EQ(made, 1);

  // Without its complement the font cannot be converted.
  fs::remove(td / "TESTFH.FF");
  r = K(
      {"convert", "-t", "typedirector", "--yes", "-o", (tmp / "q").string(), (td / "TESTFACE.FF").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kernola: the complement of this TypeDirector font was not found in its directory"),
            std::string::npos)
      << r.err;
}

}  // namespace
