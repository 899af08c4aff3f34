// The exports as a host calls them, with a fake host callback, the fake
// writer, and the clipping library (fake builds, an in-process fake that
// records calls, and the real libclip.so).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filter/frame/frame.h"
#include "abi/host_records.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "tests/filter/frame/fake_writer.h"
#include "tests/filter/frame/frame_env.h"

namespace {

// Drives the filter's exports in the order a host does and checks what reaches the writer, the
// clipping library and the host. EXPWHO fetches the writer's record, EXPINIT checks the host
// version, loads the clipping library, makes the output file and starts the writer; objects then
// pass through EXPOBJINFO, EXPOBJL1 and, if level one answers 0, EXPCRVL3, until EXPDONE releases
// everything. The fakes gHost, gWriter and gClip record their calls, and gFrame holds the state
// that the exports share, so tests that loop over cases reset what the round before left behind.
constexpr RECT kPage{0, 1000, 1000, 0};
// The top, 20, is below the bottom, 40, unlike in kPage, so this box shows whether EXPINIT flips
// it.
constexpr RECT kBound{10, 20, 30, 40};
constexpr char kFullClip[] = "D:\\FULL\\FILMOUT.DLL";
constexpr char kFullClipLib[] = "D:\\FULL\\libclip.so";  // what kFullClip's clip.dll loads
constexpr char kOut[] = "C:\\OUT.SCO";

// The last point repeats the first, so both type lists below fit the same points. Whether the path
// counts as closed is decided by the 0x08 bit in the first and last type, not by the coordinates.
const std::vector<POINT> kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
const std::vector<std::uint8_t> kClosedTypes = {0x08, 0x44, 0x44, 0x44, 0x4C};
const std::vector<std::uint8_t> kOpenTypes = {0x00, 0x44, 0x44, 0x44, 0x44};

// Common ground of the suites below: shortcuts for the calls that come before an object, and a
// file root of its own for each test.
class FrameExports : public FrameTest {
 protected:
  // Calls EXPINIT alone, without EXPWHO before it, so tests of the start itself can set up the
  // fakes first. The defaults describe a start that succeeds, and a test changes just the argument
  // it is about.
  std::int16_t Init(const char* dll = kFullClip, RECT page = kPage, const char* file = kOut,
                    std::int16_t art = 0) {
    return EXPINIT(nullptr, 0, 3, file, art, nullptr, kBound, page, dll, FakeHostProc);
  }
  // The caller of EXPWHO owns the block it returns; the temporary unique_ptr frees it at once.
  void Who() { std::unique_ptr<plat::Block> h(EXPWHO()); }
  // EXPWHO and EXPINIT as the host calls them, then the recording clip fake.
  void Start(std::int16_t art = 0) {
    Who();
    // A failed ASSERT leaves this helper but not the test that called it. The fake goes in after
    // EXPINIT, which loads the library and with it the entries that the fake replaces.
    ASSERT_EQ(Init(kFullClip, kPage, kOut, art), 0);
    InstallFakeClip();
  }
  // The writer's last Init call, null before any.
  const WriterCall* InitCall() const {
    // The pointer leads into the writer's recorded calls, so read it before gWriter is reset.
    const auto init = gWriter.Of(WriterCall::Init);
    return init.empty() ? nullptr : init.back();
  }
  // The fill the writer is shown for a fill this filter cannot write, on an
  // object without outline: none while the filter can fill, black otherwise.
  std::uint8_t UnwritableFillSeen() {
    // Outline type 0 and fill type 7: a fill that has to be hidden, on an object that would vanish
    // if nothing took its place.
    ObjectS o = MakeObject(PATH_CURVE0, 0, 7);
    EXPOBJINFO(FN_BRUSH, 0, nullptr, &o, nullptr, nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
               nullptr);
    return gWriter.calls.back().fill.cType;
  }
  TempRoot root_;
};

// ---- EXPINIT -----------------------------------------------------------------

struct VersionCase {
  const char* version;
  // 0 means the host answered the version request, 1 that the request failed; then the version
  // text does not count, however new it is.
  std::int16_t requestAnswer;
  std::int16_t want;
};

class HostVersion : public FrameExports, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(HostVersion, OlderHostsAreRefused) {
  const VersionCase& c = GetParam();
  gHost.version = c.version;
  gHost.versionAnswer = c.requestAnswer;
  EXPECT_EQ(Init(), c.want) << c.version;
  EXPECT_EQ(gHost.Count(REQ_VERSION), 1);
  // 30 is the size of the buffer offered for the version text, the terminator included.
  EXPECT_EQ(gHost.requests.front().second, 30);
  // The version is checked first, so a refused host leaves neither a loaded library nor an output
  // file behind.
  if (c.want == EXPINIT_OLDHOST) {
    EXPECT_FALSE(LibraryLoaded(kFullClipLib));  // nothing loaded
    EXPECT_FALSE(root_.ExistsC("OUT.SCO"));     // nothing created
  } else {
    EXPECT_TRUE(LibraryLoaded(kFullClipLib));
  }
}

// Versions compare as plain text against "v02.00f". "v02.01" is newer because '1' is above '0' at
// the sixth character, though the text is shorter; "v02.00" is a mere beginning of the limit and
// therefore older.
INSTANTIATE_TEST_SUITE_P(
    Frame, HostVersion,
    ::testing::Values(VersionCase{"v02.00f", 0, EXPINIT_OK}, VersionCase{"v02.00g", 0, EXPINIT_OK},
                      VersionCase{"v02.01", 0, EXPINIT_OK},
                      VersionCase{"v1", 0, EXPINIT_OK},  // '1' is above '0'
                      VersionCase{"v0", 0, EXPINIT_OLDHOST}, VersionCase{"v02.00e", 0, EXPINIT_OLDHOST},
                      VersionCase{"v02.00", 0, EXPINIT_OLDHOST},
                      VersionCase{"V02.00f", 0, EXPINIT_OLDHOST},  // byte-wise: 'V' < 'v'
                      VersionCase{"", 0, EXPINIT_OLDHOST},
                      VersionCase{"v09.99z", 1, EXPINIT_OLDHOST},  // the request failed
                      // 30 bytes without a terminator: the last byte is cut
                      VersionCase{"v99.99zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 0, EXPINIT_OK}));

struct ClipPathCase {
  const char* dllPath;
  const char* clipLib;  // the library file the clip path names
  std::int16_t want;
};

class ClipPath : public FrameExports, public ::testing::WithParamInterface<ClipPathCase> {};

TEST_P(ClipPath, ClipIsLoadedFromTheFilterDirectory) {
  const ClipPathCase& c = GetParam();
  // Libraries where a path without a directory leads: "clip.dll" in the
  // current directory (also the root's, for "\\clip.dll"), and for a path
  // without backslash, its first character + "clip.dll".
  for (const char* name : {"libclip.so", "libfclip.so"})
    std::filesystem::copy_file(std::string(FAKECLIP_DIR) + "/full/libclip.so", root_.path() + "/C/" + name);
  // The filter's path is kept up to its last backslash and "clip.dll" put behind it, which the
  // platform layer maps to libclip.so: D:\FULL\FILMOUT.DLL leads to D:\FULL\libclip.so.
  EXPECT_EQ(Init(c.dllPath), c.want) << c.dllPath;
  if (c.want != EXPINIT_OK) {
    EXPECT_FALSE(LibraryLoaded(c.clipLib));
    EXPECT_FALSE(root_.ExistsC("OUT.SCO"));
    // The entries went with the library: an export that would clip does not
    // reach into it.
    ObjectS o = MakeObject(PATH_CURVE0, 0, FILL_VECTOR);
    // A vector fill is one that would need the clipping entries. The export has to get by without
    // them and still answer 1.
    EXPECT_EQ(EXPOBJINFO(FN_OBJBEGIN, 0, nullptr, &o, nullptr, nullptr, &o.Out, &o.Fill, 0, 0, nullptr,
                         nullptr, 0, nullptr),
              1);
    EXPECT_EQ(EXPDONE(), 1);  // frees nothing twice
  } else {
    EXPECT_TRUE(LibraryLoaded(c.clipLib)) << c.clipLib;
    EXPECT_TRUE(root_.ExistsC("OUT.SCO"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, ClipPath,
    ::testing::Values(ClipPathCase{"D:\\FULL\\FILMOUT.DLL", "D:\\FULL\\libclip.so", EXPINIT_OK},
                      ClipPathCase{"d:\\full\\", "D:\\FULL\\libclip.so", EXPINIT_OK},
                      ClipPathCase{"FILMOUT.DLL", "C:\\libfclip.so", EXPINIT_OK},   // Fclip.dll
                      ClipPathCase{"\\FILMOUT.DLL", "C:\\libclip.so", EXPINIT_OK},  // \\clip.dll
                      ClipPathCase{"", "C:\\libclip.so", EXPINIT_OK},               // clip.dll
                      ClipPathCase{"D:\\NONE\\FILMOUT.DLL", "D:\\NONE\\libclip.so", EXPINIT_NOCLIP},
                      // present but without SETCLIPPINGREGION
                      ClipPathCase{"D:\\NOREGION\\F.DLL", "D:\\NOREGION\\libclip.so", EXPINIT_NOCLIP},
                      // CLIPDLLINIT answers 0
                      ClipPathCase{"D:\\REFUSE\\F.DLL", "D:\\REFUSE\\libclip.so", EXPINIT_NOCLIP}));

TEST_F(FrameExports, LongFilterPathIsCutToTheField) {
  // 256 characters up to the last backslash: of "clip.dll" only "cli" fits
  // into the 259 characters of the field, and "cli" is what is loaded.
  const std::string dir = std::string(252, 'A');
  // "C:\" is 3 characters, the name 252 and the closing backslash 1, together 256. That leaves 259
  // - 256 = 3 for the file name. A name of 252 also stays below the 255 that Linux file systems
  // usually allow.
  std::filesystem::create_directories(root_.path() + "/C/" + dir);
  std::filesystem::copy_file(std::string(FAKECLIP_DIR) + "/full/libclip.so",
                             root_.path() + "/C/" + dir + "/libcli.so");
  EXPECT_EQ(Init(("C:\\" + dir + "\\FILMOUT.DLL").c_str()), EXPINIT_OK);
  EXPECT_TRUE(LibraryLoaded("C:\\" + dir + "\\libcli.so"));
}

// The library is loaded before the file is made, so this failure has something to undo. EXPDONE
// afterwards must cope with a start that never finished.
TEST_F(FrameExports, OutputFileThatCannotBeMadeFreesTheLibrary) {
  EXPECT_EQ(Init(kFullClip, kPage, "Q:\\OUT.SCO"), EXPINIT_NOFILE);  // Q: is not mapped
  EXPECT_FALSE(LibraryLoaded(kFullClipLib));
  EXPECT_EQ(EXPDONE(), 1);
}

TEST_F(FrameExports, WriterStartAnswers) {
  const std::int16_t cases[][2] = {{1, EXPINIT_OK}, {0, EXPINIT_WRITERFAILED}, {2, EXPINIT_CANCELLED}};
  for (const auto& c : cases) {
    // The frame's state is global: without this reset a round would start on what the one before
    // left.
    gFrame.Reset();
    gWriter.Reset();
    gWriter.initAnswer = c[0];
    EXPECT_EQ(Init(), c[1]) << c[0];
    ASSERT_EQ(gWriter.Of(WriterCall::Init).size(), 1u);
    // The file was created before the writer started, and the writer knows it.
    EXPECT_GT(InitCall()->file, 0);
    EXPECT_TRUE(root_.ExistsC("OUT.SCO"));
    // Nothing is handed the configuration file's path: the field is all there is.
    EXPECT_STREQ(gFrame.SZVREMOINITFILE, "ORNAGRAF.INI");
    // Whichever way the writer's start ended, EXPDONE answers 1 and the library is gone
    // afterwards.
    EXPECT_EQ(EXPDONE(), 1);
    EXPECT_FALSE(LibraryLoaded(kFullClipLib));
  }
}

TEST_F(FrameExports, AnExistingOutputFileIsTruncated) {
  root_.WriteC("OUT.SCO", "old contents");
  ASSERT_EQ(Init(), EXPINIT_OK);
  // The fake writer adds nothing to the file, so a size of 0 shows that opening it cut off the old
  // contents.
  EXPECT_EQ(std::filesystem::file_size(root_.path() + "/C/OUT.SCO"), 0u);
}

TEST_F(FrameExports, ZeroSizePageBoxIsRefusedBeforeAnything) {
  // Left equals right and top equals bottom, so both sides are zero. The check comes before the
  // library, the file and the writer, and none of the three may have been touched.
  EXPECT_EQ(Init(kFullClip, RECT{5, 7, 5, 7}), EXPINIT_WRITERFAILED);
  EXPECT_FALSE(LibraryLoaded(kFullClipLib));
  EXPECT_FALSE(root_.ExistsC("OUT.SCO"));
  EXPECT_TRUE(gWriter.Of(WriterCall::Init).empty());
  EXPECT_EQ(EXPDONE(), 1);
  // A page with one side of zero length still has a scale.
  gFrame.Reset();
  // Width 0 but height 100: one side is enough to work out a scale.
  EXPECT_EQ(Init(kFullClip, RECT{0, 100, 0, 0}), EXPINIT_OK);
}

TEST_F(FrameExports, InitHandsItsArgumentsToTheWriter) {
  Who();
  int window = 0;  // stands for the host's window; nothing looks into it
  const auto owner = reinterpret_cast<HWNDEXP>(&window);
  ASSERT_EQ(EXPINIT(owner, 0, 7, kOut, 1, nullptr, kBound, kPage, kFullClip, FakeHostProc), EXPINIT_OK);
  ASSERT_NE(InitCall(), nullptr);
  const ExpFrameS& w = InitCall()->frame;
  EXPECT_EQ(w.hMainWind, owner);
  EXPECT_EQ(w.lpRequestProc, &FakeHostProc);
  // The unary plus makes a temporary int of the field, so EXPECT_EQ binds its references to that
  // copy and not to the record. It also makes byte-sized fields print as numbers.
  EXPECT_EQ(+w.PageBox.left, +kPage.left);  // as given: not flipped
  EXPECT_EQ(+w.PageBox.top, +kPage.top);
  EXPECT_EQ(+w.PageBox.right, +kPage.right);
  EXPECT_EQ(+w.PageBox.bottom, +kPage.bottom);
  EXPECT_EQ(w.lpfnLibraryDialog, &LIBRARYDIALOG);
  ASSERT_NE(w.lphFile, nullptr);
  EXPECT_GT(InitCall()->file, 0);
  EXPECT_NE(w.ExportMessages, nullptr);
  EXPECT_EQ(w.cbExportMessages, 80u);
  EXPECT_NE(w.ExportTitle, nullptr);
  EXPECT_EQ(w.cbExportTitle, 60u);
  // bExportArt: a fountain fill is clipped to its object.
  InstallFakeClip();
  ObjectS o = MakeObject(PATH_CURVE0, 1, FILL_LINEAR);
  auto disp = MakeDisplay(kSquare, kClosedTypes);
  // No EXPOBJINFO comes before this call: EXPOBJL1 alone has to start the clip context and set the
  // region.
  EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr);
  EXPECT_EQ(gClip.Of("CLIPINIT").size(), 1u);
  EXPECT_EQ(gClip.Of("SETCLIPPINGREGION").size(), 1u);
  // Kept, but handed to nothing yet: the fields are all there is.
  EXPECT_EQ(gFrame.WEXPFILETYPE, 7);
  // kBound came with top 20 and bottom 40; afterwards the larger value, 40, is the top. The page
  // box above is passed on as it came.
  EXPECT_EQ(+gFrame.BOUNDBOX.top, +kBound.bottom);  // flipped on arrival
  EXPECT_EQ(+gFrame.BOUNDBOX.bottom, +kBound.top);
}

TEST_F(FrameExports, InitKeepsTheOutputNameCutToTheField) {
  const std::string longName = "C:\\" + std::string(100, 'N');
  // The name is 103 characters long. 79 of them are kept, and the terminator follows.
  EXPINIT(nullptr, 0, 7, longName.c_str(), 1, nullptr, kBound, kPage, kFullClip, FakeHostProc);
  // Nothing reads the kept name yet: the field is all there is.
  EXPECT_EQ(std::strlen(gFrame.CHFILENAME), 79u);
}

struct IniCase {
  const char* winIni;  // nullptr: no WIN.INI
  const char* want;
};

TEST_F(FrameExports, ConfigurationFileIsFoundThroughWinIni) {
  // These strings live outside the table because its rows hold bare pointers into them.
  const std::string longDir = "c:\\" + std::string(300, 'd');
  const std::string longIni = "[Ornagraf]\nDir=" + longDir + "\n";
  // "C:\" and 256 letters are 259 characters, which fills the field, so nothing of "\ORNAGRAF.INI"
  // fits behind them.
  const std::string longWant = std::string("C:\\") + std::string(256, 'D');
  // Section and key are found in either case, the directory is turned to upper case, and a
  // backslash already at its end is not doubled. An empty Dir counts like a missing one.
  const IniCase cases[] = {
      {nullptr, "ORNAGRAF.INI"},
      {"[Ornagraf]\nDir=c:\\ornagraf\n", "C:\\ORNAGRAF\\ORNAGRAF.INI"},
      {"[ornagraf]\ndir=C:\\ORNA\\\n", "C:\\ORNA\\ORNAGRAF.INI"},
      {"[Ornagraf]\nDir=\n", "ORNAGRAF.INI"},
      {"[Other]\nDir=c:\\x\n", "ORNAGRAF.INI"},
      {longIni.c_str(), longWant.c_str()},  // every step bounded to 259 characters
  };
  for (const auto& c : cases) {
    // Each row begins without the file of the row before.
    std::filesystem::remove(root_.path() + "/C/WINDOWS/WIN.INI");
    if (c.winIni) root_.WriteC("WINDOWS/WIN.INI", c.winIni);
    GETINIPATH();  // its one result is the field
    EXPECT_STREQ(gFrame.SZVREMOINITFILE, c.want) << (c.winIni ? c.winIni : "(none)");
  }
}

// ---- EXPWHO ------------------------------------------------------------------

TEST_F(FrameExports, WhoHandsTheHostTheWritersRecord) {
  gWriter.info.nVersion = 201;
  std::strcpy(gWriter.info.szExtention, "*.sco");
  std::unique_ptr<plat::Block> h(EXPWHO());
  ASSERT_TRUE(h);
  // The block is exactly one record long, so the host can take its size for the record's.
  ASSERT_EQ(h->size(), sizeof(FilterInfoS));
  EXPECT_EQ(+reinterpret_cast<FilterInfoS*>(h->data())->nVersion, 201);
  // A drawing format: the frame makes the file, and the filter can fill.
  EXPECT_EQ(Init(), EXPINIT_OK);
  EXPECT_TRUE(root_.ExistsC("OUT.SCO"));
  // FILL_NONE, not black: the host is expected to draw this fill by other means, since the filter
  // can fill.
  EXPECT_EQ(UnwritableFillSeen(), FILL_NONE);
}

TEST_F(FrameExports, FontFormatsAreNotOpenedByTheFrame) {
  for (const char* ext : {"*.qgl", "*.pfb"}) {
    gFrame.Reset();
    std::filesystem::remove(root_.path() + "/C/OUT.SCO");
    // The extension in the writer's record decides who makes the file. It has to be set before
    // Who(), because EXPINIT goes by what EXPWHO fetched.
    std::strcpy(gWriter.info.szExtention, ext);
    Who();
    EXPECT_EQ(Init(), EXPINIT_OK);
    EXPECT_FALSE(root_.ExistsC("OUT.SCO")) << ext;
    // 0 stands for no file here, whereas the drawing formats get a handle above 0.
    EXPECT_EQ(InitCall()->file, 0) << ext;  // the writer is handed no file
    EXPECT_EQ(EXPDONE(), 1);
  }
}

TEST_F(FrameExports, DrawTypeBitTwoMeansCannotFill) {
  // 4 is bit two alone and 1 is bit zero. Black appears with the first and not with the second, so
  // the other bit has no say. Who() has to run again after each change for the frame to notice it.
  gWriter.info.nDrawType = 4;
  Who();
  EXPECT_EQ(UnwritableFillSeen(), FILL_UNIFORM);
  gWriter.info.nDrawType = 1;
  Who();
  EXPECT_EQ(UnwritableFillSeen(), FILL_NONE);
}

TEST_F(FrameExports, WhoWithoutMemoryAnswersZero) {
  // Makes the very next allocation fail, which is the block for the record. The writer must not be
  // asked to fill in a block that does not exist.
  plat::FailNthAllocation(1);
  EXPECT_EQ(EXPWHO(), nullptr);
  EXPECT_TRUE(gWriter.Of(WriterCall::Who).empty());
}

// ---- EXPDONE -----------------------------------------------------------------

TEST_F(FrameExports, DoneClosesTheFileTheWriterLeftOpen) {
  Start();
  ASSERT_NE(InitCall(), nullptr);
  // The handle is noted while the file is open, to ask about it after EXPDONE; FileTell answers -1
  // for a handle that is closed.
  const plat::HFILE h = InitCall()->file;
  ASSERT_GT(h, 0);
  EXPECT_EQ(EXPDONE(), 1);
  EXPECT_EQ(plat::FileTell(h), -1);  // closed
  EXPECT_FALSE(LibraryLoaded(kFullClipLib));
  EXPECT_EQ(gWriter.Of(WriterCall::Done).size(), 1u);
  EXPECT_EQ(gHost.Count(REQ_MESSAGE), 0);
}

// ---- EXPOBJINFO ----------------------------------------------------------------

TEST_F(FrameExports, OutlineWidthZeroReachesTheWriterAsOne) {
  Start();
  // Both with and without an outline: the width is raised to 1 even where no outline is drawn.
  for (std::uint8_t outType : {0, 1}) {
    gWriter.Reset();
    ObjectS o = MakeObject(PATH_CURVE0, outType, FILL_UNIFORM);
    o.Out.tWidth = 0;
    EXPECT_EQ(EXPOBJINFO(FN_OBJBEGIN, 0, nullptr, &o, nullptr, nullptr, &o.Out, &o.Fill, 0, 0, nullptr,
                         nullptr, 0, nullptr),
              1);
    ASSERT_EQ(gWriter.Of(WriterCall::Info).size(), 1u);
    EXPECT_EQ(+gWriter.Of(WriterCall::Info)[0]->out.tWidth, 1);
    EXPECT_EQ(+o.Out.tWidth, 1);  // the host's record stays changed
  }
}

// writerSees is the fill type in the writer's copy during the call; the host's own record must be
// unchanged afterwards.
struct FillCase {
  std::uint8_t type;
  bool canFill;
  std::uint8_t outType;
  std::uint8_t writerSees;
};

// Types 0, 1, 2, 4 and 5 pass through as they are. The others are shown as no fill, or as black if
// the filter cannot fill and the object has no outline that would keep it visible.
TEST_F(FrameExports, InfoHidesFillsTheFilterCannotWrite) {
  Start();
  const FillCase cases[] = {
      {FILL_NONE, true, 1, 0},
      {FILL_UNIFORM, true, 1, 1},
      {FILL_LINEAR, true, 1, 2},
      {FILL_POSTSCRIPT, true, 1, 0},
      {FILL_RADIAL, true, 1, 4},
      {5, true, 1, 5},
      {6, true, 1, 0},
      {7, true, 1, 0},
      {8, true, 1, 0},
      {9, true, 1, 0},
      {FILL_VECTOR, true, 1, 0},
      {7, false, 1, 0},             // with an outline the object stays unfilled
      {7, false, 0, FILL_UNIFORM},  // without one it becomes black
      {FILL_VECTOR, false, 0, FILL_UNIFORM},
      {FILL_UNIFORM, false, 0, FILL_UNIFORM},
  };
  for (const auto& c : cases) {
    gWriter.Reset();
    // Who() must follow, since the frame takes the draw type from the writer's record at that
    // moment.
    gWriter.info.nDrawType = c.canFill ? 0 : DRAWTYPE_CANNOTFILL;
    Who();
    ObjectS o = MakeObject(PATH_CURVE0, c.outType, c.type);
    const FillS before = o.Fill;
    // The fill is hidden in both calls, so a writer cannot learn the real type from either of
    // them.
    for (std::int16_t fn : {FN_OBJBEGIN, FN_BRUSH}) {
      EXPOBJINFO(fn, 0, nullptr, &o, nullptr, nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0, nullptr);
    }
    for (const WriterCall* w : gWriter.Of(WriterCall::Info)) {
      EXPECT_EQ(+w->fill.cType, c.writerSees) << int(c.type) << " canFill " << c.canFill;
      if (c.writerSees == FILL_UNIFORM && c.type != FILL_UNIFORM) {
        const ColorSpecS& k = w->fill.fill.Uniform.csColor;
        EXPECT_EQ(+k.cAlgo, 1);
        // No cyan, magenta or yellow and 100 black: the black that stands in for the hidden fill.
        EXPECT_EQ(+k.cCyan + +k.cMagenta + +k.cYellow, 0);
        EXPECT_EQ(+k.cBlack, 100);
      }
    }
    // Compares all bytes of the record, not just the type, because the black colour is written
    // into the fill as well and has to be taken back with it.
    EXPECT_EQ(std::memcmp(&before, &o.Fill, sizeof(FillS)), 0) << int(c.type);  // restored
  }
}

// ---- EXPOBJL1 ----------------------------------------------------------------

TEST_F(FrameExports, UserStrokeGoesToLevelThreeUntouched) {
  Start();
  ObjectS o = MakeObject(PATH_CURVE0, 1, 7);
  // Fill 7 and an open path would both change the fill on the normal way. The user stroke has to
  // be noticed before either of them, so the record stays equal byte for byte and the writer is
  // not asked.
  o.Out.hUserFn[1] = 3;
  auto disp = MakeDisplay(kSquare, kOpenTypes);
  const ObjectS before = o;
  EXPECT_EQ(EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr), 0);
  EXPECT_TRUE(gWriter.Of(WriterCall::ObjL1).empty());
  EXPECT_EQ(std::memcmp(&before, &o, sizeof(ObjectS)), 0);
}

// An open curve has no inside, so the writer gets it without fill. Letters and text keep theirs
// although their types carry no closing bit. The points are the same in the four cases; just the
// types and the path type differ.
TEST_F(FrameExports, OpenPathsAreWrittenWithoutFill) {
  Start();
  struct Case {
    const std::vector<std::uint8_t>* types;
    std::uint8_t pathType;
    std::uint8_t writerSees;
  };
  const Case cases[] = {{&kOpenTypes, PATH_CURVE0, FILL_NONE},
                        {&kClosedTypes, PATH_CURVE0, FILL_UNIFORM},
                        {&kOpenTypes, PATH_LETTERS, FILL_UNIFORM},  // text keeps its fill
                        {&kOpenTypes, PATH_TEXT, FILL_UNIFORM}};
  for (const auto& c : cases) {
    gWriter.Reset();
    ObjectS o = MakeObject(c.pathType, 1, FILL_UNIFORM);
    auto disp = MakeDisplay(kSquare, *c.types);
    EXPECT_EQ(EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr), 1);
    ASSERT_EQ(gWriter.Of(WriterCall::ObjL1).size(), 1u);
    EXPECT_EQ(+gWriter.Of(WriterCall::ObjL1)[0]->fill.cType, c.writerSees) << int(c.pathType);
    EXPECT_EQ(+o.Fill.cType, FILL_UNIFORM);  // written: the host's record is as it was
  }
}

TEST_F(FrameExports, LevelOneRefusalKeepsTheChangesForTheHost) {
  Start();
  MATRIX twice = MIDENTITYMATRIX;
  // The matrix is in 16.16 fixed point: 0x10000 is 1.0, so 0x20000 doubles the width.
  twice.cf11 = 0x20000;
  ObjectS o = MakeObject(PATH_CURVE0, 1, 8);
  auto disp = MakeDisplay(kSquare, kClosedTypes);
  // The matrix is handed over here, not at level one. The frame keeps it and puts it into the
  // object when EXPOBJL1 runs.
  EXPOBJINFO(FN_OBJBEGIN, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             &twice);
  gWriter.l1Answer = [](const ObjectS&, const OutlineS&, const FillS&) -> std::int16_t { return 0; };
  EXPECT_EQ(EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr), 0);
  EXPECT_EQ(+gWriter.Of(WriterCall::ObjL1)[0]->obj.mMatrix.cf11, 0x20000);
  // After a refusal the host goes on with the same record at the lower levels, so the hidden fill
  // and the new matrix have to stay in it.
  EXPECT_EQ(+o.Fill.cType, FILL_NONE);
  EXPECT_EQ(+o.mMatrix.cf11, 0x20000);
  // Written: both go back.
  gWriter.l1Answer = nullptr;
  ObjectS p = MakeObject(PATH_CURVE0, 1, 8);
  // The matrix kept from the first object still applies, since no new FN_OBJBEGIN came between.
  EXPECT_EQ(EXPOBJL1(nullptr, 0, &p, AsDisp(disp), nullptr, &p.Out, &p.Fill, nullptr), 1);
  EXPECT_EQ(+gWriter.Of(WriterCall::ObjL1)[1]->obj.mMatrix.cf11, 0x20000);
  EXPECT_EQ(+p.Fill.cType, 8);
  EXPECT_EQ(+p.mMatrix.cf11, 0x10000);
}

TEST_F(FrameExports, BitmapFillsAreReportedOnceAtTheEnd) {
  Start();
  auto disp = MakeDisplay(kSquare, kClosedTypes);
  for (std::uint8_t t : {7, 9}) {
    ObjectS o = MakeObject(PATH_CURVE0, 1, t);
    EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr);
  }
  std::uint8_t row[4] = {};
  EXPECT_EQ(EXPBML3(0, 4, 1, 8, 0, 4, row), 0);  // the writer refuses bitmap rows
  EXPECT_EQ(gHost.Count(REQ_MESSAGE), 0);
  // Two bitmap fills and a refused row make three failures, but they are gathered in a note and
  // the host hears of them once, here.
  EXPECT_EQ(EXPDONE(), 1);
  ASSERT_EQ(gHost.Count(REQ_MESSAGE), 1);
  EXPECT_EQ(gHost.requests.back().second, HOSTMSG_BITMAPFAILED);
}

TEST_F(FrameExports, RefusedBitmapRowAloneIsReported) {
  std::uint8_t row[4] = {};
  for (const std::int16_t answer : {1, 0}) {
    gHost.Reset();
    // A new start each round, as EXPDONE ended the last one. The host's record was cleared above,
    // so its count covers this round alone.
    Start();
    gWriter.bmAnswer = answer;
    EXPBML3(0, 4, 1, 8, 0, 4, row);
    EXPECT_EQ(EXPDONE(), 1);
    EXPECT_EQ(gHost.Count(REQ_MESSAGE), answer ? 0 : 1) << answer;
  }
}

// ---- EXPCRVL3 ----------------------------------------------------------------

struct CrvCase {
  const char* name;
  // 31 is an open line, 32 a polygon; the second is the one that gets closed.
  std::int16_t type;
  std::vector<POINT> pts;
  std::int16_t answer;
  int sent;  // points reaching the writer, -1: none
};

class CurveL3 : public FrameExports, public ::testing::WithParamInterface<CrvCase> {};

// Equal points at the end are dropped: (0, 0), (10, 0), (10, 0) goes out as two points. What is
// left with a single point is refused with 0. A polygon whose ends differ gets its first point
// again at the end, so three points become four.
TEST_P(CurveL3, PointListsAreTrimmedAndClosed) {
  const CrvCase& c = GetParam();
  Start();
  // The parameter is const, while EXPCRVL3 takes a pointer it could write through, so it gets a
  // copy.
  std::vector<POINT> pts = c.pts;
  EXPECT_EQ(EXPCRVL3(c.type, 0, pts.data(), static_cast<std::int16_t>(pts.size())), c.answer);
  const auto sent = gWriter.Of(WriterCall::ObjL3);
  if (c.sent < 0) {
    EXPECT_TRUE(sent.empty());
  } else {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<int>(sent[0]->points.size()), c.sent);
    if (c.type == L3_POLYGON) {
      EXPECT_EQ(+sent[0]->points.back().x, +sent[0]->points.front().x);
      EXPECT_EQ(+sent[0]->points.back().y, +sent[0]->points.front().y);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, CurveL3,
    ::testing::Values(CrvCase{"two_equal_points", 31, {{5, 5}, {5, 5}}, 0, -1},
                      CrvCase{"one_point", 31, {{5, 5}}, 0, -1},
                      CrvCase{"last_two_equal", 31, {{0, 0}, {10, 0}, {10, 0}}, 1, 2},
                      CrvCase{"open_polygon_is_closed", 32, {{0, 0}, {10, 0}, {10, 10}}, 1, 4},
                      CrvCase{"closed_polygon_stays", 32, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 1, 4},
                      CrvCase{"open_polyline_stays_open", 31, {{0, 0}, {10, 0}, {10, 10}}, 1, 3}));

TEST_F(FrameExports, ClosingCopyWithoutMemoryGoesOnUnclosed) {
  Start();
  POINT pts[] = {{0, 0}, {10, 0}, {10, 10}};
  plat::FailNthAllocation(1);
  // Closing needs room for one more point, hence a copy. If that cannot be had, the three points
  // go out as they are and the answer is still 1: a polygon left open is preferred to a lost one.
  EXPECT_EQ(EXPCRVL3(32, 0, pts, 3), 1);
  ASSERT_EQ(gWriter.Of(WriterCall::ObjL3).size(), 1u);
  EXPECT_EQ(gWriter.Of(WriterCall::ObjL3)[0]->points.size(), 3u);
}

// ---- fountain fills clipped at level 3 ----------------------------------------

TEST_F(FrameExports, FountainFillIsClippedToTheObject) {
  Start(/*art=*/1);
  ObjectS o = MakeObject(PATH_CURVE0, 1, FILL_LINEAR);
  auto disp = MakeDisplay(kSquare, kClosedTypes);
  EXPOBJINFO(FN_OBJBEGIN, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  // Answer 0 at level one sends the host on to the lower levels, where clipping takes place.
  gWriter.l1Answer = [](const ObjectS&, const OutlineS&, const FillS&) -> std::int16_t { return 0; };
  ASSERT_EQ(EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr), 0);
  ASSERT_EQ(gClip.Of("CLIPINIT").size(), 1u);
  // Each later clip call and the CLIPEXIT have to use this same context.
  const LPCLIPCONTEXT fillContext = gClip.Of("CLIPINIT")[0]->ctx;  // started for this object
  const auto region = gClip.Of("SETCLIPPINGREGION");
  ASSERT_EQ(region.size(), 1u);
  EXPECT_EQ(region[0]->ctx, fillContext);
  EXPECT_EQ(region[0]->points.size(), 5u);
  EXPECT_EQ(region[0]->types, kClosedTypes);

  // The outline stage is not clipped.
  EXPOBJINFO(FN_OUTLINEBEGIN, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr,
             0, nullptr);
  POINT line[] = {{0, 0}, {100, 0}};
  EXPECT_EQ(EXPCRVL3(31, 0, line, 2), 1);
  EXPOBJINFO(FN_OUTLINEEND, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  // The region has been set since EXPOBJL1, yet it must not touch the outline: a stroke reaches
  // beyond the object's edge and would lose its outer half.
  EXPECT_TRUE(gClip.Of("CLIPGENPGON").empty());

  // From here to FN_FILLEND the curves are parts of the fill, and the clipping applies to them.
  EXPOBJINFO(FN_FILLBEGIN, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  POINT band[] = {{0, 0}, {50, 0}, {50, 100}};
  EXPECT_EQ(EXPCRVL3(32, 0, band, 3), 1);
  const auto pgon = gClip.Of("CLIPGENPGON");
  ASSERT_EQ(pgon.size(), 1u);
  EXPECT_EQ(pgon[0]->points.size(), 4u);  // closed first
  EXPECT_EQ(pgon[0]->types, (std::vector<std::uint8_t>{0x08, 0x44, 0x44, 0x4C}));
  EXPECT_EQ(pgon[0]->ctx, fillContext);
  // A clip result belongs to the library and has to be handed back, once for each CLIPGENPGON.
  EXPECT_EQ(gClip.Of("RELEASEPGONCLIP").size(), 1u);
  // The writer gets the clip result, one primitive per subpath.
  const auto l3 = gWriter.Of(WriterCall::ObjL3);
  // The first is the outline drawn above, the second the clipped band.
  ASSERT_EQ(l3.size(), 2u);
  EXPECT_EQ(l3[1]->points.size(), 4u);

  // A failed clip answers 0 and still releases; an empty result writes nothing.
  gClip.pgonAnswer = 0;
  EXPECT_EQ(EXPCRVL3(32, 0, band, 3), 0);
  EXPECT_EQ(gClip.Of("RELEASEPGONCLIP").size(), 2u);
  gClip.pgonAnswer = 1;
  gClip.fixedResult = true;
  // Two points enclose no area, so this counts as an empty result: the answer is 1, but the
  // writer's count stays at 2.
  gClip.resultPoints = {{1, 1}, {2, 2}};
  gClip.resultTypes = {0x08, 0x4C};
  EXPECT_EQ(EXPCRVL3(32, 0, band, 3), 1);
  EXPECT_EQ(gWriter.Of(WriterCall::ObjL3).size(), 2u);
  EXPECT_EQ(gClip.Of("RELEASEPGONCLIP").size(), 3u);

  EXPOBJINFO(FN_FILLEND, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  EXPOBJINFO(FN_OBJEND, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  // The context ends with the object, not with the fill stage, so it is closed exactly once.
  ASSERT_EQ(gClip.Of("CLIPEXIT").size(), 1u);
  EXPECT_EQ(gClip.Of("CLIPEXIT")[0]->ctx, fillContext);
  // The next object's fill is not clipped any more.
  POINT after[] = {{0, 0}, {5, 0}, {5, 5}, {0, 0}};
  EXPOBJINFO(FN_FILLBEGIN, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  EXPCRVL3(32, 0, after, 4);
  // Still the three from above: one clipped, one failed, one empty. The last curve went past the
  // library.
  EXPECT_EQ(gClip.Of("CLIPGENPGON").size(), 3u);
}

TEST_F(FrameExports, WithoutArtExportFountainFillsAreNotClipped) {
  Start(/*art=*/0);
  ObjectS o = MakeObject(PATH_CURVE0, 1, FILL_RADIAL);
  auto disp = MakeDisplay(kSquare, kClosedTypes);
  EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr);
  // Not even a context is started: without the art flag the clipping costs nothing.
  EXPECT_TRUE(gClip.calls.empty());
}

// The real clipping library cuts a band to the object.
TEST_F(FrameExports, RealClipLibraryCutsTheBandToTheObject) {
  if (!std::filesystem::exists(std::string(KERNOLA_BIN_DIR) + "/libclip.so"))
    GTEST_SKIP() << "libclip.so is not built";
  Who();
  ASSERT_EQ(Init("E:\\FILMOUT.DLL", kPage, kOut, /*art=*/1), EXPINIT_OK);
  ObjectS o = MakeObject(PATH_CURVE0, 1, FILL_LINEAR);
  auto disp = MakeDisplay(kSquare, kClosedTypes);
  gWriter.l1Answer = [](const ObjectS&, const OutlineS&, const FillS&) -> std::int16_t { return 0; };
  ASSERT_EQ(EXPOBJL1(nullptr, 0, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, nullptr), 0);
  EXPOBJINFO(FN_FILLBEGIN, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  // The band covers x 50 to 150 and y -50 to 50, the object 0 to 100 both ways. Their common part
  // is x 50 to 100 and y 0 to 50.
  POINT band[] = {{50, -50}, {150, -50}, {150, 50}, {50, 50}};
  EXPECT_EQ(EXPCRVL3(32, 0, band, 4), 1);
  const auto l3 = gWriter.Of(WriterCall::ObjL3);
  ASSERT_EQ(l3.size(), 1u);
  const auto& got = l3[0]->points;
  // A closed rectangle takes four corners and the first one again. The library may add points
  // along the edges, so this is a lower limit.
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(+got.front().x, +got.back().x);
  EXPECT_EQ(+got.front().y, +got.back().y);
  // Starts as the first point and grows with the others, so neither the starting corner nor the
  // direction of the result matters.
  RECT box{got[0].x, got[0].y, got[0].x, got[0].y};
  for (const POINT& p : got) {
    box.left = std::min(box.left, p.x);
    box.right = std::max(box.right, p.x);
    box.top = std::max(box.top, p.y);
    box.bottom = std::min(box.bottom, p.y);
  }
  EXPECT_EQ(+box.left, 50);
  EXPECT_EQ(+box.right, 100);
  EXPECT_EQ(+box.bottom, 0);
  EXPECT_EQ(+box.top, 50);
  // The object is ended in the usual order, fill stage first, so that its clip context is gone
  // before EXPDONE frees the library.
  EXPOBJINFO(FN_FILLEND, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  EXPOBJINFO(FN_OBJEND, 0, nullptr, &o, AsDisp(disp), nullptr, &o.Out, &o.Fill, 0, 0, nullptr, nullptr, 0,
             nullptr);
  EXPECT_EQ(EXPDONE(), 1);
}

}  // namespace
