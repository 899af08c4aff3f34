#pragma once
// A test that runs the build's programs over a fresh temporary folder: tmp,
// named /tmp/<prefix>XXXXXX so that it fits 8.3 and the DOS view needs no
// alias for it (generated aliases move while other tests make and remove
// folders in /tmp), and root inside it, the programs' environment root. The
// folder goes with the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testsupport {

class ProgramRootTest : public ::testing::Test {
 protected:
  explicit ProgramRootTest(const char* prefix) : prefix_(prefix) {}
  void SetUp() override {
    std::string tmpl = std::string("/tmp/") + prefix_ + "XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    tmp = tmpl;
    root = tmp / "root";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  std::filesystem::path tmp, root;

 private:
  const char* prefix_;
};

}  // namespace testsupport
