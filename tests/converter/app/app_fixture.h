/*
 * Gives a test a throwaway host directory laid out as the DOS drive the converter expects, a
 * headless user interface and module state with nothing left over from the test before. SetUp
 * resets the modules first, then builds the environment under root, then attaches the backend;
 * TearDown undoes this in the reverse order. Tests prepare and inspect files through host paths,
 * while the converter sees the same files under DOS paths.
 */
#pragma once
// A fresh environment root per test and every module's state reset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converter/app/app_state.h"
#include "converter/app/driver.h"
#include "converter/app/environment.h"
#include "converter/app/settings.h"
#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so missing and empty look alike to the
// caller.
inline std::string ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteHostFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kernola-app-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    ResetAll();
    std::string err;
    ASSERT_TRUE(SetUpEnvironment(root.string(), &err)) << err;
    plat::ui::SetBackend(&ui);
  }
  void TearDown() override {
    // The backend is a member of this fixture, so it must be detached before the fixture goes.
    plat::ui::SetBackend(nullptr);
    ResetAll();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static void ResetAll() {
    plat::ResetFiles();
    plat::dosfs::Reset();
    plat::ui::ResetUi();
    Conv().Reset();
    Qgl().Reset();
    Report().Reset();
    Keys().Reset();
    Settings().Reset();
    App().Reset();
    ResetFormatTable();
  }
  fs::path C() const { return root / "C"; }
  fs::path KernolaIni() const { return root / "C" / "ORNAGRAF" / "KERNOLA.INI"; }
  fs::path OrnagrafIni() const { return root / "C" / "ORNAGRAF" / "ORNAGRAF.INI"; }
  // Messages shown so far, in order.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : ui.boxes()) out.push_back(b.text);
    return out;
  }

  fs::path root;
  plat::ui::HeadlessBackend ui;
};
