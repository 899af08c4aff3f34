/*
 * Checks LoadString over a StringTable filled at run time and over a ConstStringTable laid on a
 * constant array. Both follow one contract: a known number gives true and its text cut to the
 * limit, an unknown one gives false and an emptied output. The last test covers the ascending
 * order that the constant table can verify about itself.
 */
#include "platform/resources/resources.h"

#include <gtest/gtest.h>

namespace {

using plat::res::LoadString;

TEST(LoadString, CopiesCutsAndFails) {
  // The numbers are out of order here, 88 before 7, and are still found.
  const plat::res::StringTable table = {
      {5, "too many files;some not shown"}, {88, " [Normal]"}, {7, ""}, {300, std::string(400, 'x')}};
  struct {
    int id;
    // Counts characters with no place for a NUL: 8 gives all of "too many". A limit of 0 still
    // reports success.
    std::size_t max;
    bool ok;
    std::string want;
  } cases[] = {
      {5, 255, true, "too many files;some not shown"},
      {5, 8, true, "too many"},
      {88, 255, true, " [Normal]"},  // leading blank kept
      {7, 255, true, ""},
      {300, 255, true, std::string(255, 'x')},
      {300, 0, true, ""},
      {6, 255, false, ""},
      {-1, 255, false, ""},
  };
  for (const auto& c : cases) {
    // Old text in the output shows that a failed lookup clears it.
    std::string out = "left over";
    EXPECT_EQ(LoadString(table, c.id, &out, c.max), c.ok) << c.id;
    EXPECT_EQ(out, c.want) << c.id;
  }
  std::string out;
  ASSERT_TRUE(LoadString(table, 300, &out));  // the platform's usual buffer
  EXPECT_EQ(out.size(), 255u);
}

}  // namespace

namespace {

constexpr plat::res::StringEntry kEntries[] = {
    {5, "too many files;some not shown"}, {7, ""}, {88, " [Normal]"}, {300, "0123456789"}};
constexpr plat::res::ConstStringTable kTable(kEntries);
// An entry added out of order stops the build here, before any test runs.
static_assert(kTable.Ordered());

TEST(ConstStringTable, FindsEveryNumberAndNoOther) {
  struct {
    int id;
    std::size_t max;
    bool ok;
    const char* want;
  } cases[] = {
      {5, 255, true, "too many files;some not shown"},
      {5, 8, true, "too many"},
      {7, 255, true, ""},
      {88, 255, true, " [Normal]"},
      {300, 255, true, "0123456789"},
      {300, 0, true, ""},
      // Numbers before, between and after the entries.
      {-1, 255, false, ""},
      {4, 255, false, ""},
      {6, 255, false, ""},
      {87, 255, false, ""},
      {89, 255, false, ""},
      {301, 255, false, ""},
  };
  for (const auto& c : cases) {
    std::string out = "left over";
    EXPECT_EQ(LoadString(kTable, c.id, &out, c.max), c.ok) << c.id;
    EXPECT_EQ(out, c.want) << c.id;
  }
  EXPECT_EQ(kTable.size(), 4u);
}

// Ascending is strict: the repeated 1 fails just as 3 before 2 does, while a single entry passes.
TEST(ConstStringTable, OrderedOnlyWhenTheNumbersAscend) {
  static constexpr plat::res::StringEntry kSwapped[] = {{1, "a"}, {3, "b"}, {2, "c"}};
  static constexpr plat::res::StringEntry kTwice[] = {{1, "a"}, {1, "b"}};
  static constexpr plat::res::StringEntry kOne[] = {{9, "a"}};
  EXPECT_FALSE(plat::res::ConstStringTable(kSwapped).Ordered());
  EXPECT_FALSE(plat::res::ConstStringTable(kTwice).Ordered());
  EXPECT_TRUE(plat::res::ConstStringTable(kOne).Ordered());
  EXPECT_NE(plat::res::ConstStringTable(kOne).find(9), nullptr);
  EXPECT_EQ(plat::res::ConstStringTable(kOne).find(8), nullptr);
}

}  // namespace
