/*
 * Loads a compiled shared library through DOS names, binds its entries and calls them. LoadLibrary
 * answers with one number, a handle from 32 up or an error code below, so the tests compare it
 * with 32 before they use it. SetUp maps D: to the library's folder and puts a junk file and a
 * folder under library names on C:. TearDown drops the loads a test leaves open, before the
 * temporary root is removed.
 */
#include "platform/module/module.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dosfs/dosfs.h"
#include "platform/support/temp_root.h"

namespace {

using plat::HINSTANCE;
using plat::testing::TempRoot;

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(std::filesystem::exists(TESTLIB_DIR "/libtestclip.so"));
    ASSERT_TRUE(plat::dosfs::MapDrive('D', TESTLIB_DIR));
    root.Put("LIBS/libjunk.so", "this is not a library");
    root.Mkdir("LIBS/libdir.so");
  }
  void TearDown() override { plat::ResetModules(); }
  TempRoot root;
};

TEST_F(ModuleTest, LoadsByDllNameAndBindsEntries) {
  HINSTANCE lib = plat::LoadLibrary("D:\\TESTCLIP.DLL");
  ASSERT_GE(lib, 32u);
  auto add = reinterpret_cast<int (*)(int, int)>(plat::GetProcAddress(lib, "TESTADD"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(plat::GetProcAddress(lib, "NOSUCHENTRY"), nullptr);
  EXPECT_EQ(plat::GetProcAddress(lib, nullptr), nullptr);
  plat::FreeLibrary(lib);
  EXPECT_EQ(plat::GetProcAddress(lib, "TESTADD"), nullptr);
  plat::FreeLibrary(lib);  // twice does no harm
}

TEST_F(ModuleTest, EachLoadNeedsItsFree) {
  HINSTANCE a = plat::LoadLibrary("d:\\testclip.dll");
  HINSTANCE b = plat::LoadLibrary("D:\\TESTCLIP");  // no extension: a .dll
  ASSERT_GE(a, 32u);
  EXPECT_EQ(a, b);
  // Two loads gave one handle, so this free leaves one load and the entry must still bind.
  plat::FreeLibrary(a);
  auto name = reinterpret_cast<const char* (*)()>(plat::GetProcAddress(b, "TESTNAME"));
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name(), "testclip");
}

TEST_F(ModuleTest, BareNamesAreLookedForInTheSystemDirectory) {
  // The library on D: does not count for a bare name, so the answer is 2 until the copy exists.
  EXPECT_EQ(plat::LoadLibrary("testclip.dll"), 2u);
  root.Mkdir("WINDOWS/SYSTEM");
  std::filesystem::copy_file(TESTLIB_DIR "/libtestclip.so", root.c("WINDOWS/SYSTEM/libtestclip.so"));
  EXPECT_GE(plat::LoadLibrary("testclip.dll"), 32u);
}

TEST_F(ModuleTest, LoadErrorsAreSmallNumbers) {
  // A missing file or a folder in its place gives 2, a bad folder or drive 3, a file that is no
  // library 11.
  struct {
    const char* path;
    HINSTANCE want;
  } cases[] = {
      {"D:\\NONE.DLL", 2}, {"C:\\LIBS\\DIR.DLL", 2},   {"C:\\NODIR\\CLIP.DLL", 3},
      {"Q:\\CLIP.DLL", 3}, {"C:\\LIBS\\JUNK.DLL", 11}, {"", 2},
      {"C:\\LIBS\\", 2},   {"C:\\LI|BS\\CLIP.DLL", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::LoadLibrary(c.path), c.want) << c.path;
  EXPECT_EQ(plat::LoadLibrary(nullptr), 2u);
  for (HINSTANCE bad : {HINSTANCE(0), HINSTANCE(2), HINSTANCE(11), HINSTANCE(31)}) {
    EXPECT_EQ(plat::GetProcAddress(bad, "TESTADD"), nullptr);
    plat::FreeLibrary(bad);
  }
  // An address that is no library of ours.
  int local = 0;
  EXPECT_EQ(plat::GetProcAddress(reinterpret_cast<HINSTANCE>(&local), "TESTADD"), nullptr);
}

}  // namespace
