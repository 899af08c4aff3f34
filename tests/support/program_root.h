#pragma once
// Tests over a fresh temporary folder, tmp, named /tmp/<prefix>XXXXXX so
// that it fits 8.3 and the DOS view needs no alias for it (generated aliases
// move while other tests make and remove folders in /tmp). The folder goes
// with the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {

class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(const char* prefix) : prefix_(prefix) {}
  void SetUp() override {
    std::string tmpl = std::string("/tmp/") + prefix_ + "XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tmp = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  std::filesystem::path tmp;

 private:
  const char* prefix_;
};

// One that runs the build's programs, root (inside tmp) their environment root.
class ProgramRootTest : public TempFolderTest {
 protected:
  explicit ProgramRootTest(const char* prefix) : TempFolderTest(prefix) {}
  void SetUp() override {
    TempFolderTest::SetUp();
    root = tmp / "root";
  }
  std::filesystem::path root;
};

}  // namespace testsupport
