#include "platform/memory/block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include "tests/support/case_name.h"

namespace {

using plat::Block;

class BlockTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::FailNthAllocation(0); }
};

bool AllBytes(const Block& b, std::size_t from, std::size_t to, std::uint8_t v) {
  for (std::size_t i = from; i < to; ++i)
    if (b.data()[i] != v) return false;
  return true;
}

TEST_F(BlockTest, AllocIsZeroFilledForEverySize) {
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4096),
                           std::size_t(65535), std::size_t(1) << 20}) {
    Block b = Block::Alloc(size);
    ASSERT_TRUE(b) << size;
    EXPECT_EQ(b.size(), size);
    EXPECT_TRUE(AllBytes(b, 0, size, 0)) << size;
  }
}

struct ResizeCase {
  std::size_t from, to;
};
class BlockResize : public BlockTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(BlockResize, KeepsOldBytesAndZeroFillsNewOnes) {
  const auto [from, to] = GetParam();
  Block b = Block::Alloc(from);
  ASSERT_TRUE(b);
  std::memset(b.data(), 0xA5, from);
  ASSERT_TRUE(b.Resize(to));
  EXPECT_EQ(b.size(), to);
  std::size_t kept = std::min(from, to);
  EXPECT_TRUE(AllBytes(b, 0, kept, 0xA5));
  EXPECT_TRUE(AllBytes(b, kept, to, 0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockResize,
                         ::testing::Values(ResizeCase{0, 10}, ResizeCase{10, 10}, ResizeCase{10, 4000},
                                           ResizeCase{4000, 10}, ResizeCase{10, 0},
                                           ResizeCase{65000, 200000}),
                         testsupport::CaseNamed([](const ResizeCase& c) {
                           return std::string(std::to_string(c.from) + " to " + std::to_string(c.to));
                         }));

TEST_F(BlockTest, ShrinkThenGrowDoesNotBringOldBytesBack) {
  Block b = Block::Alloc(64);
  std::memset(b.data(), 0xFF, 64);
  ASSERT_TRUE(b.Resize(4));
  ASSERT_TRUE(b.Resize(64));
  EXPECT_TRUE(AllBytes(b, 0, 4, 0xFF));
  EXPECT_TRUE(AllBytes(b, 4, 64, 0));
}

TEST_F(BlockTest, ResizeOfAnEmptyBlockAllocates) {
  Block b;
  ASSERT_FALSE(b);
  ASSERT_TRUE(b.Resize(16));
  EXPECT_EQ(b.size(), 16u);
  EXPECT_TRUE(AllBytes(b, 0, 16, 0));
}

TEST_F(BlockTest, NthAllocationFailsOnlyThatOne) {
  plat::FailNthAllocation(3);
  Block a = Block::Alloc(8), b = Block::Alloc(8), c = Block::Alloc(8), d = Block::Alloc(8);
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_FALSE(c);
  EXPECT_EQ(c.size(), 0u);
  EXPECT_TRUE(d);  // the fault fires once
}

TEST_F(BlockTest, FailedGrowthLeavesTheBlockAsItWas) {
  Block b = Block::Alloc(32);
  for (int i = 0; i < 32; ++i) b.data()[i] = std::uint8_t(i);
  const std::uint8_t* before = b.data();
  plat::FailNthAllocation(1);
  EXPECT_FALSE(b.Resize(1000));
  EXPECT_TRUE(b);
  EXPECT_EQ(b.data(), before);
  EXPECT_EQ(b.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(b.data()[i], i);
  EXPECT_TRUE(b.Resize(1000));  // the next growth works again
}

TEST_F(BlockTest, ShrinkingIsNotAnAllocation) {
  Block b = Block::Alloc(32);
  plat::FailNthAllocation(1);
  EXPECT_TRUE(b.Resize(8));
  EXPECT_FALSE(Block::Alloc(1));  // the armed fault is still waiting
}

TEST_F(BlockTest, FailureOfAnEmptyBlocksGrowthKeepsItEmpty) {
  Block b;
  plat::FailNthAllocation(1);
  EXPECT_FALSE(b.Resize(10));
  EXPECT_FALSE(b);
}

TEST_F(BlockTest, CallingAgainRestartsTheCount) {
  plat::FailNthAllocation(2);
  Block a = Block::Alloc(1);
  plat::FailNthAllocation(2);
  Block b = Block::Alloc(1), c = Block::Alloc(1);
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_FALSE(c);
}

TEST_F(BlockTest, MoveHandsOverOwnership) {
  Block a = Block::Alloc(5);
  a.data()[0] = 7;
  std::uint8_t* p = a.data();
  Block b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.data(), p);
  Block c = Block::Alloc(3);
  c = std::move(b);
  EXPECT_EQ(c.data(), p);
  EXPECT_EQ(c.size(), 5u);
  EXPECT_EQ(c.data()[0], 7);
  c.Free();
  EXPECT_FALSE(c);
  EXPECT_EQ(c.size(), 0u);
}

// A block grown and shrunk in steps, as the readers grow kern and name
// blocks: after every step the kept bytes hold what was written, the new
// ones are 0, whether the block had room for the step or had to move.
TEST_F(BlockTest, StepsOfGrowthAndShrinkingKeepAndClearTheRightBytes) {
  struct Step {
    std::size_t to;
  };
  const Step steps[] = {{4},    {8},  {12},   {13}, {200},   {6},     {7}, {300}, {299},
                        {5000}, {20}, {9000}, {3},  {70000}, {70004}, {0}, {16}};
  Block b = Block::Alloc(0);
  ASSERT_TRUE(b);
  std::size_t size = 0;
  for (const Step& st : steps) {
    ASSERT_TRUE(b.Resize(st.to)) << st.to;
    ASSERT_EQ(b.size(), st.to);
    const std::size_t kept = std::min(size, st.to);
    for (std::size_t i = 0; i < kept; ++i)
      ASSERT_EQ(b.data()[i], std::uint8_t(i * 7 + 1)) << st.to << " " << i;
    for (std::size_t i = kept; i < st.to; ++i) ASSERT_EQ(b.data()[i], 0) << st.to << " " << i;
    for (std::size_t i = kept; i < st.to; ++i) b.data()[i] = std::uint8_t(i * 7 + 1);
    size = st.to;
  }
}

TEST_F(BlockTest, EveryGrowthCountsAsAnAllocationEvenWithRoomForIt) {
  // Grown by four bytes a step: most steps fit in the room the block keeps,
  // and each is still the allocation a fault can be armed for.
  for (unsigned nth = 1; nth <= 40; ++nth) {
    Block b = Block::Alloc(8);
    ASSERT_TRUE(b);
    plat::FailNthAllocation(nth);
    for (unsigned step = 1; step <= 40; ++step) {
      const std::size_t before = b.size();
      const bool grown = b.Resize(before + 4);
      EXPECT_EQ(grown, step != nth) << nth << " " << step;
      EXPECT_EQ(b.size(), grown ? before + 4 : before);
    }
    plat::FailNthAllocation(0);
  }
}

TEST_F(BlockTest, UnfilledAllocationCountsAndHoldsWhatIsWritten) {
  plat::FailNthAllocation(2);
  Block a = Block::AllocUnfilled(100);
  Block b = Block::AllocUnfilled(100);
  Block c = Block::AllocUnfilled(0);
  ASSERT_TRUE(a);
  EXPECT_FALSE(b);
  EXPECT_EQ(b.size(), 0u);
  ASSERT_TRUE(c);  // a block of size 0 is still a handle
  EXPECT_EQ(a.size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) a.data()[i] = std::uint8_t(i);
  ASSERT_TRUE(a.Resize(150));
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(a.data()[i], i);
  EXPECT_TRUE(AllBytes(a, 100, 150, 0));
}

TEST_F(BlockTest, AMovedBlockKeepsItsRoom) {
  Block a = Block::Alloc(4);
  ASSERT_TRUE(a.Resize(40));
  std::memset(a.data(), 0x5A, 40);
  ASSERT_TRUE(a.Resize(10));
  Block b = std::move(a);
  ASSERT_TRUE(b.Resize(40));
  EXPECT_TRUE(AllBytes(b, 0, 10, 0x5A));
  EXPECT_TRUE(AllBytes(b, 10, 40, 0));
  Block c;
  c = std::move(b);
  ASSERT_TRUE(c.Resize(12));
  ASSERT_TRUE(c.Resize(41));
  EXPECT_TRUE(AllBytes(c, 0, 10, 0x5A));
  EXPECT_TRUE(AllBytes(c, 12, 41, 0));
}

#if defined(__SANITIZE_ADDRESS__)
// The room a block keeps is not part of it: under AddressSanitizer a read
// past its size fails as in a block of its exact size.
TEST_F(BlockTest, ReadingIntoTheRoomIsCaughtUnderAddressSanitizer) {
  Block b = Block::Alloc(8);
  ASSERT_TRUE(b.Resize(12));
  ASSERT_TRUE(b.Resize(40));
  ASSERT_TRUE(b.Resize(16));  // the room of 40 is kept
  volatile const std::uint8_t* p = b.data();
  EXPECT_EQ(p[16], 0);  // the byte after the block is still a handle's
  EXPECT_DEATH((void)p[24], "AddressSanitizer");
}
#endif

}  // namespace
