// libfilmout.so as a host meets it: loaded by its .dll name, the eight
// exports bound by name and nothing else visible, and an empty drawing
// exported through the real writer and the real clipping library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"
#include "platform/module/module.h"

namespace fs = std::filesystem;

namespace {

// Plays the host's side of the export without any user. Requests it does not know get 0. The
// version text has seven characters, so wParam must be at least 8 for strncpy to add the
// terminating null.
std::int16_t BatchHost(std::uint16_t wRequest, std::uint16_t wParam, void* lpData) {
  switch (wRequest) {
    case REQ_VERSION:
      std::strncpy(static_cast<char*>(lpData), "v02.00f", wParam);
      return 0;
    case REQ_BATCHMODE:
      return 2;  // play back stored options: no dialog
    case REQ_LOADOPTIONS:
      *static_cast<std::int16_t*>(lpData) = 201;  // black background, end of image
      return 1;
    default:
      return 0;
  }
}

// Gives each test its own temporary directory as DOS root and a newly loaded library. The
// environment variable has to be set before the load, so that the library finds the same root as
// the test.
class FilmoutLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "filmout-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The library takes its DOS view from the same root as its host.
    setenv("KERNOLA_ROOT", root_.c_str(), 1);
    plat::dosfs::Reset();
    ASSERT_TRUE(plat::dosfs::SetRoot(root_));
    // LoadLibrary is given a DOS path here, so the host's build directory is first translated into
    // one under the new root.
    ASSERT_TRUE(plat::dosfs::FromHost(KERNOLA_BIN_DIR, &binDos_));
    lib_ = plat::LoadLibrary((binDos_ + "\\FILMOUT.DLL").c_str());
    // Handles below 32 are error codes in the Windows convention, which is why TearDown makes the
    // same comparison before freeing.
    ASSERT_GE(lib_, 32u) << binDos_;
  }
  // Runs even when an assertion in SetUp has failed; lib_ is then still 0 or an error code and is
  // not freed. The error_code overload keeps a failed removal from throwing.
  void TearDown() override {
    if (lib_ >= 32) plat::FreeLibrary(lib_);
    plat::dosfs::Reset();
    unsetenv("KERNOLA_ROOT");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  template <typename Fn>
  Fn Bind(const char* name) {
    // A missing export yields a null pointer, so a test asserts on the result before calling
    // through it.
    return reinterpret_cast<Fn>(plat::GetProcAddress(lib_, name));
  }
  std::string root_;
  std::string binDos_;
  plat::HINSTANCE lib_ = 0;
};

TEST_F(FilmoutLibrary, OnlyTheEightExportsAreVisible) {
  for (const char* name :
       {"EXPWHO", "EXPINIT", "EXPOBJINFO", "EXPOBJL1", "EXPCRVL3", "EXPBML3", "EXPDONE", "WEP"})
    EXPECT_NE(plat::GetProcAddress(lib_, name), nullptr) << name;
  // These names belong to the inside of the library, one of them a mangled C++ member function; a
  // lookup that succeeds means the export list has grown too wide.
  for (const char* name : {"ExpSpecInit", "ExpSpecObjL1", "gFrame", "SCODLEXPSPEC", "GETINIPATH",
                           "LIBRARYDIALOG", "_ZN4plat5Block5AllocEm"})
    EXPECT_EQ(plat::GetProcAddress(lib_, name), nullptr) << name;
}

TEST_F(FilmoutLibrary, EmptyDrawingExport) {
  auto who = Bind<PFN_EXPWHO>("EXPWHO");
  auto init = Bind<PFN_EXPINIT>("EXPINIT");
  auto done = Bind<PFN_EXPDONE>("EXPDONE");
  ASSERT_TRUE(who && init && done);

  // The caller owns the block that EXPWHO returns, and the unique_ptr frees it at the end of the
  // test.
  std::unique_ptr<plat::Block> info(who());
  ASSERT_TRUE(info);
  EXPECT_EQ(+reinterpret_cast<const FilterInfoS*>(info->data())->nVersion, 201);

  const std::string dll = binDos_ + "\\FILMOUT.DLL";
  ASSERT_EQ(init(nullptr, 0, 0, "C:\\EMPTY.SCO", 0, nullptr, RECT{0, 1000, 1000, 0}, RECT{0, 1000, 1000, 0},
                 dll.c_str(), BatchHost),
            EXPINIT_OK);
  EXPECT_EQ(done(), 1);

  // Drive C: is the directory C below the root. The file is read only after done() has returned.
  std::ifstream in(fs::path(root_) / "C" / "EMPTY.SCO", std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  // Stops the test on a wrong size, since the checks below index up to byte 775.
  ASSERT_EQ(bytes.size(), 776u);
  EXPECT_EQ(bytes[0], 0xF8);
  EXPECT_EQ(bytes[1], 0x00);
  EXPECT_EQ(bytes[774], 0x80);
  EXPECT_EQ(bytes[775], 0x00);
}

TEST_F(FilmoutLibrary, ZeroSizePageIsRefused) {
  auto init = Bind<PFN_EXPINIT>("EXPINIT");
  auto done = Bind<PFN_EXPDONE>("EXPDONE");
  const std::string dll = binDos_ + "\\FILMOUT.DLL";
  // The second rectangle has equal edges, 3 - 3 = 0 in both directions. The refusal must leave no
  // file behind, and done() must still answer 1 after the failed init.
  EXPECT_EQ(init(nullptr, 0, 0, "C:\\ZERO.SCO", 0, nullptr, RECT{}, RECT{3, 3, 3, 3}, dll.c_str(), BatchHost),
            EXPINIT_WRITERFAILED);
  EXPECT_EQ(done(), 1);
  EXPECT_FALSE(fs::exists(fs::path(root_) / "C" / "ZERO.SCO"));
}

}  // namespace
