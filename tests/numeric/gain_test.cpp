// Gains and vector reductions: the ramp's gains, the sums' lane orders and the mean's
// head, groups and tail, against the scalar models over random data.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dyx_numeric.h"
#include "numeric/gain_model.h"
#include "numeric/numeric_testing.h"
#include "testing/huge_span.h"

using namespace numeric_testing;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

#define EXPECT_SAME(got, want) \
  EXPECT_TRUE(same(got, want)) << std::hex << "got 0x" << bits(got) << ", want 0x" << bits(want)

TEST(Gain, RampTailKeepsOneGain) {
  struct Case {
    int n;
    float gain, step;
    std::vector<float> gains;
  };
  const Case cases[] = {
      {6, 1.0f, 0.5f, {1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 3.5f}},
      {3, 1.0f, 0.25f, {1.25f, 1.25f, 1.25f}},
      {4, 1.0f, 0.25f, {1.25f, 1.5f, 1.75f, 2.0f}},
      {9, 0.0f, 1.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {11, 0.0f, 1.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    std::vector<float> in(c.n, 1.0f);
    Guarded<float> out(c.n);
    Adjust_Single_Slew_Neon(in.data(), out.data(), c.n, c.gain, c.step);
    for (int k = 0; k < c.n; ++k) EXPECT_EQ(out[k], c.gains[k]) << "n " << c.n << " sample " << k;
    EXPECT_TRUE(out.guards_intact());
  }
}

TEST(Gain, RampLaneTwoIsFused) {
  // gain + 3 * step rounds once: with step = 1 + 2^-23 and gain = -3, the fused
  // result keeps 3 * 2^-23; a rounded product would lose it.
  const float step = 1.0f + 0x1p-23f, gain = -3.0f;
  std::vector<float> in(4, 1.0f), out(4);
  Adjust_Single_Slew_Neon(in.data(), out.data(), 4, gain, step);
  EXPECT_EQ(bits(out[2]), bits(std::fma(step, 3.0f, gain)));
  EXPECT_NE(bits(out[2]), bits(step * 3.0f + gain));
}

TEST(Gain, BothGainsMatchTheModelsInAndOutOfPlace) {
  Floats rnd(11, true);
  for (int n : lengths()) {
    for (int rep = 0; rep < 3; ++rep) {
      const std::vector<float> in = rnd.vec(n);
      const float gain = rnd(), step = rnd() * 0x1p-8f;
      std::vector<float> want(n);
      Guarded<float> out(n);
      gain_model::adjust(in.data(), want.data(), n, gain);
      EXPECT_EQ(Adjust_Single_Neon(in.data(), out.data(), n, gain), 0);
      for (int k = 0; k < n; ++k) ASSERT_TRUE(same(out[k], want[k])) << "n " << n << " k " << k;
      EXPECT_TRUE(out.guards_intact());
      std::vector<float> inplace = in;
      Adjust_Single_Neon(inplace.data(), inplace.data(), n, gain);
      for (int k = 0; k < n; ++k) ASSERT_TRUE(same(inplace[k], want[k]));

      gain_model::slew(in.data(), want.data(), n, gain, step);
      out.refill();
      Adjust_Single_Slew_Neon(in.data(), out.data(), n, gain, step);
      for (int k = 0; k < n; ++k) ASSERT_TRUE(same(out[k], want[k])) << "n " << n << " k " << k;
      EXPECT_TRUE(out.guards_intact());
      inplace = in;
      Adjust_Single_Slew_Neon(inplace.data(), inplace.data(), n, gain, step);
      for (int k = 0; k < n; ++k) ASSERT_TRUE(same(inplace[k], want[k]));
    }
  }
}

TEST(Gain, NonPositiveCountsTouchNothing) {
  for (int n : {0, -1, INT_MIN}) {
    EXPECT_EQ(Adjust_Single_Neon(nullptr, nullptr, n, 2.0f), 0);
    Adjust_Single_Slew_Neon(nullptr, nullptr, n, 1.0f, 1.0f);
    EXPECT_EQ(bits(DYX_VecSum(nullptr, n)), bits(0.0f));
    EXPECT_EQ(bits(DYX_VecSum_int16(nullptr, n)), bits(0.0f));
  }
}

TEST(VecSum, LaneSumsThenTail) {
  const std::vector<float> minus_ones(5, -1.0f);
  EXPECT_EQ(DYX_VecSum(minus_ones.data(), 5), 5.0f);
  EXPECT_EQ(DYX_VecSum(minus_ones.data(), 3), 3.0f);
  // Lane order: 2^24 + 1 + 1 is 2^24 summed as ((L0 + L1) + L2) + L3 with the ones in
  // lanes 1 and 2, but 2^24 + 2 when the ones meet first.
  const float big[] = {16777216.0f, 1.0f, 1.0f, 0.0f};
  EXPECT_EQ(DYX_VecSum(big, 4), 16777216.0f);
  const float negzero[] = {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
  EXPECT_EQ(bits(DYX_VecSum(negzero, 5)), bits(0.0f));
  const float with_nan[] = {1.0f, -kNaN, 2.0f};
  EXPECT_TRUE(std::isnan(DYX_VecSum(with_nan, 3)));
}

TEST(VecSum, MatchesTheModel) {
  Floats rnd(12, true);
  for (int n : lengths())
    for (int rep = 0; rep < 8; ++rep) {
      const std::vector<float> x = rnd.vec(n);
      EXPECT_SAME(DYX_VecSum(x.data(), n), gain_model::vec_sum(x.data(), n));
    }
}

TEST(VecSumInt16, MagnitudesOfTheMostNegative) {
  const std::vector<int16_t> x(32767, -32768);
  EXPECT_EQ(DYX_VecSum_int16(x.data(), 1), 32768.0f);
  EXPECT_EQ(DYX_VecSum_int16(x.data(), 4), 131072.0f);
  EXPECT_EQ(DYX_VecSum_int16(x.data(), 5), 163840.0f);
  EXPECT_EQ(DYX_VecSum_int16(x.data(), 32767), 32767.0f * 32768.0f);
}

TEST(VecSumInt16, MatchesTheModel) {
  Floats rnd(13);
  for (int n : lengths()) {
    std::vector<int16_t> x(n);
    for (auto& v : x) v = static_cast<int16_t>(rnd.raw());
    EXPECT_SAME(DYX_VecSum_int16(x.data(), n), gain_model::vec_sum_int16(x.data(), n));
  }
  // A long vector whose integer total passes 2^24, so that the tail's sums round.
  std::vector<int16_t> x(32767);
  for (auto& v : x) v = static_cast<int16_t>(rnd.raw());
  for (int n : {32767, 32766, 32765, 32764, 20001})
    EXPECT_SAME(DYX_VecSum_int16(x.data(), n), gain_model::vec_sum_int16(x.data(), n));
}

TEST(VecSumInt16, CountsAboveTheLimitReadNothing) {
  for (int n : {32768, 100000, INT_MAX}) EXPECT_EQ(bits(DYX_VecSum_int16(nullptr, n)), bits(0.0f));
}

TEST(VecMean, HeadGroupsAndTail) {
  std::vector<float> x = {kNaN, 3.0f, 5.0f, kNaN, kNaN};
  EXPECT_EQ(DYX_VecMean(x.data(), 2, 2), 5.0f);
  EXPECT_EQ(DYX_VecMean(x.data(), 1, 2), 4.0f);  // reads x[1] and x[2] only
  EXPECT_TRUE(std::isnan(DYX_VecMean(x.data(), 5, 4)));
  EXPECT_EQ(bits(DYX_VecMean(x.data(), 6, 4)), bits(-0.0f));
  // (0, 7): x[0..3] in lanes, then x[4] ... x[7] one by one, each 1 vanishing beside
  // 2^24; a second group of lanes would have summed the last ones to 2 first.
  const float y[] = {16777216.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_EQ(DYX_VecMean(y, 0, 7), 16777216.0f / 8.0f);
  // (1, 7): the head x[1..3] sums to 3 first and is added after the (empty) lanes.
  EXPECT_EQ(DYX_VecMean(y, 1, 7), 7.0f / 7.0f);
}

TEST(VecMean, MatchesTheModelOnEveryRange) {
  Floats rnd(14, true);
  const std::vector<float> x = rnd.vec(48);
  for (int start = 0; start <= 40; ++start)
    for (int end = start - 2; end < 48; ++end)
      EXPECT_SAME(DYX_VecMean(x.data(), start, end), gain_model::vec_mean(x.data(), start, end))
          << "start " << start << " end " << end;
  const std::vector<float> y = rnd.vec(2000);
  for (int start : {0, 1, 3, 5})
    for (int end : {1996, 1997, 1998, 1999})
      EXPECT_SAME(DYX_VecMean(y.data(), start, end), gain_model::vec_mean(y.data(), start, end));
}

// ---- Counts near INT32_MAX: the arrays end at an inaccessible page. ----

// The sum of n ones in four lanes and a tail: each lane stops growing at 2^24.
float sum_of_ones(int64_t n) {
  const int64_t q = n >= 4 ? n & ~int64_t{3} : 0;
  const float lane = static_cast<float>(std::min<int64_t>(q / 4, int64_t{1} << 24));
  float s = ((lane + lane) + lane) + lane;
  for (int64_t k = q; k < n; ++k) s += 1.0f;
  return s;
}

TEST(GainEdge, CountsNearTheTopOfTheIntRange) {
  const int n = kTopCount;
  HugeSpan in(size_t(n) * 4, HugeSpan::Kind::kWritable), out(size_t(n) * 4, HugeSpan::Kind::kWritable);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  in.fill(2.0f);
  EXPECT_EQ(Adjust_Single_Neon(in.data<float>(), out.data<float>(), n, 0.5f), 0);
  EXPECT_EQ(out.data<float>()[0], 1.0f);
  EXPECT_EQ(out.data<float>()[n - 1], 1.0f);
  out.fill(0.0f);
  Adjust_Single_Slew_Neon(in.data<float>(), out.data<float>(), n, 0.25f, 0.0f);
  EXPECT_EQ(out.data<float>()[n - 1], 0.5f);
  in.fill(1.0f);
  EXPECT_EQ(DYX_VecSum(in.data<float>(), n), sum_of_ones(n));
}

TEST(GainEdge, MeanOverTwoToTheThirtyOneElements) {
  // x[0] ... x[INT32_MAX]: the count 2^31 does not fit an int.
  const int end = kTopCount;
  HugeSpan x((size_t(end) + 1) * 4, HugeSpan::Kind::kWritable);
  REQUIRE_SPAN(x);
  x.fill(1.0f);
  // No head; the groups stop before x[end], which the tail adds.
  const int64_t groups = int64_t{end} & ~int64_t{3};
  float want = sum_of_ones(groups);
  for (int64_t k = groups; k <= end; ++k) want += 1.0f;
  EXPECT_EQ(DYX_VecMean(x.data<float>(), 0, end), want / static_cast<float>(int64_t{end} + 1));
  EXPECT_EQ(DYX_VecMean(x.data<float>(), end - 2, end), 1.0f);
  HugeSpan s(32767 * 2, HugeSpan::Kind::kWritable);
  REQUIRE_SPAN(s);
  s.fill(int16_t{-32768});
  EXPECT_EQ(DYX_VecSum_int16(s.data<int16_t>(), 32767), 32767.0f * 32768.0f);
}

}  // namespace
