// Level and time-constant conversions: the published values, the fast exponential's
// saturation, and the coefficients against their model on random arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dyx_numeric.h"
#include "numeric/levels_model.h"
#include "numeric/numeric_testing.h"

using namespace numeric_testing;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Pins a magnitude that negates whatever is not greater than zero: 3 is kept, +0 becomes -0 and a
// NaN has its sign flipped. The bits are compared because -0 == 0 would hide the sign and a NaN
// never equals itself.
TEST(Levels, AbsFlipsZerosAndNaNs) {
  EXPECT_EQ(bits(DYX_ABSR(-2.0f)), bits(2.0f));
  EXPECT_EQ(bits(DYX_ABSR(3.0f)), bits(3.0f));
  EXPECT_EQ(bits(DYX_ABSR(0.0f)), bits(-0.0f));
  EXPECT_EQ(bits(DYX_ABSR(-0.0f)), bits(0.0f));
  EXPECT_EQ(bits(DYX_ABSR(-kInf)), bits(kInf));
  EXPECT_EQ(bits(DYX_ABSR(from_bits(0x7FC00001u))), 0xFFC00001u);
}

TEST(Levels, DecibelsToGains) {
  EXPECT_EQ(DYX_DB2GainPeak(0.0f), 1.0f);
  EXPECT_EQ(DYX_DB2GainRms(0.0f), 1.0f);
  // Through expf of the C library, whose last bit the test takes from the same call.
  EXPECT_EQ(bits(DYX_DB2GainPeak(20.0f)), bits(expf(20.0f * 0.115129255f)));
  EXPECT_EQ(bits(DYX_DB2GainRms(10.0f)), bits(expf(10.0f * 0.23025851f)));
  // A looser check that the scale is right, independent of the constants above: 20 * 0.115129255
  // is about 2.302585, whose exponential is 10.
  EXPECT_NEAR(DYX_DB2GainPeak(20.0f), 10.0f, 1e-5f);
  EXPECT_NEAR(DYX_DB2GainRms(-10.0f), 0.1f, 1e-6f);
}

TEST(Levels, GainsToDecibels) {
  struct Case {
    float (*f)(float);
    float gain, want;
  };
  // A gain of zero stays finite because 1e-20 is added before the logarithm: log2(1e-20) is about
  // -66.44, and times 6.0206 that gives about -400. The Rms form scales by half as much and ends
  // near -200.
  const Case cases[] = {
      {DYX_Gain2DBPeak, 1.0f, 0.0f},         {DYX_Gain2DBPeak, 2.0f, 6.0205998f},
      {DYX_Gain2DBPeak, 0.5f, -6.0205998f},  {DYX_Gain2DBPeak, 10.0f, 20.0f},
      {DYX_Gain2DBRms, 10.0f, 10.0f},        {DYX_Gain2DBPeak, 0.0f, -400.00092f},
      {DYX_Gain2DBRms, 0.0f, -200.00046f},   {DYX_Gain2DBPeak, 32767.0f, 90.304756f},
      {DYX_Gain2DBPeak, -2.0f, 6.0205998f},  // the magnitude's decibels
  };
  for (const Case& c : cases) EXPECT_EQ(bits(c.f(c.gain)), bits(c.want)) << c.gain;
}

TEST(Levels, SmoothingCoefficients) {
  struct Case {
    float (*f)(float, float, float);
    float x, y, z, want;
  };
  // In the model a saturated exponential has INT32_MIN as its high word, which is the double -0.0.
  // SlewAlphaGet passes that on as -0, while TimeToCoeff subtracts it from 1 and returns 1. For
  // SlewAlphaGet(1, 1, 1) the exponent is -1 / 0.0000416, about -24038, far enough down to
  // saturate.
  const Case cases[] = {
      {TimeToCoeff, 1, 1, 0, 0.02899169921875f},  // e^0 is 0.97100830078125 here
      {TimeToCoeff, 10, 48, 1, 0.89775848f},
      {TimeToCoeff, 1, 16000, 1, 0.078582764f},
      {TimeToCoeff, 0, 5, 1, 1.0f},  // y = -infinity: the high word saturates
      {SlewAlphaGet, 1, 16000, 1, 0.21372223f},
      {SlewAlphaGet, 3, 16000, 1, 0.69198608f},
      {SlewAlphaGet, 1, 16000, 0.0416f, 0.92459106f},
      {SlewAlphaGet, 1, 1, 1, -0.0f},  // far below the exponential's range
      {SlewAlphaGet, 1, 0, 1, -0.0f},  // y = -infinity
  };
  for (const Case& c : cases)
    EXPECT_EQ(bits(c.f(c.x, c.y, c.z)), bits(c.want)) << c.x << " " << c.y << " " << c.z;
}

TEST(Levels, CoefficientsMatchTheModel) {
  Floats rnd(41, true);
  for (int rep = 0; rep < 20000; ++rep) {
    const float a = rnd(), b = rnd(), c = rnd();
    EXPECT_TRUE(same(TimeToCoeff(a, b, c), levels_model::time_to_coeff(a, b, c)));
    EXPECT_TRUE(same(SlewAlphaGet(a, b, c), levels_model::slew_alpha(a, b, c)));
    const float g = rnd();
    // The expected value calls the library's own dyx_fast_log2, so this checks the offset, the
    // scaling in double and the final rounding to float, not the logarithm itself.
    EXPECT_TRUE(same(DYX_Gain2DBPeak(g),
                     static_cast<float>(static_cast<double>(dyx_fast_log2(g + 1e-20f)) * 6.0206)));
    EXPECT_TRUE(same(DYX_Gain2DBRms(g),
                     static_cast<float>(static_cast<double>(dyx_fast_log2(g + 1e-20f)) * 3.0103)));
  }
}

}  // namespace
