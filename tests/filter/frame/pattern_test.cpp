// Vector pattern fills: the tiles laid out over the object, the host asked
// to replay the pattern for each, and the replayed objects mapped into the
// tile and cut to it before the writer sees them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "filter/frame/frame.h"
#include "platform/memory/block.h"
#include "tests/filter/frame/fake_writer.h"
#include "tests/filter/frame/frame_env.h"

namespace {

constexpr RECT kPage{0, 1000, 1000, 0};
constexpr RECT kBound{0, 0, 0, 0};

class Patterns : public FrameTest {
 protected:
  // "D:" is the recording fake; "E:" the real libclip.so.
  void Start(const char* dll = "D:\\FULL\\FILMOUT.DLL", bool fake = true) {
    std::unique_ptr<plat::Block> h(EXPWHO());
    ASSERT_EQ(EXPINIT(nullptr, 0, 3, "C:\\OUT.SCO", 0, nullptr, kBound, kPage, dll, FakeHostProc), 0);
    if (fake) InstallFakeClip();
  }
  // The filled object: a box, its node, and its vector fill.
  void Object(RECT box, FillVectorS v) {
    node_ = TreeNodeS{};
    node_.rPhysBbox = box;
    disp_ = MakeDisplay({{box.left, box.bottom},
                         {box.right, box.bottom},
                         {box.right, box.top},
                         {box.left, box.top},
                         {box.left, box.bottom}},
                        {0x00, 0x40, 0x40, 0x40, 0x48});
    obj_ = MakeObject(PATH_CURVE0, 0, FILL_VECTOR);
    obj_.Fill.fill.Vector = v;
  }
  std::int16_t Begin() {
    return EXPOBJINFO(FN_OBJBEGIN, 0, &node_, &obj_, AsDisp(disp_), nullptr, &obj_.Out, &obj_.Fill, 0, 0,
                      nullptr, nullptr, 0, nullptr);
  }
  // The tiles the host was asked to fill: the regions set on the tile
  // context (the first one started, before the layout) just before each
  // request 6 (with the identity clip, the tile).
  std::vector<POINT> TileCorners() const {
    std::vector<POINT> corners;
    const auto started = gClip.Of("CLIPINIT");
    if (started.empty()) return corners;
    const LPCLIPCONTEXT tile = started[0]->ctx;
    for (const ClipCall* c : gClip.Of("SETCLIPPINGREGION"))
      if (c->ctx == tile && !c->points.empty()) corners.push_back(c->points[0]);
    return corners;
  }
  TreeNodeS node_{};
  std::vector<std::uint8_t> disp_;
  ObjectS obj_{};
  TempRoot root_;
};

FillVectorS Tiles(int w, int h, int inter = 0, std::uint8_t flags = 0, int xOff = 0, int yOff = 0) {
  FillVectorS v{};
  v.spPatternNode = 77;
  v.nXTileWidth = std::int16_t(w);
  v.nYTileHeight = std::int16_t(h);
  v.nXTileOffset = std::int16_t(xOff);
  v.nYTileOffset = std::int16_t(yOff);
  v.nInterTileOffset = std::int16_t(inter);
  v.Flags = flags;
  return v;
}

std::vector<std::pair<int, int>> Pairs(const std::vector<POINT>& pts) {
  std::vector<std::pair<int, int>> r;
  for (POINT p : pts) r.emplace_back(p.x, p.y);
  return r;
}

TEST_F(Patterns, TileCornersOfTheBoxRowByRow) {
  Start();
  Object(RECT{0, 1000, 1000, 0}, Tiles(300, 300));
  gHost.playPattern = [](std::uint16_t node) { return std::int16_t(node == 77 ? 1 : 0); };
  EXPECT_EQ(Begin(), 1);
  std::vector<std::pair<int, int>> want;
  for (int y : {1000, 700, 400, 100})
    for (int x : {1, 301, 601, 901}) want.emplace_back(x, y);
  EXPECT_EQ(Pairs(TileCorners()), want);
  EXPECT_EQ(gHost.Count(REQ_PLAYPATTERN), 16);
  // The writer hears function 11 of the filled object after its tiles, with
  // the pattern fill taken away.
  ASSERT_FALSE(gWriter.Of(WriterCall::Info).empty());
  EXPECT_EQ(gWriter.Of(WriterCall::Info).back()->fill.cType, FILL_NONE);
  EXPECT_EQ(obj_.Fill.cType, FILL_VECTOR);  // the host's record as it was
}

TEST_F(Patterns, ColumnByColumn) {
  Start();
  Object(RECT{0, 1000, 1000, 0}, Tiles(300, 400, 0, 1));
  gHost.playPattern = [](std::uint16_t) { return std::int16_t(1); };
  Begin();
  std::vector<std::pair<int, int>> want;
  for (int x : {1, 301, 601, 901})
    for (int y : {1000, 600, 200}) want.emplace_back(x, y);
  EXPECT_EQ(Pairs(TileCorners()), want);
}

TEST_F(Patterns, ShiftedRowsKeepTheObjectsEdgeCovered) {
  // 150 % moves each new row by half a tile; a row that would start inside
  // the object starts a tile further left, so its left edge has a tile.
  Start();
  Object(RECT{0, 1000, 1000, 0}, Tiles(300, 300, 150));
  gHost.playPattern = [](std::uint16_t) { return std::int16_t(1); };
  Begin();
  const auto corners = Pairs(TileCorners());
  std::vector<int> row2;
  for (const auto& c : corners)
    if (c.second == 700) row2.push_back(c.first);
  EXPECT_EQ(row2, (std::vector<int>{-149, 151, 451, 751}));
  std::vector<int> row3;
  for (const auto& c : corners)
    if (c.second == 400) row3.push_back(c.first);
  EXPECT_EQ(row3, (std::vector<int>{1, 301, 601, 901}));
}

TEST_F(Patterns, HostAnswersEndTheLayout) {
  struct Case {
    std::int16_t answer;
    int requests;
  };
  for (const Case c : {Case{0, 1}, Case{-1, 1}, Case{2, 16}}) {
    SetUp();
    Start();
    Object(RECT{0, 1000, 1000, 0}, Tiles(300, 300));
    gHost.playPattern = [&c](std::uint16_t) { return c.answer; };
    Begin();
    EXPECT_EQ(gHost.Count(REQ_PLAYPATTERN), c.requests) << c.answer;
    // Every tile clip was released, and the tile context ended.
    EXPECT_EQ(gClip.Of("CLIPGENPGON").size(), gClip.Of("RELEASEPGONCLIP").size());
    EXPECT_FALSE(gClip.Of("CLIPEXIT").empty());
    TearDown();
  }
}

TEST_F(Patterns, TilesOfNoSizeAskNothing) {
  for (const FillVectorS v : {Tiles(0, 300), Tiles(300, 0), Tiles(-5, 300)}) {
    SetUp();
    Start();
    Object(RECT{0, 1000, 1000, 0}, v);
    gHost.playPattern = [](std::uint16_t) { return std::int16_t(1); };
    EXPECT_EQ(Begin(), 1);
    EXPECT_EQ(gHost.Count(REQ_PLAYPATTERN), 0);
    TearDown();
  }
}

TEST_F(Patterns, TilesOutsideTheObjectAreSkipped) {
  // The real clipping library on a triangle: the tiles above its slope hold
  // nothing of it and the host is not asked for them.
  Start("E:\\FILMOUT.DLL", false);
  node_ = TreeNodeS{};
  node_.rPhysBbox = RECT{0, 1000, 1000, 0};
  disp_ = MakeDisplay({{0, 0}, {1000, 0}, {0, 1000}, {0, 0}}, {0x00, 0x40, 0x40, 0x48});
  obj_ = MakeObject(PATH_CURVE0, 0, FILL_VECTOR);
  obj_.Fill.fill.Vector = Tiles(300, 300);
  gHost.playPattern = [](std::uint16_t) { return std::int16_t(1); };
  Begin();
  // Rows from the top: 1, 2, 3 and 4 tiles meet the triangle (x + y < 1000).
  EXPECT_EQ(gHost.Count(REQ_PLAYPATTERN), 10);
}

// The pattern drawing: a square of its own box (0, 100, 100, 0) and a
// triangle with an outline, replayed by the host into each tile.
struct Replay {
  TreeNodeS patternNode{};
  std::vector<std::uint8_t> square =
      MakeDisplay({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}, {0x00, 0x40, 0x40, 0x40, 0x48});
  ObjectS squareObj = MakeObject(PATH_CURVE0, 0, FILL_UNIFORM);
  ObjectS outlined = MakeObject(PATH_CURVE0, 1, FILL_UNIFORM);
  Replay() { patternNode.rPhysBbox = RECT{0, 100, 100, 0}; }
  std::int16_t Play() {
    EXPOBJINFO(FN_PATTERNTILE, 0, &patternNode, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
               nullptr, 0, nullptr);
    EXPOBJINFO(FN_OBJBEGIN, 0, nullptr, &squareObj, AsDisp(square), nullptr, &squareObj.Out, &squareObj.Fill,
               0, 0, nullptr, nullptr, 0, nullptr);
    EXPOBJL1(nullptr, 0, &squareObj, AsDisp(square), nullptr, &squareObj.Out, &squareObj.Fill, nullptr);
    // The outlined object goes back to level 3.
    EXPOBJINFO(FN_OBJBEGIN, 0, nullptr, &outlined, AsDisp(square), nullptr, &outlined.Out, &outlined.Fill, 0,
               0, nullptr, nullptr, 0, nullptr);
    level1 = EXPOBJL1(nullptr, 0, &outlined, AsDisp(square), nullptr, &outlined.Out, &outlined.Fill, nullptr);
    POINT tri[3] = {{0, 0}, {100, 0}, {0, 100}};
    EXPOBJINFO(FN_FILLBEGIN, 0, nullptr, &outlined, AsDisp(square), nullptr, &outlined.Out, &outlined.Fill, 0,
               0, nullptr, nullptr, 0, nullptr);
    EXPCRVL3(L3_POLYGON, 0, tri, 3);
    EXPOBJINFO(FN_FILLEND, 0, nullptr, &outlined, AsDisp(square), nullptr, &outlined.Out, &outlined.Fill, 0,
               0, nullptr, nullptr, 0, nullptr);
    return 1;
  }
  std::int16_t level1 = -1;
};

TEST_F(Patterns, ReplayedObjectsAreMappedIntoTheirTile) {
  Start();
  Object(RECT{0, 1000, 1000, 0}, Tiles(300, 300));
  Replay replay;
  int tiles = 0;
  gHost.playPattern = [&](std::uint16_t) {
    ++tiles;
    replay.Play();
    return std::int16_t(tiles < 2 ? 1 : 0);  // two tiles are enough
  };
  Begin();
  EXPECT_EQ(replay.level1, 0);  // an outline: the host draws it at level 3
  const auto l1 = gWriter.Of(WriterCall::ObjL1);
  ASSERT_EQ(l1.size(), 2u);  // the square, once per tile
  // The pattern's box lands on the tile, top-left on top-left: (0, 100) on
  // (1, 1000) and (100, 0) on (301, 700); then (301, 1000) for the second.
  EXPECT_EQ(Pairs(l1[0]->points),
            (std::vector<std::pair<int, int>>{{1, 700}, {301, 700}, {301, 1000}, {1, 1000}, {1, 700}}));
  EXPECT_EQ(l1[1]->points[0].x, 301);
  EXPECT_EQ(l1[1]->points[2].x, 601);
  EXPECT_EQ(l1[0]->fill.cType, FILL_UNIFORM);
  // The level-3 triangle of the outlined object, mapped and clipped.
  const auto l3 = gWriter.Of(WriterCall::ObjL3);
  ASSERT_EQ(l3.size(), 2u);
  EXPECT_EQ(Pairs(l3[0]->points).front(), (std::pair<int, int>{1, 700}));
  EXPECT_EQ(gClip.Of("CLIPGENPGONPLINE").size(), gClip.Of("RELEASEPLINECLIP").size());
  // After the replay, frame and tile context are done with the pattern.
  EXPECT_EQ(gHost.Count(REQ_PLAYPATTERN), 2);
}

TEST_F(Patterns, APatternInsideAPatternIsNotReplayedAgain) {
  Start();
  Object(RECT{0, 1000, 1000, 0}, Tiles(500, 500));
  int depth = 0, deepest = 0;
  gHost.playPattern = [&](std::uint16_t) {
    ++depth;
    deepest = std::max(deepest, depth);
    // The pattern holds an object filled with the same pattern.
    Begin();
    --depth;
    return std::int16_t(1);
  };
  EXPECT_EQ(Begin(), 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(gHost.Count(REQ_PLAYPATTERN), 4);
}

}  // namespace
