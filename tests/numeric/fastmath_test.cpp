// Fast scalar and four-lane approximations: published values, the log2 table rebuilt
// from its rule, and every function against a scalar model of its steps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "dyx_numeric.h"
#include "platform/arith.h"
#include "platform/lanes.h"

using dyx::bits;
using dyx::from_bits;

namespace {

// ---- The log2 table -------------------------------------------------------------

// Entry m by its rule: log2(1 + m/1024) to the nearest float, that float to six
// decimals, the decimal to the nearest float.
float table_entry_by_rule(int m, bool* tie) {
  float first = static_cast<float>(std::log2(1.0L + static_cast<long double>(m) / 1024.0L));
  char dec[64], exact[64];
  std::snprintf(dec, sizeof dec, "%.6f", static_cast<double>(first));
  std::snprintf(exact, sizeof exact, "%.40f", static_cast<double>(first));
  *tie = std::strncmp(exact + 8, "5000000000000000000000000000000000", 33) == 0;
  return std::strtof(dec, nullptr);
}

// The table entry as the library uses it: 1 + m/1024 has exponent 0.
float table_entry(int m) { return dyx_fast_log2(1.0f + static_cast<float>(m) / 1024.0f); }

TEST(FastLog2Table, EveryEntryFollowsTheThreeRoundings) {
  for (int m = 0; m < 1024; ++m) {
    bool tie = false;
    float want = table_entry_by_rule(m, &tie);
    EXPECT_FALSE(tie) << "entry " << m << " lies on a six-decimal tie";
    EXPECT_EQ(bits(table_entry(m)), bits(want)) << "entry " << m;
  }
}

TEST(FastLog2Table, FirstRoundingMovesThirteenEntries) {
  // Rounding log2(1 + m/1024) straight to six decimals differs from the table
  // exactly at these entries, by one in the sixth decimal.
  const int kMoved[] = {473, 512, 515, 548, 554, 630, 656, 792, 794, 918, 920, 944, 1020};
  std::vector<int> moved;
  for (int m = 0; m < 1024; ++m) {
    char dec[64];
    std::snprintf(dec, sizeof dec, "%.6Lf", std::log2(1.0L + static_cast<long double>(m) / 1024.0L));
    float straight = std::strtof(dec, nullptr);
    if (bits(straight) != bits(table_entry(m))) {
      moved.push_back(m);
      EXPECT_NEAR(straight, table_entry(m), 1.5e-6) << "entry " << m;
    }
  }
  EXPECT_EQ(moved, std::vector<int>(std::begin(kMoved), std::end(kMoved)));
}

TEST(FastLog2Table, PublishedEntries) {
  struct Case { int m; float want; };
  const Case cases[] = {{0, 0.0f},         {1, 0.001408f},   {2, 0.002815f},
                        {3, 0.00422f},     {1023, 0.999295f}, {512, 0.584962f},
                        {554, 0.623882f}};
  for (const Case& c : cases) EXPECT_EQ(bits(table_entry(c.m)), bits(c.want)) << "entry " << c.m;
}

// ---- Published values -----------------------------------------------------------

float vlane0(dyx_f32x4 (*f)(dyx_f32x4), float x) {
  dyx_f32x4 v = {x, x, x, x};
  dyx_f32x4 r = f(v);
  float out[4];
  std::memcpy(out, &r, sizeof out);
  return out[0];
}

TEST(FastMath, PublishedValues) {
  const float kNearHalfPi = static_cast<float>(M_PI / 2);
  struct Case {
    const char* what;
    float got, want;
  };
  const Case cases[] = {
      {"log2(0)", dyx_fast_log2(0.0f), -127.0f},
      {"log2(1)", dyx_fast_log2(1.0f), 0.0f},
      {"log2(1.5)", dyx_fast_log2(1.5f), 0.58496201f},
      {"log2(3)", dyx_fast_log2(3.0f), 1.584962f},
      {"log2(10)", dyx_fast_log2(10.0f), 3.321928f},
      {"log2(-8)", dyx_fast_log2(-8.0f), 3.0f},
      {"log2(inf)", dyx_fast_log2(INFINITY), 128.0f},
      {"log2(1e-40)", dyx_fast_log2(1e-40f), -126.98877f},
      {"sin(0)", dyx_fast_sin(0.0f), 0.0f},
      {"cos(0)", dyx_fast_cos(0.0f), 1.0f},
      {"sin(pi/2)", dyx_fast_sin(kNearHalfPi), 0.9999976f},
      {"cos(1)", dyx_fast_cos(1.0f), 0.54035002f},
      {"sin(-9)", dyx_fast_sin(-9.0f), -0.51338816f},
      {"fast_atan(1)", fast_atan(1.0f), 0.78540963f},
      {"atan(2)", dyx_fast_atan(2.0f), 1.1071458f},
      {"atan2(1,1)", dyx_fast_atan2(1.0f, 1.0f), 0.78538668f},
      {"atan2(0.5,-1)", dyx_fast_atan2(0.5f, -1.0f), 2.677942f},
      {"atan2(-0.5,-1)", dyx_fast_atan2(-0.5f, -1.0f), -2.677942f},
      {"atan2(0,-1)", dyx_fast_atan2(0.0f, -1.0f), -3.1415927f},
      {"atan2(0,1)", dyx_fast_atan2(0.0f, 1.0f), 0.0f},
      {"invsqrt(1)", dyx_fast_invsqrtf(1.0f), 0.99830717f},
      {"invsqrt(4)", dyx_fast_invsqrtf(4.0f), 0.49915358f},
      {"invsqrt(0)", dyx_fast_invsqrtf(0.0f), 1.9817754e19f},
      {"sqrt(0)", dyx_fast_sqrtf(0.0f), 0.0f},
      {"sqrt(4)", dyx_fast_sqrtf(4.0f), 1.9999913f},
      {"sqrt(2)", dyx_fast_sqrtf(2.0f), 1.4142133f},
      {"sqrt(-4)", dyx_fast_sqrtf(-4.0f), -INFINITY},  // no square root: the seed keeps the sign
      {"pow(2,0.5)", dyx_fast_pow(2.0f, 0.5f), 1.4420166015625f},
      {"pow(10,2)", dyx_fast_pow(10.0f, 2.0f), 101.4921875f},
      {"pow(2,10)", dyx_fast_pow(2.0f, 10.0f), 994.3125f},
      {"pow(0.5,3)", dyx_fast_pow(0.5f, 3.0f), 0.12137604f},
      {"pow(-2,10)", dyx_fast_pow(-2.0f, 10.0f), 994.3125f},
      {"expf(0)", dyx_fast_expf(0.0f), 1.0f},
      {"expf(1)", dyx_fast_expf(1.0f), 2.7182815f},
      {"expf(-1)", dyx_fast_expf(-1.0f), 0.36787918f},
      {"expf(-5)", dyx_fast_expf(-5.0f), -1.8271054f},
      {"vsin(100)", vlane0(vsin, 100.0f), -1.0f},
      {"vsin(-100)", vlane0(vsin, -100.0f), 1.0f},
      {"vcos(100)", vlane0(vcos, 100.0f), -1.0f},
      {"vcos(3)", vlane0(vcos, 3.0f), -1.0f},
      {"vrecp(+0)", vlane0(vrecp, 0.0f), INFINITY},
      {"vrecp(-0)", vlane0(vrecp, -0.0f), -INFINITY},
      {"vrecp(inf)", vlane0(vrecp, INFINITY), 0.0f},
      {"vrecp(-inf)", vlane0(vrecp, -INFINITY), -0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(bits(c.got), bits(c.want)) << c.what << " = " << c.got;
  EXPECT_EQ(bits(dyx_fast_atan2(0.0f, -1.0f)), bits(static_cast<float>(-M_PI)));
}

TEST(FastMath, FourLaneResultsOfTheArmBuild) {
  // Results of the NEON build, which the portable estimates must reproduce.
  struct Case {
    dyx_f32x4 (*f)(dyx_f32x4);
    uint32_t x, want;
  };
  const Case cases[] = {
      {vrecp, 0x40400000u, 0x3EAAAAABu},   // 3
      {vrecp, 0x3DCCCCCDu, 0x41200000u},   // 0.1
      {vrecp, 0x800AE398u, 0x7F800000u},   // -1e-39: -inf estimate, then +inf
      {vsqrt, 0x40000000u, 0x3FB504F3u},   // 2
      {vsqrt, 0x40800000u, 0x40000000u},   // 4
      {vsqrt, 0x000116C2u, 0x1E3CE4E7u},   // 1e-40
      {vrsqrt, 0x3F800000u, 0x3F800000u},  // 1
      {vrsqrt, 0x3F000000u, 0x3FB504F3u},  // 0.5
      {vrsqrt, 0x7149F2CAu, 0x26901D7Du},  // 1e30
      {vsin, 0x3F800000u, 0x3F576A76u},    // 1
      {vcos, 0x3F800000u, 0x3F0A50B8u},    // 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(bits(vlane0(c.f, from_bits(c.x))), c.want) << std::hex << "0x" << c.x;
}

TEST(FastMath, PublishedNaNs) {
  // Only "is NaN": for 0/0 and inf*0 x86 and Arm give default NaNs of opposite sign.
  EXPECT_TRUE(std::isnan(dyx_fast_atan2(0.0f, 0.0f)));
  for (float x : {0.0f, INFINITY, -1.0f, -0.0f, -INFINITY}) {
    EXPECT_TRUE(std::isnan(vlane0(vsqrt, x))) << x;
    EXPECT_TRUE(std::isnan(vlane0(vrsqrt, x))) << x;
  }
  EXPECT_TRUE(std::isnan(vlane0(vsin, NAN)));
  EXPECT_TRUE(std::isnan(vlane0(vcos, NAN)));
}

TEST(FastMath, PowOutsideTheExponentRange) {
  // Large y: w reaches the high word of an infinity or beyond.
  for (float b : {1025.0f, 2000.0f, 1e30f}) {
    float r = dyx_fast_pow(2.0f, b);
    EXPECT_TRUE(std::isinf(r) || std::isnan(r)) << b << " gives " << r;
  }
  // Negative w: the sign bit of the double is set.
  for (float b : {-1100.0f, -1500.0f, -3000.0f}) EXPECT_TRUE(std::signbit(dyx_fast_pow(2.0f, b))) << b;
  // Between about -709 and -103 the double is too small for a float.
  EXPECT_EQ(bits(dyx_fast_pow(2.0f, -200.0f)), 0u);
  EXPECT_EQ(bits(dyx_fast_pow(2.0f, -1000.0f)), 0u);
  float sub = dyx_fast_pow(2.0f, -140.0f);
  EXPECT_TRUE(sub > 0.0f && sub < 0x1p-126f) << sub;
}

TEST(FastMath, LogTabInitLeavesTheTable) {
  float before = dyx_fast_log2(3.0f);
  dyx_logtab_init();
  EXPECT_EQ(bits(dyx_fast_log2(3.0f)), bits(before));
}

// ---- Scalar models of the steps -------------------------------------------------

namespace model {

const double k2Pi = std::bit_cast<double>(0x401921FB54442D18ull);
const double kPi = std::bit_cast<double>(0x400921FB54442D18ull);
const double kHalfPi = std::bit_cast<double>(0x3FF921FB54442D18ull);
const float kDivisor = from_bits(0x40C90FDBu);
const float kLn2 = from_bits(0x3F317218u);

struct RuleTable {
  float entry[1024];
  RuleTable() {
    bool tie;
    for (int m = 0; m < 1024; ++m) entry[m] = table_entry_by_rule(m, &tie);
  }
};

float log2(float x) {
  static const RuleTable table;
  uint32_t b = bits(x);
  return static_cast<float>(static_cast<int>((b >> 23) & 0xFFu) - 127) + table.entry[(b >> 13) & 0x3FF];
}

// The fold of sine and cosine; returns t and sets the sign factors of both.
float fold(float x, float* sin_sign, float* cos_sign) {
  float s = static_cast<float>(static_cast<double>(x) + k2Pi);
  float a = fmodf(s, kDivisor);
  if (static_cast<double>(a) <= kPi) {
    float u = static_cast<float>(kPi - static_cast<double>(a));
    *sin_sign = 1.0f;
    *cos_sign = kHalfPi - static_cast<double>(a) >= 0.0 ? 1.0f : -1.0f;
    return a > u ? u : a;
  }
  float d = static_cast<float>(static_cast<double>(a) - kPi);
  float u = static_cast<float>(kPi - static_cast<double>(d));
  *sin_sign = -1.0f;
  *cos_sign = static_cast<double>(d) - kHalfPi >= 0.0 ? 1.0f : -1.0f;
  return d > u ? u : d;
}

float sin(float x) {
  float ss, cs;
  float t = fold(x, &ss, &cs);
  float t2 = t * t;
  float p = std::fma(t2, from_bits(0x3BF95D4Fu), from_bits(0xBE2A0903u));
  p = std::fma(t2, p, 1.0f);
  return (t * p) * dyx::opaque(ss);
}

float cos(float x) {
  float ss, cs;
  float t = fold(x, &ss, &cs);
  float t2 = t * t;
  float p = std::fma(t2, from_bits(0x3D17C1BEu), from_bits(0xBEFE4F76u));
  return std::fma(t2, p, 1.0f) * dyx::opaque(cs);
}

float atan_poly(float x) {
  const uint32_t c[] = {0xBDAE5A36u, 0x3E3876E2u, 0xBEA91D04u, 0x3F7FF738u};  // c7 c5 c3 c1
  float x2 = x * x;
  float p = from_bits(0x3CAAAE5Fu);  // c9
  for (uint32_t k : c) p = std::fma(x2, p, from_bits(k));
  return x * p;
}

float atan(float x) {
  if ((x < 0.0f && x >= -1.0f) || (x >= 0.0f && x <= 1.0f)) return atan_poly(x);
  if (x > 1.0f) return static_cast<float>(kHalfPi - static_cast<double>(atan_poly(1.0f / x)));
  if (x < -1.0f) return -static_cast<float>(kHalfPi - static_cast<double>(atan_poly(-1.0f / x)));
  return atan_poly(x);  // NaN
}

float atan2(float y, float x) {
  if (std::fabs(y) >= std::fabs(x)) {
    double r = static_cast<double>(atan_poly(x / y));
    return static_cast<float>(y > 0.0f ? kHalfPi - r : (kHalfPi - r) - kPi);
  }
  float r = atan_poly(y / x);
  if (x > 0.0f) return r;
  return static_cast<float>(y > 0.0f ? static_cast<double>(r) + kPi : static_cast<double>(r) - kPi);
}

float seed(float x) {
  int32_t i = static_cast<int32_t>(bits(x));
  return from_bits(static_cast<uint32_t>(0x5F3759DF - (i >> 1)));
}

float invsqrt(float x) {
  float y = seed(x), h = x * 0.5f, t = h * y;
  return std::fma(-y, t, 1.5f) * y;
}

float sqrt(float x) {
  float y = seed(x), h = x * 0.5f;
  for (int k = 0; k < 2; ++k) y = std::fma(-y, y * h, 1.5f) * y;
  return y * x;
}

float pow(float a, float b) {
  float y = (log2(a) * kLn2) * b;
  float v = std::fma(y, 1512775.375f, 1072693248.0f);
  float w = v - 60801.0f;
  int32_t hi = dyx::f2i_trunc_sat(w);
  return static_cast<float>(
      std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32));
}

float expf(float x) {
  float p = x + 9.0f;
  for (float k : {72.0f, 504.0f, 3024.0f, 15120.0f, 60480.0f, 181440.0f, 362880.0f, 362880.0f})
    p = std::fma(p, x, k);
  return static_cast<float>(static_cast<double>(p) * std::bit_cast<double>(0x3EC71DE3A5005C1Full));
}

// Four-lane functions, one lane, with the scalar forms of the Arm instructions.
float clamp(float r) { return dyx::arm::fmin(dyx::arm::fmax(r, -1.0f), 1.0f); }

float vsin(float v) {
  float x2 = v * v;
  float p = from_bits(0x3C088887u) + x2 * from_bits(0xB9500C03u);
  p = std::fma(p, x2, from_bits(0xBE2AAAABu));
  p = std::fma(p, x2, 1.0f);
  return clamp(p * v);
}

float vcos(float v) {
  float x2 = v * v;
  float p = from_bits(0x3D2AA789u) + x2 * from_bits(0xBAB38106u);
  p = std::fma(p, x2, -0.5f);
  return clamp(std::fma(p, x2, 1.0f));
}

float vrecp(float v) {
  float e = dyx::arm::frecpe(v);
  for (int k = 0; k < 2; ++k) e = dyx::arm::frecps(v, e) * e;
  return e;
}

float vrsqrt(float v) {
  float e = dyx::arm::frsqrte(v);
  for (int k = 0; k < 2; ++k) e = e * dyx::arm::frsqrts(v * e, e);
  return e;
}

float vsqrt(float v) { return vrsqrt(v) * v; }

}  // namespace model

// ---- Inputs ---------------------------------------------------------------------

std::vector<float> special_inputs() {
  std::vector<float> v;
  for (uint32_t b : {0x00000000u, 0x00000001u, 0x007FFFFFu, 0x00400000u, 0x00800000u, 0x7F7FFFFFu,
                     0x7F800000u, 0x7FC00000u, 0x7FC12345u, 0x7F800001u, 0x7FA00000u, 0x3F800000u,
                     0x3F7FFFFFu, 0x3F800001u, 0x4E800000u, 0x4F000000u, 0x5F3759DFu})
    for (uint32_t s : {0u, 0x80000000u}) v.push_back(from_bits(b | s));
  for (float x : {0.5f, 1.5f, 2.0f, 3.0f, 10.0f, 100.0f, 1e6f, 1e10f, 1e30f, 3.1415927f, 1.5707964f,
                  4.712389f, 6.2831855f, 7.853982f, 9.0f, 12.566371f, 709.0f, 710.0f, 88.7f,
                  1e-3f, 1e-10f, 1e-30f})
    for (float s : {1.0f, -1.0f}) v.push_back(x * s);
  return v;
}

// Random inputs: a third arbitrary bit patterns, a third in [-range, range], a third
// spread over magnitudes 2^-30 ... 2^30.
std::vector<float> random_inputs(uint32_t seed, float range, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uni(-range, range);
  std::uniform_real_distribution<float> mag(-30.0f, 30.0f);
  std::vector<float> v;
  for (int k = 0; k < n; ++k) {
    switch (k % 3) {
      case 0: v.push_back(from_bits(rng())); break;
      case 1: v.push_back(uni(rng)); break;
      default: v.push_back((rng() & 1 ? -1.0f : 1.0f) * std::exp2(mag(rng))); break;
    }
  }
  return v;
}

std::vector<float> test_inputs(uint32_t seed, float range) {
  std::vector<float> v = special_inputs();
  std::vector<float> r = random_inputs(seed, range, 6000);
  v.insert(v.end(), r.begin(), r.end());
  return v;
}

// ---- Functions against the models -----------------------------------------------

struct Unary {
  const char* name;
  float (*lib)(float);
  float (*model)(float);
  float range;     // of the uniform random inputs
  bool nan_fixed;  // NaN results compared bit for bit
};

bool same_result(float got, float want, bool nan_fixed) {
  if (!nan_fixed && std::isnan(want)) return std::isnan(got);
  return bits(got) == bits(want);
}

TEST(FastMath, ScalarFunctionsFollowTheirSteps) {
  // Same operations on the same target, so NaNs are compared bit for bit, except
  // for the square roots: the NaN from 1.5 - y*(y*h) has the sign of whichever factor
  // the compiler negates (Arm FMSUB negates its first factor), so there only "is NaN".
  const Unary fns[] = {
      {"dyx_fast_log2", dyx_fast_log2, model::log2, 1000.0f, true},
      {"dyx_fast_sin", dyx_fast_sin, model::sin, 20.0f, true},
      {"dyx_fast_cos", dyx_fast_cos, model::cos, 20.0f, true},
      {"fast_atan", fast_atan, model::atan_poly, 2.0f, true},
      {"dyx_fast_atan", dyx_fast_atan, model::atan, 10.0f, true},
      {"dyx_fast_invsqrtf", dyx_fast_invsqrtf, model::invsqrt, 100.0f, false},
      {"dyx_fast_sqrtf", dyx_fast_sqrtf, model::sqrt, 100.0f, false},
      {"dyx_fast_expf", dyx_fast_expf, model::expf, 10.0f, true},
  };
  uint32_t seed = 1;
  for (const Unary& f : fns) {
    int bad = 0;
    for (float x : test_inputs(seed++, f.range)) {
      float got = f.lib(x), want = f.model(x);
      if (!same_result(got, want, f.nan_fixed) && ++bad <= 3)
        ADD_FAILURE() << f.name << "(" << x << " 0x" << std::hex << bits(x) << ") = 0x" << bits(got)
                      << ", steps give 0x" << bits(want);
    }
    EXPECT_EQ(bad, 0) << f.name;
  }
}

// The fold's remainder comes from a quotient estimate and a fused step, not from a
// call to fmodf; the results must be those of the fmodf form for every input: every
// exponent with both signs and a spread of mantissas, arguments beside the multiples
// of the divisor (where the estimate is off by one either way), and random bit
// patterns of every class.
TEST(FastMath, SineAndCosineFoldGivesTheBitsOfFmodf) {
#ifdef DYX_TESTS_EMULATED
  const long kRandom = 400000;  // the emulated runs take a sample
#else
  const long kRandom = 12000000;
#endif
  std::mt19937 rng(99);
  long bad = 0;
  auto check = [&](float x) {
    const float got[2] = {dyx_fast_sin(x), dyx_fast_cos(x)}, want[2] = {model::sin(x), model::cos(x)};
    for (int k = 0; k < 2; ++k)
      if (bits(got[k]) != bits(want[k]) && ++bad <= 5)
        ADD_FAILURE() << (k ? "dyx_fast_cos(" : "dyx_fast_sin(") << x << " 0x" << std::hex << bits(x)
                      << ") = 0x" << bits(got[k]) << ", the fmodf form gives 0x" << bits(want[k]);
  };
  for (uint32_t e = 0; e < 256; ++e)
    for (uint32_t sign : {0u, 0x80000000u}) {
      for (uint32_t m : {0u, 1u, 0x400000u, 0x7FFFFFu}) check(from_bits(sign | e << 23 | m));
      for (int k = 0; k < 64; ++k) check(from_bits(sign | e << 23 | (rng() & 0x7FFFFFu)));
    }
  // Beside q * 6.2831855 the quotient estimate truncates to q + 1 now and then, so
  // that the correction runs; it never comes out below the quotient, which is why
  // there is no correction the other way.
  const float d = model::kDivisor;
  long low = 0, high = 0;
  for (int q = 1; q < 400000; q += (q < 2000 ? 1 : 997)) {
    const float near = static_cast<float>(static_cast<double>(q) * static_cast<double>(d) - model::k2Pi);
    float x = near;
    for (int k = 0; k < 4; ++k) x = std::nextafter(x, -INFINITY);
    for (int k = 0; k < 9; ++k, x = std::nextafter(x, INFINITY)) {
      check(x);
      check(-x);
      const float s = static_cast<float>(static_cast<double>(x) + model::k2Pi);
      const double estimate = static_cast<int32_t>(s * (1.0f / d));
      const double exact = std::round((static_cast<double>(s) - static_cast<double>(fmodf(s, d))) / static_cast<double>(d));
      low += estimate < exact;
      high += estimate > exact;
    }
  }
  EXPECT_EQ(low, 0);
  EXPECT_GT(high, 0);
  // Beside the quarter turns, where the fold changes branch and the cosine its sign
  // (the fast path tests those on the remainder's value), in and out of [-2pi, 2pi).
  for (int k = -8; k <= 12; ++k) {
    float x = static_cast<float>(k * model::kHalfPi);
    for (int i = 0; i < 64; ++i) x = std::nextafter(x, -INFINITY);
    for (int i = 0; i < 129; ++i, x = std::nextafter(x, INFINITY)) check(x);
  }
  for (long k = 0; k < kRandom; ++k) check(from_bits(rng()));
  EXPECT_EQ(bad, 0);
}

TEST(FastMath, TwoArgumentFunctionsFollowTheirSteps) {
  struct Binary {
    const char* name;
    float (*lib)(float, float);
    float (*model)(float, float);
    float range_a, range_b;
  };
  const Binary fns[] = {
      {"dyx_fast_atan2", dyx_fast_atan2, model::atan2, 10.0f, 10.0f},
      {"dyx_fast_pow", dyx_fast_pow, model::pow, 100.0f, 20.0f},
  };
  const std::vector<float> sp = special_inputs();
  uint32_t seed = 100;
  for (const Binary& f : fns) {
    std::vector<float> a = random_inputs(seed++, f.range_a, 6000);
    std::vector<float> b = random_inputs(seed++, f.range_b, 6000);
    for (float x : sp)
      for (float y : sp) {
        a.push_back(x);
        b.push_back(y);
      }
    int bad = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      float got = f.lib(a[k], b[k]), want = f.model(a[k], b[k]);
      if (bits(got) != bits(want) && ++bad <= 3)
        ADD_FAILURE() << f.name << "(" << a[k] << ", " << b[k] << ") = 0x" << std::hex << bits(got)
                      << ", steps give 0x" << bits(want);
    }
    EXPECT_EQ(bad, 0) << f.name;
  }
}

TEST(FastMath, FourLaneFunctionsFollowTheirStepsLaneByLane) {
  const struct {
    const char* name;
    dyx_f32x4 (*lib)(dyx_f32x4);
    float (*model)(float);
    float range;
  } fns[] = {
      {"vsin", vsin, model::vsin, 4.0f},   {"vcos", vcos, model::vcos, 4.0f},
      {"vrecp", vrecp, model::vrecp, 1e3f}, {"vsqrt", vsqrt, model::vsqrt, 1e3f},
      {"vrsqrt", vrsqrt, model::vrsqrt, 1e3f},
  };
  uint32_t seed = 200;
  for (const auto& f : fns) {
    std::vector<float> in = test_inputs(seed++, f.range);
    // The estimates' table edges: every estimate index at a few exponents.
    for (uint32_t e : {0u, 1u, 126u, 127u, 253u, 254u})
      for (uint32_t t = 0; t < 256; ++t) in.push_back(from_bits((e << 23) | (t << 15) | 0x4000u));
    while (in.size() % 4) in.push_back(0.0f);
    int bad = 0;
    for (size_t k = 0; k < in.size(); k += 4) {
      // Rotate so that every value also sits next to different neighbours.
      dyx_f32x4 v = {in[k], in[(k + 5) % in.size()], in[(k + 10) % in.size()], in[k + 3]};
      dyx_f32x4 r = f.lib(v);
      float lanes_in[4], lanes_out[4];
      std::memcpy(lanes_in, &v, sizeof lanes_in);
      std::memcpy(lanes_out, &r, sizeof lanes_out);
      for (int l = 0; l < 4; ++l) {
        float want = f.model(lanes_in[l]);
        // A NaN lane is compared as "is NaN" only: where two NaNs meet in a product
        // (the estimates and steps make NaNs of both signs), the one returned depends on
        // the operand order the compiler picks, and x86 and Arm give default NaNs of
        // opposite sign.
        if (!same_result(lanes_out[l], want, false) && ++bad <= 3)
          ADD_FAILURE() << f.name << " lane " << l << " (0x" << std::hex << bits(lanes_in[l])
                        << ") = 0x" << bits(lanes_out[l]) << ", steps give 0x" << bits(want);
      }
    }
    EXPECT_EQ(bad, 0) << f.name;
  }
}

}  // namespace
