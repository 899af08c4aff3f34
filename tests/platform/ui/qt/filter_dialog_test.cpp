// The filter's options dialog as a real window: the window system module
// loaded into the process as svg2scodl --dialog loads it, the filter loaded
// after it, an export run, and the dialog answered with clicks.
#include <dlfcn.h>
#include <unistd.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "host/export.h"
#include "host/svg.h"
#include "host/verify.h"
#include "platform/support/temp_root.h"
#include "qt_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace qtharness;

const char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
    "<rect x='10' y='10' width='80' height='80' fill='#c03020'/></svg>";

class FilterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QtApp();
    ASSERT_TRUE(root.ok());
    const std::string bin = KERNOLA_BIN_DIR;
    module = dlopen((bin + "/libplatui_qt.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // The filter takes the environment root from there when it is loaded.
    setenv("KERNOLA_ROOT", root.dir().c_str(), 1);
    std::string error;
    ASSERT_TRUE(host::LoadFilter(bin + "/libfilmout.so", &api, &error)) << error;
    // The filter finds clip.dll beside its own DOS path: the build folder
    // through a link with an 8.3 name.
    fs::create_directory_symlink(bin, root.c("BIN"));
    host::Warnings warn([](const std::string&) {});
    ASSERT_TRUE(host::ParseSvg(kSvg, &drawing, warn, &error)) << error;
  }
  // The window system stays loaded, as in a host: its application and
  // backend live to the end of the process.
  void TearDown() override { host::UnloadFilter(&api); }

  // Runs the export with the dialog; `inside` answers it.
  int Export(const std::function<void(QWidget*)>& inside, std::string* error) {
    host::ExportOptions opts;
    opts.dialog = true;
    host::Warnings warn([](const std::string&) {});
    host::ExportStats stats;
    When dialog(QStringLiteral("dialog-1"), inside);
    return host::ExportDrawing(drawing, api, "C:\\OUT.SCD", "C:\\BIN\\FILMOUT.DLL", opts, warn, &stats,
                               error);
  }

  plat::testing::TempRoot root;
  void* module = nullptr;
  host::FilterApi api;
  host::Drawing drawing;
};

TEST_F(FilterDialogTest, OptionsChosenInTheWindowReachTheFile) {
  std::string error;
  int rc = Export(
      [&](QWidget* d) {
        ComparePicture(d, "filter-dialog-1");
        EXPECT_TRUE(d->windowTitle().isEmpty());
        EXPECT_EQ(Child<QLabel>(d, 0)->text().toStdString(), "Export SCODL");
        EXPECT_EQ(Child<QGroupBox>(d, 50)->title().toStdString(), " Background Color");
        auto* black = Child<QRadioButton>(d, 200);
        auto* white = Child<QRadioButton>(d, 100);
        auto* end = Child<QCheckBox>(d, 400);
        EXPECT_EQ(black->text().toStdString(), "&Black Background");
        EXPECT_TRUE(black->isChecked());
        EXPECT_FALSE(white->isChecked());
        EXPECT_TRUE(end->isChecked());
        Click(white);
        EXPECT_FALSE(black->isChecked()) << "one group: white clears black";
        Click(end);
        EXPECT_FALSE(end->isChecked());
        Click(Child(d, 1));
      },
      &error);
  ASSERT_EQ(rc, 0) << error;
  std::string why;
  const std::string out = root.c("OUT.SCD");
  EXPECT_TRUE(host::VerifyScodl(out, false, &why)) << why;
  std::ifstream in(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  EXPECT_NE(static_cast<unsigned char>(bytes.back()), 0x80u) << "no end-of-image record";
}

TEST_F(FilterDialogTest, KeysAnswerTheDialogAsItsButtonsDo) {
  struct Case {
    Qt::Key key;
    int rc;  // 0 exported, else the export was cancelled
  };
  for (const Case& c : {Case{Qt::Key_Escape, 1}, Case{Qt::Key_Return, 0}}) {
    SCOPED_TRACE(c.key == Qt::Key_Escape ? "Escape" : "Enter");
    std::string error;
    int rc = Export([&](QWidget* d) { Key(Child(d, 400), c.key); }, &error);
    EXPECT_EQ(rc != 0, c.rc != 0) << error;
    if (c.rc) {
      EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    }
  }
  std::string why;
  EXPECT_TRUE(host::VerifyScodl(root.c("OUT.SCD"), true, &why)) << why;
}

}  // namespace
