#include "platform/resources/resources.h"

#include <gtest/gtest.h>

namespace {

using plat::res::LoadString;

TEST(LoadString, CopiesCutsAndFails) {
  const plat::res::StringTable table = {
      {5, "too many files;some not shown"}, {88, " [Normal]"}, {7, ""}, {300, std::string(400, 'x')}};
  struct {
    int id;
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
    std::string out = "left over";
    EXPECT_EQ(LoadString(table, c.id, &out, c.max), c.ok) << c.id;
    EXPECT_EQ(out, c.want) << c.id;
  }
  std::string out;
  ASSERT_TRUE(LoadString(table, 300, &out));  // the platform's usual buffer
  EXPECT_EQ(out.size(), 255u);
}

}  // namespace
