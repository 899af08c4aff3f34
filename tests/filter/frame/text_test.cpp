// Text objects: path type 5 written from the host's outline (request 11),
// path type 3 letters made the fountain clipping region in turn (request 23).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "filter/frame/frame.h"
#include "abi/host_records.h"
#include "platform/memory/block.h"
#include "tests/filter/case_name.h"
#include "tests/filter/frame/fake_writer.h"
#include "tests/filter/frame/frame_env.h"

namespace {

const std::vector<POINT> kGlyph = {{0, 0},   {60, 0},  {60, 90}, {0, 90}, {0, 0},
                                   {20, 20}, {40, 20}, {40, 70}, {20, 20}};
const std::vector<std::uint8_t> kGlyphTypes = {0x08, 0x44, 0x44, 0x44, 0x4C, 0x08, 0x44, 0x44, 0x4C};

class TextObjects : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    Start(/*art=*/0);
    gHost.outline = kGlyph;
    gHost.outlineTypes = kGlyphTypes;
    // The writer cannot take text at level 1; the host then renders it.
    gWriter.l1Answer = [](const ObjectS& o, const OutlineS&, const FillS&) -> std::int16_t {
      return o.cPathType == PATH_TEXT ? 0 : 1;
    };
    disp_ = MakeDisplay({{0, 0}, {1, 1}}, {0x02, 0x44});
  }
  // EXPWHO and EXPINIT as the host calls them, then the recording clip fake.
  void Start(std::int16_t art) {
    std::unique_ptr<plat::Block> h(EXPWHO());
    ASSERT_EQ(EXPINIT(nullptr, 0, 0, "C:\\OUT.SCO", art, nullptr, RECT{}, RECT{0, 100, 100, 0},
                      "D:\\FULL\\FILMOUT.DLL", FakeHostProc),
              0);
    InstallFakeClip();
  }
  // The export ended and a new one started: with Art export (fountain fills
  // clipped) or for a writer that announces it cannot fill.
  void StartAgain(std::int16_t art, std::int16_t drawType = 0) {
    EXPDONE();
    gWriter.info.nDrawType = drawType;
    Start(art);
    gWriter.calls.clear();
    gClip.calls.clear();
  }
  std::int16_t Info(std::int16_t fn) {
    return EXPOBJINFO(fn, 0, nullptr, &obj_, AsDisp(disp_), nullptr, &obj_.Out, &obj_.Fill, 0, 0, nullptr,
                      nullptr, 0, nullptr);
  }
  // The host's own level-3 primitive of the current stage.
  std::int16_t HostPrimitive(std::int16_t type) {
    POINT p[] = {{0, 0}, {9, 0}, {9, 9}, {0, 0}};
    return EXPCRVL3(type, 0, p, 4);
  }
  // One text object as the host walks it: info, level 1, then level 3 with
  // the outline stage first, as the host does.
  void Walk(std::uint8_t outType, std::uint8_t fillType) {
    obj_ = MakeObject(PATH_TEXT, outType, fillType);
    Info(FN_OBJBEGIN);
    ASSERT_EQ(EXPOBJL1(nullptr, 0, &obj_, AsDisp(disp_), nullptr, &obj_.Out, &obj_.Fill, nullptr), 0);
    // A host renders the stages the object has.
    if (outType & OUT_TYPEMASK) {
      Info(FN_OUTLINEBEGIN);
      outlineL3_ = HostPrimitive(L3_POLYLINE);
      Info(FN_OUTLINEEND);
    }
    if (fillType != FILL_NONE) {
      Info(FN_FILLBEGIN);
      fillL3_ = HostPrimitive(L3_POLYGON);
      Info(FN_FILLEND);
    }
    Info(FN_OBJEND);
  }
  // The curve objects the frame built from the host's outline.
  std::vector<const WriterCall*> Built() const {
    std::vector<const WriterCall*> r;
    for (const WriterCall* c : gWriter.Of(WriterCall::ObjL1))
      if (c->obj.cPathType == PATH_CURVE2) r.push_back(c);
    return r;
  }
  int HostL3Written() const { return static_cast<int>(gWriter.Of(WriterCall::ObjL3).size()); }

  TempRoot root_;
  ObjectS obj_{};
  std::vector<std::uint8_t> disp_;
  std::int16_t outlineL3_ = -1, fillL3_ = -1;
};

TEST_F(TextObjects, BuiltObjectCarriesTheHostOutline) {
  Walk(/*outType=*/1, FILL_UNIFORM);
  const auto built = Built();
  ASSERT_EQ(built.size(), 1u);  // fill and outline together, in the fill stage
  const WriterCall& w = *built[0];
  EXPECT_EQ(+w.obj.tXPos, 0);
  EXPECT_EQ(std::memcmp(&w.obj.mMatrix, &MIDENTITYMATRIX, sizeof(MATRIX)), 0);
  EXPECT_EQ(+w.obj.spPath, 104);
  EXPECT_EQ(+w.obj.spOut, 35);
  EXPECT_EQ(+w.obj.spFill, 73);
  EXPECT_EQ(+w.out.cType, 1);
  EXPECT_EQ(+w.fill.cType, FILL_UNIFORM);
  EXPECT_EQ(w.dispSpPoints, kGlyph.size() + 7);
  ASSERT_EQ(w.points.size(), kGlyph.size());
  for (std::size_t i = 0; i < kGlyph.size(); ++i) {
    EXPECT_EQ(+w.points[i].x, +kGlyph[i].x);
    EXPECT_EQ(+w.points[i].y, +kGlyph[i].y);
  }
  EXPECT_EQ(w.types, kGlyphTypes);
  // The path record right after the object holds the same points and types.
  ASSERT_EQ(w.pathBytes.size(), PathBytes(kGlyph.size()));
  EXPECT_EQ(w.pathBytes[0], kGlyph.size());
  EXPECT_EQ(std::memcmp(w.pathBytes.data() + 4, kGlyph.data(), 4 * kGlyph.size()), 0);
  EXPECT_EQ(std::memcmp(w.pathBytes.data() + 4 + 4 * kGlyph.size(), kGlyphTypes.data(), kGlyph.size()), 0);
  // An info call for the built object comes first.
  const auto& calls = gWriter.calls;
  const auto it =
      std::find_if(calls.begin(), calls.end(), [&](const WriterCall& c) { return &c == built[0]; });
  ASSERT_NE(it, calls.begin());
  EXPECT_EQ(std::prev(it)->kind, WriterCall::Info);
  EXPECT_EQ(std::prev(it)->function, FN_OBJBEGIN);
  // The host's own level-3 output is dropped in both stages.
  EXPECT_EQ(outlineL3_, 1);
  EXPECT_EQ(fillL3_, 1);
  EXPECT_EQ(HostL3Written(), 0);
  EXPECT_EQ(gHost.Count(REQ_TEXTOUTLINE), 1);
  EXPECT_EQ(+obj_.Out.cType, 1);  // put back
}

struct StageCase {
  const char* name;
  std::uint8_t outType;
  std::uint8_t fillType;
  bool writerTakesBoth;  // the writer takes fill and outline in one object
  // Built objects in order: {outline type, fill type} as the writer saw them.
  std::vector<std::pair<int, int>> built;
  int hostL3;  // host primitives that reached the writer
};

class TextStages : public TextObjects, public ::testing::WithParamInterface<StageCase> {};

TEST_P(TextStages, OutlineAndFillAreDrawnOnce) {
  const StageCase& c = GetParam();
  const bool both = c.writerTakesBoth;
  gWriter.l1Answer = [both](const ObjectS& o, const OutlineS& out, const FillS& fill) -> std::int16_t {
    if (o.cPathType == PATH_TEXT) return 0;
    return (!both && out.cType && fill.cType) ? 0 : 1;
  };
  Walk(c.outType, c.fillType);
  const auto built = Built();
  std::vector<std::pair<int, int>> got;
  for (const WriterCall* w : built) {
    // Refused attempts reached the writer too; keep what it took.
    if (!both && w->out.cType && w->fill.cType) continue;
    got.emplace_back(w->out.cType, w->fill.cType);
  }
  EXPECT_EQ(got, c.built);
  EXPECT_EQ(HostL3Written(), c.hostL3);
  EXPECT_EQ(+obj_.Out.cType, c.outType);
  EXPECT_EQ(+obj_.Fill.cType, c.fillType);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, TextStages,
    ::testing::Values(StageCase{"fill_and_outline_together", 1, FILL_UNIFORM, true, {{1, 1}}, 0},
                      // bit 6: the outline on its own in the outline stage, bit 6 cleared
                      StageCase{"separate_outline", 0x41, FILL_UNIFORM, true, {{1, 0}, {0, 1}}, 0},
                      StageCase{"outline_only", 1, FILL_NONE, true, {{1, 0}}, 0},
                      // The writer cannot take both: fill alone, and the outline right after,
                      // since the host's outline stage has passed.
                      StageCase{"writer_takes_one_at_a_time", 1, FILL_UNIFORM, false, {{0, 1}, {1, 0}}, 0}),
    filtertest::CaseName());

TEST_F(TextObjects, WithoutAnOutlineFromTheHostTheHostRenders) {
  gHost.outline.clear();
  gHost.outlineTypes.clear();
  Walk(/*outType=*/0x41, FILL_UNIFORM);
  EXPECT_TRUE(Built().empty());
  EXPECT_EQ(HostL3Written(), 2);  // both stages kept the host's primitives
}

TEST_F(TextObjects, HostAnsweringTooManyPointsIsHeldToTheBuffer) {
  gHost.outlineAnswer = 1000;
  Walk(/*outType=*/1, FILL_UNIFORM);
  const auto built = Built();
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0]->points.size(), 300u);
}

TEST_F(TextObjects, FilterThatCannotFillDropsTheTextFill) {
  StartAgain(/*art=*/0, DRAWTYPE_CANNOTFILL);
  Walk(/*outType=*/1, FILL_UNIFORM);
  // The outline stage draws the outline (a filter that cannot fill always
  // draws it on its own); the fill stage drops the host's fill.
  const auto built = Built();
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(+built[0]->fill.cType, FILL_NONE);
  EXPECT_EQ(fillL3_, 1);
  EXPECT_EQ(HostL3Written(), 0);
}

TEST_F(TextObjects, TextOutlineBecomesTheFountainRegion) {
  StartAgain(/*art=*/1);
  Walk(/*outType=*/1, FILL_LINEAR);
  // Path type 5 does not set the region from the display list, but from the
  // host's outline once it has it, on the context started for the object.
  ASSERT_EQ(gClip.Of("CLIPINIT").size(), 1u);
  const auto region = gClip.Of("SETCLIPPINGREGION");
  ASSERT_GE(region.size(), 1u);
  EXPECT_EQ(region[0]->points.size(), kGlyph.size());
  EXPECT_EQ(region[0]->ctx, gClip.Of("CLIPINIT")[0]->ctx);
}

// ---- path type 3: letters ----------------------------------------------------

struct LetterCase {
  const char* name;
  std::vector<std::int16_t> answers;  // request 23, one per fill stage
  // Per fill stage: first point index and count of the region, or -1 for a refusal.
  std::vector<std::pair<int, int>> regions;
};

class Letters : public TextObjects, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(Letters, EachFillStageClipsToItsLetter) {
  const LetterCase& c = GetParam();
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
  for (int letter = 0; letter < 3; ++letter)
    for (int i = 0; i < 4; ++i) {
      pts.push_back({static_cast<std::int16_t>(100 * letter + i), static_cast<std::int16_t>(i)});
      types.push_back(i == 0 ? static_cast<std::uint8_t>(NT_fLetter | NT_fClosed) : 0x44);
    }
  disp_ = MakeDisplay(pts, types);
  StartAgain(/*art=*/1);
  obj_ = MakeObject(PATH_LETTERS, 0, FILL_LINEAR);
  gHost.letters = c.answers;
  Info(FN_OBJBEGIN);
  EXPOBJL1(nullptr, 0, &obj_, AsDisp(disp_), nullptr, &obj_.Out, &obj_.Fill, nullptr);
  gClip.calls.clear();
  for (std::size_t s = 0; s < c.regions.size(); ++s) {
    gWriter.calls.clear();
    const std::size_t before = gClip.Of("SETCLIPPINGREGION").size();
    const std::int16_t r = Info(FN_FILLBEGIN);
    const auto region = gClip.Of("SETCLIPPINGREGION");
    if (c.regions[s].first < 0) {
      EXPECT_EQ(r, 0) << s;
      EXPECT_TRUE(gWriter.Of(WriterCall::Info).empty());  // refused before the writer
      EXPECT_EQ(region.size(), before);
    } else {
      EXPECT_EQ(r, 1) << s;
      ASSERT_EQ(region.size(), before + 1) << s;
      const ClipCall& call = *region.back();
      ASSERT_EQ(static_cast<int>(call.points.size()), c.regions[s].second) << s;
      EXPECT_EQ(+call.points[0].x, pts[c.regions[s].first].x) << s;
    }
    Info(FN_FILLEND);
  }
  Info(FN_OBJEND);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, Letters,
    ::testing::Values(LetterCase{"host_names_each_letter", {0, 1, 2}, {{0, 4}, {4, 4}, {8, 4}}},
                      LetterCase{"host_does_not_say_counted_in_turn", {-1, -1, -1}, {{0, 4}, {4, 4}, {8, 4}}},
                      LetterCase{"out_of_range_is_refused", {3}, {{-1, 0}}},
                      LetterCase{"last_letter_runs_to_the_end", {2}, {{8, 4}}}),
    filtertest::CaseName());

TEST_F(TextObjects, LetterCountStartsAgainWithEachObject) {
  std::vector<POINT> pts = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}, {6, 6}};
  std::vector<std::uint8_t> types = {0x0A, 0x44, 0x44, 0x0A, 0x44, 0x44};
  disp_ = MakeDisplay(pts, types);
  StartAgain(/*art=*/1);
  for (int object = 0; object < 2; ++object) {
    obj_ = MakeObject(PATH_LETTERS, 0, FILL_LINEAR);
    Info(FN_OBJBEGIN);
    EXPOBJL1(nullptr, 0, &obj_, AsDisp(disp_), nullptr, &obj_.Out, &obj_.Fill, nullptr);
    gClip.calls.clear();
    for (int letter = 0; letter < 2; ++letter) {
      EXPECT_EQ(Info(FN_FILLBEGIN), 1) << object;
      Info(FN_FILLEND);
    }
    const auto region = gClip.Of("SETCLIPPINGREGION");
    ASSERT_EQ(region.size(), 2u);
    EXPECT_EQ(+region[0]->points[0].x, 0) << object;  // letter 0 again
    EXPECT_EQ(+region[1]->points[0].x, 5) << object;
    Info(FN_OBJEND);
  }
}

TEST_F(TextObjects, LettersWithAPlainFillNeedNoRegion) {
  disp_ = MakeDisplay({{0, 0}, {1, 0}, {1, 1}}, {0x0A, 0x44, 0x44});
  gClip.regionAnswer = 0;  // a context that was never started refuses
  obj_ = MakeObject(PATH_LETTERS, 0, FILL_UNIFORM);
  Info(FN_OBJBEGIN);
  EXPOBJL1(nullptr, 0, &obj_, AsDisp(disp_), nullptr, &obj_.Out, &obj_.Fill, nullptr);
  EXPECT_EQ(Info(FN_FILLBEGIN), 1);
  EXPECT_EQ(HostPrimitive(L3_POLYGON), 1);
  EXPECT_EQ(HostL3Written(), 1);
  Info(FN_FILLEND);
  Info(FN_OBJEND);
}

}  // namespace
