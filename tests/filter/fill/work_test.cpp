// The fill library's work blocks: zero-filled whenever taken, also when the
// block is one given back before, whatever its last user wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "filter/fill/crossings.h"
#include "filter/fill/fill.h"
#include "filter/fill/work.h"
#include "tests/support/case_name.h"

namespace {

bool AllZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

struct WorkCase {
  const char* name;
  std::size_t size;
  // What the user writes and says it wrote: offset, bytes; a mark of
  // bytes 0 says nothing.
  std::size_t wroteAt, wroteBytes;
  std::size_t markAt, markBytes;
};

const WorkCase kCases[] = {
    {"output marked as written", CLP_OUTBLOCK, 0, 4000, 0, 4000},
    {"nothing marked: cleared whole", CLP_OUTBLOCK, 100, 9000, 0, 0},
    {"band lists marked", CLP_BANDBLOCK, CLP_BANDCURRENT, 2000, CLP_BANDCURRENT, 2000},
    {"ring enclosed list marked", CLP_RINGBLOCK, CLP_RINGENCLOSED, 256, CLP_RINGENCLOSED, 256},
    {"mark beyond the block", CLP_OUTBLOCK, CLP_OUTBLOCK - 10, 10, CLP_OUTBLOCK - 10, 1000},
};

class WorkBlocks : public ::testing::TestWithParam<WorkCase> {};

TEST_P(WorkBlocks, ZeroFilledWhenTakenAgain) {
  const WorkCase& c = GetParam();
  const std::uint8_t* first = nullptr;
  {
    ClpWorkBlock b(c.size);
    ASSERT_TRUE(b);
    ASSERT_TRUE(AllZero(b.data(), c.size));
    first = b.data();
    std::memset(b.data() + c.wroteAt, 0xA5, std::min(c.wroteBytes, c.size - c.wroteAt));
    if (c.markBytes) b.Wrote(c.markAt, c.markBytes);
  }
  ClpWorkBlock again(c.size);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.data(), first) << "the block given back is taken again";
  EXPECT_TRUE(AllZero(again.data(), c.size)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fill, WorkBlocks, ::testing::ValuesIn(kCases),
                         testsupport::CaseNamed([](const WorkCase& c) { return std::string(c.name); }));

// Output marks, and more ranges than are kept: still zero when taken again.
TEST(WorkBlocks, OutputAndManyRanges) {
  {
    ClpWorkBlock b(CLP_OUTBLOCK);
    std::memset(b.data(), 1, 4 * 300);
    std::memset(b.data() + CLP_OUTNODETYPES, 1, 300);
    b.WroteOutput(300);
  }
  {
    ClpWorkBlock b(CLP_OUTBLOCK);
    EXPECT_TRUE(AllZero(b.data(), CLP_OUTBLOCK));
    for (int i = 0; i < 10; ++i) {
      b.data()[1000 * i] = 7;
      b.Wrote(1000 * std::size_t(i), 1);
    }
  }
  ClpWorkBlock b(CLP_OUTBLOCK);
  EXPECT_TRUE(AllZero(b.data(), CLP_OUTBLOCK));
  // Two taken at once are two blocks.
  ClpWorkBlock other(CLP_OUTBLOCK);
  EXPECT_NE(other.data(), b.data());
  EXPECT_TRUE(AllZero(other.data(), CLP_OUTBLOCK));
}

}  // namespace
