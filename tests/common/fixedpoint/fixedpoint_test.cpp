#include "common/fixedpoint/fixedpoint.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

namespace {

constexpr std::int32_t F(double v) { return static_cast<std::int32_t>(v * 65536.0); }

struct IcCase {
  std::int16_t n;
  std::int32_t f;
  std::int16_t want;
};

TEST(Icmult, FloorOfMagnitudeThenSign) {
  const IcCase cases[] = {
      {3, F(1.5), 4},    // 4.5 -> 4
      {-3, F(1.5), -4},  // the sign comes afterwards: -4, not -5
      {5, F(-0.5), -3},  // floor of -2.5
      {-5, F(-0.5), 3},  // -(floor(-2.5)) = 3
      {0, F(7.25), 0},
      {100, 0x10000, 100},  // identity
      {7, 0x8000, 3},       // 3.5 -> 3
      {-7, 0x8000, -3},
      {1, 0xFFFF, 0},  // just below 1
      {-32768, 0x10000, -32768},
      {20000, F(2.0), -25536},  // 40000 wraps to 16 bits
  };
  for (const auto& c : cases) EXPECT_EQ(ICMULT(c.n, c.f), c.want) << c.n << " * " << c.f;
}

struct CcCase {
  std::int32_t a, b, want;
};

TEST(Ccmult, TruncatedMagnitudeWithSign) {
  const CcCase cases[] = {
      {F(1.5), F(1.5), F(2.25)},
      {F(-1.5), F(1.5), F(-2.25)},
      {F(-1.5), F(-1.5), F(2.25)},
      {1, 1, 0},                     // 1/65536 squared truncates to 0
      {-1, 1, 0},                    // and the sign of a zero stays 0
      {3, 0x8000, 1},                // 1.5/65536 -> 1/65536
      {-3, 0x8000, -1},              // truncated towards zero, not floored
      {F(100.0), F(-0.01), -65500},  // -0.01 is -655/65536 in 16.16
      {0x10000, INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(CCMULT(c.a, c.b), c.want) << c.a << " * " << c.b;
}

TEST(Cdiv, RoundsToNearestWithSign) {
  const CcCase cases[] = {
      {F(1.0), F(3.0), 21845},  // 21845.33 rounds down
      {F(2.0), F(3.0), 43691},  // 43690.67 rounds up
      {F(-2.0), F(3.0), -43691}, {F(2.0), F(-3.0), -43691},
      {F(-2.0), F(-3.0), 43691}, {1, 0x20000, 1},  // exactly half a unit rounds up
      {1, 0x20001, 0},                             // just below half rounds down
      {F(5.0), F(2.0), F(2.5)},  {0, F(3.0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CDIV(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(Cdiv, ZeroDivisorDoesNotTrap) { EXPECT_EQ(CDIV(F(1.0), 0), 0); }

TEST(Farmove, CopiesAcrossOverlapsBothWays) {
  struct Case {
    int dst, src, count;
  };
  const Case cases[] = {
      {4, 0, 10},  // destination above the source: copy from the end
      {0, 4, 10},  // below: from the start
      {3, 3, 5},   // same place
      {20, 0, 8},  // apart
      {1, 0, 0},   // nothing
  };
  for (const auto& c : cases) {
    std::array<unsigned char, 32> buf{};
    std::iota(buf.begin(), buf.end(), 1);
    std::array<unsigned char, 32> want = buf;
    for (int i = 0; i < c.count; ++i) want[c.dst + i] = buf[c.src + i];
    const void* r = FARMOVE(buf.data() + c.dst, buf.data() + c.src, static_cast<std::uint16_t>(c.count));
    EXPECT_EQ(r, buf.data() + c.src);
    EXPECT_EQ(buf, want) << c.dst << " <- " << c.src << " x" << c.count;
  }
}

}  // namespace
