// svg2scodl's command line: options reach the file, and every failure is a
// message and a non-zero status.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Bin(const std::string& name) {
  const char* b = std::getenv("KERNOLA_BIN_DIR");
  return std::string(b ? b : KERNOLA_BIN_DIR) + "/" + name;
}

struct Outcome {
  bool signalled = false;
  int status = -1;
  std::string err;
};

// fileLimit > 0: the child may write files of at most that many bytes, so
// that a write in the middle of the output fails as on a full disk.
// memLimit > 0: the child's address space is limited to that many bytes
// (not under the sanitizers, which reserve far more than they use).
Outcome Exec(const std::vector<std::string>& args, const std::string& root, long fileLimit = 0,
             long memLimit = 0) {
  std::string errFile = root + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    FILE* e = std::freopen(errFile.c_str(), "w", stderr);
    (void)e;
    FILE* o = std::freopen("/dev/null", "w", stdout);
    (void)o;
    setenv("KERNOLA_ROOT", root.c_str(), 1);
    // A bound on a run, not a measure: the instrumented build of the
    // sanitizer run is many times slower on the hostile drawings.
#ifdef KERNOLA_SANITIZE
    alarm(600);
#else
    alarm(60);
#endif
    // Under the sanitizers a finding is a crash, not an ordinary failure.
    setenv("ASAN_OPTIONS", "abort_on_error=1", 0);
    if (fileLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing
      rlimit lim{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
#ifdef KERNOLA_SANITIZE
    (void)memLimit;  // the sanitizers reserve more address space than any limit here
#else
    if (memLimit > 0) {
      rlimit lim{static_cast<rlim_t>(memLimit), static_cast<rlim_t>(memLimit)};
      setrlimit(RLIMIT_AS, &lim);
    }
#endif
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  Outcome r;
  r.signalled = WIFSIGNALED(st);
  if (!r.signalled) r.status = WEXITSTATUS(st);
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char t[] = "/tmp/host_cli_XXXXXX";
    dir_ = mkdtemp(t);
    root_ = dir_ + "/root";
    std::ofstream(dir_ + "/ok.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">
               <rect x="10" y="10" width="30" height="20" fill="red" stroke="blue" stroke-width="2"/>
               <path d="M50 10 L90 40" stroke="green" stroke-width="4" stroke-dasharray="5 3"/>
             </svg>)";
    std::ofstream(dir_ + "/bad.svg") << "<svg><rect></svg>";
    std::ofstream big(dir_ + "/big.svg");
    big << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)";
    for (int i = 0; i < 300; ++i) big << "<circle cx='" << i % 100 << "' cy='50' r='3' fill='navy'/>";
    big << "</svg>";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    fs::remove(root_ + ".err", ec);
  }
  Outcome Svg2scodl(std::vector<std::string> args, long fileLimit = 0) {
    args.insert(args.begin(), Bin("svg2scodl"));
    return Exec(args, root_, fileLimit);
  }
  Outcome Svg2scodlLimited(std::vector<std::string> args, long memLimit) {
    args.insert(args.begin(), Bin("svg2scodl"));
    return Exec(args, root_, 0, memLimit);
  }
  std::string dir_, root_;
};

TEST_F(Cli, OptionsReachTheFile) {
  // The colour table's entry 0 is the background; 0x80 0x00 ends the image.
  struct Case {
    std::vector<std::string> opts;
    unsigned char background;
    bool endOfImage;
  } cases[] = {
      {{}, 0, true},
      {{"--white"}, 255, true},
      {{"--no-end-of-image"}, 0, false},
      {{"--white", "--no-end-of-image"}, 255, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.opts;
    args.insert(args.end(), {"-q", dir_ + "/ok.svg", "-o", dir_ + "/Out File.scd"});
    Outcome o = Svg2scodl(args);
    ASSERT_FALSE(o.signalled);
    ASSERT_EQ(o.status, 0) << o.err;
    // The file keeps the name it was given.
    auto b = Bytes(dir_ + "/Out File.scd");
    ASSERT_GT(b.size(), 770u);
    EXPECT_EQ(b[0], 0xF8);
    EXPECT_EQ(b[2], c.background) << "red of entry 0";
    EXPECT_EQ(b[2 + 256], c.background) << "green of entry 0";
    const bool ends = b[b.size() - 2] == 0x80 && b[b.size() - 1] == 0;
    EXPECT_EQ(ends, c.endOfImage);
  }
}

TEST_F(Cli, FailuresAreMessagesAndStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;  // part of the message
    long fileLimit = 0;
  } cases[] = {
      {"no arguments", {}, 2, "usage"},
      {"help", {"--help"}, 0, ""},
      {"version", {"--version"}, 0, ""},
      {"unknown option", {"--frobnicate", "a.svg", "-o", "b.scd"}, 2, "unknown option"},
      {"no output", {"in.svg"}, 2, "no output"},
      {"two inputs", {"a.svg", "b.svg", "-o", "c.scd"}, 2, "more than one"},
      {"missing input", {"/nonexistent/in.svg", "-o", "/tmp/x.scd"}, 1, "cannot read"},
      {"malformed svg", {"BAD", "-o", "OUT"}, 1, "malformed XML"},
      {"not svg", {"NOTSVG", "-o", "OUT"}, 1, "not an SVG"},
      {"unwritable output", {"OK", "-o", "/nonexistent-dir/out.scd"}, 1, "cannot"},
      {"output is a directory", {"OK", "-o", "DIR"}, 1, "directory"},
      // Without a screen the options dialog is answered by the headless
      // policy, which cancels (the answer that loses nothing).
      {"options dialog cancelled", {"--dialog", "OK", "-o", "OUT"}, 1, "dialog was cancelled"},
      {"write fails in the middle", {"BIG", "-o", "KEPT"}, 1, "is incomplete", 2000},
      {"write fails in the middle, no end record",
       {"--no-end-of-image", "BIG", "-o", "KEPT"},
       1,
       "is incomplete",
       2000},
  };
  std::ofstream(dir_ + "/notsvg.xml") << "<html><body/></html>";
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      if (a == "BAD")
        args.push_back(dir_ + "/bad.svg");
      else if (a == "OK")
        args.push_back(dir_ + "/ok.svg");
      else if (a == "NOTSVG")
        args.push_back(dir_ + "/notsvg.xml");
      else if (a == "OUT")
        args.push_back(dir_ + "/out.scd");
      else if (a == "DIR")
        args.push_back(dir_);
      else if (a == "BIG")
        args.push_back(dir_ + "/big.svg");
      else if (a == "KEPT")
        args.push_back(dir_ + "/kept.scd");
      else
        args.push_back(a);
    }
    Outcome o = Svg2scodl(args, c.fileLimit);
    ASSERT_FALSE(o.signalled) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.name << ": " << o.err;
    if (c.status == 1) {
      EXPECT_FALSE(fs::exists(dir_ + "/out.scd")) << c.name << " left a file";
    }
  }
}

// The program finds the filter, and the filter its clipping library, in its
// own directory; each missing piece is named.
TEST_F(Cli, MissingLibrariesAreNamed) {
  struct Case {
    std::vector<const char*> copies;
    const char* says;
  } cases[] = {
      {{"svg2scodl"}, "libfilmout.so"},
      {{"svg2scodl", "libfilmout.so"}, "libclip.so"},
  };
  for (const Case& c : cases) {
    const std::string bin = dir_ + "/bin";
    fs::remove_all(bin);
    fs::create_directory(bin);
    for (const char* f : c.copies) fs::copy_file(Bin(f), bin + "/" + f);
    Outcome o = Exec({bin + "/svg2scodl", "-q", dir_ + "/ok.svg", "-o", dir_ + "/out.scd"}, root_);
    ASSERT_FALSE(o.signalled);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_ + "/out.scd"));
  }
}

// A good output is replaced only by a complete new one: a write that fails
// halfway (as on a full disk) leaves the old file as it was.
TEST_F(Cli, FailedExportKeepsTheOldOutput) {
  const std::string out = dir_ + "/kept.scd";
  Outcome first = Svg2scodl({"-q", dir_ + "/ok.svg", "-o", out});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto before = Bytes(out);
  ASSERT_GT(before.size(), 770u);
  for (const char* opt : {"--white", "--no-end-of-image"}) {
    Outcome o = Svg2scodl({"-q", opt, dir_ + "/big.svg", "-o", out}, 2000);
    ASSERT_FALSE(o.signalled);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("is incomplete"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("old file is kept"), std::string::npos) << o.err;
    EXPECT_EQ(Bytes(out), before) << opt;
  }
}

// With the environment root on another file system the output is copied:
// into a file beside it that is renamed over it when complete.
TEST_F(Cli, OutputOnAnotherFileSystem) {
  struct stat a, b;
  if (stat("/dev/shm", &a) != 0 || stat(dir_.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char t[] = "/dev/shm/host_cli_root_XXXXXX";
  const std::string shmRoot = mkdtemp(t);
  const std::string out = dir_ + "/other.scd";
  std::ofstream(out) << "old";
  Outcome o = Exec({Bin("svg2scodl"), "-q", dir_ + "/ok.svg", "-o", out}, shmRoot);
  EXPECT_EQ(o.status, 0) << o.err;
  const auto bytes = Bytes(out);
  ASSERT_GT(bytes.size(), 770u);
  EXPECT_EQ(bytes[0], 0xF8);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind(".svg2scodl-", 0), std::string::npos) << e.path();
  std::error_code ec;
  fs::remove_all(shmRoot, ec);
  fs::remove(shmRoot + ".err", ec);
}

// Work files of killed runs are removed at the next start, when no other
// copy runs; nothing else in the root is touched.
TEST_F(Cli, LeftoverWorkFilesAreRemoved) {
  ASSERT_EQ(Svg2scodl({"-q", dir_ + "/ok.svg", "-o", dir_ + "/a.scd"}).status, 0);
  const std::string c = root_ + "/C";
  const char* ours[] = {"T0000001.SCD", "TABCDEF0.SCD"};
  const char* others[] = {"T000001.SCD", "T0000001.TXT", "X0000001.SCD", "T000000G.SCD", "t0000001.scd"};
  auto plant = [&] {
    for (const char* n : ours) std::ofstream(c + "/" + n) << "left over";
    for (const char* n : others) std::ofstream(c + "/" + n) << "not ours";
  };
  // Another copy running: everything stays.
  plant();
  {
    int fd = open(c.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    ASSERT_EQ(Svg2scodl({"-q", dir_ + "/ok.svg", "-o", dir_ + "/b.scd"}).status, 0);
    close(fd);
    for (const char* n : ours)
      EXPECT_TRUE(fs::exists(c + "/" + n)) << n << " removed while another copy runs";
  }
  // Alone: our leftovers go, the rest stays.
  Outcome o = Svg2scodl({"-q", dir_ + "/ok.svg", "-o", dir_ + "/c.scd"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* n : ours) EXPECT_FALSE(fs::exists(c + "/" + n)) << n;
  for (const char* n : others) EXPECT_TRUE(fs::exists(c + "/" + n)) << n;
  EXPECT_GT(Bytes(dir_ + "/c.scd").size(), 770u);
}

// Drawings made to hang, abort or exhaust the program: each is exported
// with a warning for what is left out, in bounded memory (the 60 s alarm
// of Exec stands guard against a hang; these took minutes or ran out of
// memory before), and the rest of the drawing reaches the file.
TEST_F(Cli, HostileDrawingsAreBounded) {
  const std::string fixtures = std::string(KERNOLA_SOURCE_DIR) + "/tests/fixtures/svg/";
  {
    // Many copies of one subpath in one filled path, beyond the fixture.
    std::ofstream big(dir_ + "/overlap.svg");
    big << R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><path d=")";
    for (int i = 0; i < 100000; ++i) big << "M10 10 L90 10 L50 90 Z ";
    big << R"(" fill="red"/><path d=")";
    for (int i = 0; i < 50000; ++i) big << "M90 50 A40 40 0 1 1 10 50 A40 40 0 1 1 90 50 Z ";
    big << R"(" fill="navy"/></svg>)";
  }
  struct Case {
    std::string file;
    const char* warning;  // empty: none expected
  } cases[] = {
      {fixtures + "skewx90-arc.svg", "degenerate transform"},
      {fixtures + "huge-numbers.svg", "numbers too large to draw"},
      {fixtures + "overlapping-subpaths.svg", ""},
      {fixtures + "use-fanout.svg", "too many elements"},
      {dir_ + "/overlap.svg", ""},
  };
  for (const Case& c : cases) {
    const std::string out = dir_ + "/hostile.scd";
    fs::remove(out);
    Outcome o = Svg2scodlLimited({"--white", c.file, "-o", out}, 400L << 20);
    ASSERT_FALSE(o.signalled) << c.file << "\n" << o.err;
    EXPECT_EQ(o.status, 0) << c.file << "\n" << o.err;
    if (*c.warning) {
      EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.file << ": " << o.err;
    }
    EXPECT_GT(Bytes(out).size(), 770u) << c.file;
    for (const auto& e : fs::directory_iterator(root_ + "/C"))
      EXPECT_NE(e.path().extension(), ".SCD") << "work file left: " << e.path();
  }
}

}  // namespace
