#pragma once
// A test of the converter in this process over a fresh temporary folder;
// the file table, the DOS view and the QGL reader's view are reset after it.
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "tests/support/program_root.h"

namespace e2etest {

class TemporaryFolderTest : public testsupport::TempFolderTest {
 protected:
  explicit TemporaryFolderTest(const char* prefix = "ke") : TempFolderTest(prefix) {}
  void TearDown() override {
    plat::ResetFiles();
    plat::dosfs::Reset();
    QglReader().Reset();
    TempFolderTest::TearDown();
  }
};

}  // namespace e2etest
