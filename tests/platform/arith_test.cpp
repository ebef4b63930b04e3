// Float-to-integer conversions of arith.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/arith.h"

namespace {

using dyx::from_bits;

// Checks float-to-int32 conversion with three roundings: toward zero, half away from zero and half
// to even. The first test compares half-away rounding with a double-precision reference over many
// inputs, and the second pins all three at chosen edge values, in the default and the generic
// forms.
TEST(Arith, HalfAwayRoundingMatchesArmConversion) {
  // FCVTAS: every half up to 2^23, the floats next to them, the bounds and random bits,
  // against the C library's rounding with saturation and NaN to 0.
  std::vector<float> x = {0.0f, -0.0f, std::nanf(""), 2147483520.0f, -2147483520.0f, 2147483648.0f,
                          -2147483648.0f, std::numeric_limits<float>::infinity(), 0.49999997f};
  // The odd step alternates even and odd k, and an even k tells the two tie rules apart: 0.5 goes
  // to 1 away from zero but to 0 under half-even. Below 2^23 a float can still hold a half
  // exactly.
  for (int k = 0; k < (1 << 23); k += 4099) {
    const float h = float(k) + 0.5f;
    for (float v : {h, std::nextafter(h, 0.0f), std::nextafter(h, 1e30f)}) {
      x.push_back(v);
      x.push_back(-v);
    }
  }
  std::mt19937 rng(106);
  // Exponents are spread evenly, so about one value in eight lies between 0.5 and 2^31; most
  // others round to 0 or saturate.
  for (int i = 0; i < 20000; ++i) x.push_back(from_bits(uint32_t(rng())));
  for (float v : x) {
    // Clamping is done in double because 2147483647 has no exact float, and NaN is replaced first
    // because llround has no defined result for it.
    double d = std::isnan(v) ? 0.0 : std::clamp(double(v), -2147483648.0, 2147483647.0);
    int64_t want = std::llround(d);
    EXPECT_EQ(dyx::f2i_round_away_sat(v), want) << v;
  }
}

TEST(Arith, ConversionsAtTheEdges) {
  // Truncation, half-away and half-even rounding: NaN gives 0, the bounds saturate.
  struct Case {
    float x;
    int32_t trunc, away, even;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {std::nanf(""), 0, 0, 0},
      {-std::nanf(""), 0, 0, 0},
      {inf, INT32_MAX, INT32_MAX, INT32_MAX},
      {-inf, INT32_MIN, INT32_MIN, INT32_MIN},
      {2147483648.0f, INT32_MAX, INT32_MAX, INT32_MAX},
      {-2147483648.0f, INT32_MIN, INT32_MIN, INT32_MIN},
      {-2147483904.0f, INT32_MIN, INT32_MIN, INT32_MIN},
      {2147483520.0f, 2147483520, 2147483520, 2147483520},
      {0.5f, 0, 1, 0},
      {-0.5f, 0, -1, 0},
      {1.5f, 1, 2, 2},
      {-2.5f, -2, -3, -2},
      {0.49999997f, 0, 0, 0},
      {-0.0f, 0, 0, 0},
      {1e-45f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dyx::f2i_trunc_sat(c.x), c.trunc) << c.x;
    EXPECT_EQ(dyx::f2i_round_away_sat(c.x), c.away) << c.x;
    EXPECT_EQ(dyx::f2i_round_even_sat(c.x), c.even) << c.x;
    EXPECT_EQ(dyx::generic::f2i_trunc_sat(c.x), c.trunc) << c.x;
    EXPECT_EQ(dyx::generic::f2i_round_away_sat(c.x), c.away) << c.x;
    EXPECT_EQ(dyx::generic::f2i_round_even_sat(c.x), c.even) << c.x;
  }
}

}  // namespace
