// The single biquad: record, life cycle, the section step, and every cookbook design
// against a scalar model of its steps, bit for bit.
#include "biquad.h"
#include "testing/alloc_hook.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dyx_numeric.h"
#include "testing/bits.h"

namespace {

using dyxtest::bits;
using dyxtest::from_bits;

// The order is that of biquad_state, a1 and a2 first, and the braced lists of expected values rely
// on it. The delay line is left out, so comparisons cover the coefficients alone.
struct Coeffs {
  float a1, a2, b0, b1, b2;
};

Coeffs of(const biquad_state& s) { return {s.a1, s.a2, s.b0, s.b1, s.b2}; }

// Bit for bit; a NaN matches any NaN, since which operand's NaN an instruction
// passes on depends on the operand order the compiler picks.
uint32_t pattern(float x) { return std::isnan(x) ? 0x7FC00000u : bits(x); }

void expect_same(const Coeffs& got, const Coeffs& want, const char* what) {
  // pattern merges NaNs but not zeros, so 0.0 against -0.0 still fails.
  EXPECT_EQ(pattern(got.a1), pattern(want.a1)) << what << " a1";
  EXPECT_EQ(pattern(got.a2), pattern(want.a2)) << what << " a2";
  EXPECT_EQ(pattern(got.b0), pattern(want.b0)) << what << " b0";
  EXPECT_EQ(pattern(got.b1), pattern(want.b1)) << what << " b1";
  EXPECT_EQ(pattern(got.b2), pattern(want.b2)) << what << " b2";
}

// ---- Scalar model of the designs, step by step. ----

float model_w0(float f0, float fs) {
  // Computed in double and rounded once at the end. f0 = 1000 at fs = 16000 gives about 0.3927
  // radians.
  return static_cast<float>(static_cast<double>(f0) * 6.283185307179586 / static_cast<double>(fs));
}

float model_clamp_f0(float f0, float fs) {
  // The peaking and shelf models clamp with this; model_mode does not. A NaN f0 fails both tests
  // and is returned as it is.
  if (f0 < 1.0f) return 1.0f;
  if (fs * 0.5f < f0) return fs * 0.5f;
  return f0;
}

float model_alpha(int mode, float f0, float width, float fs) {
  float w0 = model_w0(f0, fs);
  float s = sinf(w0);
  if (mode == 0) {
    // The steps stay in double, in this order, and narrow to float once. At f0 = 0 both w0 and s
    // are 0, so x becomes 0/0 and alpha is NaN.
    double x = static_cast<double>(width) * 0.34657359027997264;
    x = x * static_cast<double>(w0);
    x = x / static_cast<double>(s);
    return static_cast<float>(sinh(x) * static_cast<double>(s));
  }
  // Twice the width scales the sine, so a width of 0.25 gives half the sine. A mode other than 0
  // or 1 falls through to alpha 0.
  if (mode == 1) return (width + width) * s;
  return 0.0f;
}

// The order must match kModeSetters and kModeNames: the tests cast a table index to Design and
// also pass enumerators to design_mode as indices.
enum Design { APF, LPF, HPF, BPF, BPFP, BSF };

Coeffs model_mode(Design d, int mode, float f0, float width, float fs) {
  float w0 = model_w0(f0, fs);
  float s, c;
  // BPFP is the one design here with the sine in its numerator. The model calls sincosf there and
  // cosf elsewhere, since results from different library functions need not agree in the last bit.
  if (d == BPFP) {
    sincosf(w0, &s, &c);
  } else {
    s = 0.0f;
    c = cosf(w0);
  }
  float alpha = model_alpha(mode, f0, width, fs);
  // The reciprocal is rounded first and each coefficient multiplies by it. Dividing each numerator
  // by alpha + 1 instead could round differently and break the bitwise match.
  float inv = 1.0f / (alpha + 1.0f);
  Coeffs k;
  k.a1 = (-2.0f * c) * inv;
  k.a2 = (1.0f - alpha) * inv;
  float t;
  switch (d) {
    case APF:
      // b0 repeats a2 and b1 repeats a1, with b2 close to 1. The numerator is thus the denominator
      // reversed, which is what makes the magnitude flat.
      k.b0 = (1.0f - alpha) * inv;
      k.b1 = (-2.0f * c) * inv;
      k.b2 = (1.0f + alpha) * inv;
      break;
    case LPF:
      // At 0 Hz the numerator sums to 2t = 2(1 - c) * inv, and 1 + a1 + a2 comes to the same, so
      // the gain there is 1. At fs/2 the sum b0 - b1 + b2 is 0.
      t = (1.0f - c) * inv;
      k.b0 = t * 0.5f;
      k.b1 = t;
      k.b2 = t * 0.5f;
      break;
    case HPF:
      t = (1.0f + c) * inv;
      k.b0 = t * 0.5f;
      // The negative middle term makes the three coefficients cancel at 0 Hz, the mirror of LPF.
      k.b1 = -t;
      k.b2 = t * 0.5f;
      break;
    case BPF:
      // At f0 this numerator equals what is left of the denominator, so the peak is 0 dB at any
      // width. BPFP uses half the sine instead of alpha, and its peak varies with the width.
      k.b0 = alpha * inv;
      k.b1 = 0.0f;
      k.b2 = -(alpha * inv);
      break;
    case BPFP:
      k.b0 = (0.5f * s) * inv;
      k.b1 = 0.0f;
      k.b2 = (-0.5f * s) * inv;
      break;
    case BSF:
      // Dividing out inv leaves 1, -2c, 1, whose zeros lie on the unit circle at f0: the notch.
      k.b0 = inv;
      k.b1 = (-2.0f * c) * inv;
      k.b2 = inv;
      break;
  }
  return k;
}

// 10^(gain/40) by the double-precision fast exponential.
float model_peak_a(float gain) {
  float g = gain * from_bits(0x3ccccccdu);
  double y = static_cast<double>(g) * 2.302585092994046;
  // v becomes the upper 32 bits of a double, whose exponent field turns a linear step into a
  // power. At gain 0, v = 1072693248 - 60801 = 1072632447, or 0x3FEF127F, which reads back as
  // about 0.97101. The lower 32 bits stay zero.
  double v = std::fma(y, 1512775.375, 1072693248.0) - 60801.0;
  // Casting a double outside the int32_t range is undefined, so the bounds are handled before the
  // cast. The first test catches NaN, which would fail both range tests; it yields 0 and hence a =
  // 0.
  int32_t hi = v != v               ? 0
               : v >= 2147483647.0  ? INT32_MAX
               : v <= -2147483648.0 ? INT32_MIN
                                    : static_cast<int32_t>(v);
  uint64_t word = static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32;
  return static_cast<float>(std::bit_cast<double>(word));
}

float model_peak_k(float bw) {
  // The constants returned beyond the bounds equal the product at the bounds, so k does not jump
  // there. A NaN bw fails both tests and comes out of the product as NaN.
  if (bw < from_bits(0x38d1b717u)) return from_bits(0x38115d0eu);
  if (bw > 4.0f) return from_bits(0x3fb17218u);
  return bw * from_bits(0x3eb17218u);
}

Coeffs model_peak(float f0, float gain, float bw, float fs) {
  float w0 = model_w0(model_clamp_f0(f0, fs), fs);
  // This design takes its sine and cosine from dyx_numeric.h, while the other models use the math
  // library. Swapping in cosf or sinf here could break the bitwise match.
  float c = dyx_fast_cos(w0);
  float s = dyx_fast_sin(w0);
  float a = model_peak_a(gain);
  float alpha = sinhf((w0 * model_peak_k(bw)) / s) * s;
  // The numerator carries alpha * a and the denominator alpha / a, so the gain at f0 is a squared.
  // For 6 dB, a = 1.4403 gives about 2.074, or 6.34 dB.
  float r = alpha / a;
  float inv = 1.0f / (r + 1.0f);
  Coeffs k;
  k.b0 = std::fma(a, alpha, 1.0f) * inv;
  k.b1 = (-2.0f * c) * inv;
  k.b2 = std::fma(-a, alpha, 1.0f) * inv;
  k.a1 = k.b1;
  // Negating last matters when r is 1: this form gives -0.0, while (1 - r) * inv would give 0.0,
  // and expect_same tells them apart.
  k.a2 = -((r - 1.0f) * inv);
  return k;
}

Coeffs model_shelf(bool high, float f0, float gain, float slope, float fs) {
  float s, c;
  sincosf(model_w0(model_clamp_f0(f0, fs), fs), &s, &c);
  // powf gives exactly 1 for 0 dB, unlike the peaking design's fast exponential.
  float a = powf(10.0f, gain * 0.025f);
  float x = std::fma(a, a, 1.0f);
  // Slopes below 1e-4 divide by 1e-4, and slopes above 1 skip the division, as if they were 1. The
  // negated test sends a NaN slope into the division, so it reaches the coefficients.
  if (slope < 1e-4f) {
    x = x / 1e-4f;
  } else if (!(slope > 1.0f)) {
    x = x / slope;
  }
  float p = a + 1.0f, mm = a - 1.0f;
  // With slope 1 the radicand is a*a + 1 - (a - 1)*(a - 1) = 2a. The upper clamp keeps it
  // positive: at 6 dB, a is about 1.4125, and dividing by a slope of 20 would leave 0.150 - 0.170,
  // whose root is NaN.
  float m = sqrtf(std::fma(-mm, mm, x));
  float na1 = (-a) - 1.0f;
  Coeffs k;
  // The shelves differ in the sign of the cosine terms, but also in how the factors are grouped,
  // as in (inv + inv) * a against (inv * -2) * a. Folding the branches into one with a sign flag
  // could change rounding.
  if (!high) {
    float inv = 1.0f / std::fma(s, m, std::fma(mm, c, p));
    k.b0 = std::fma(s, m, std::fma(-mm, c, p)) * (a * inv);
    k.b1 = ((inv + inv) * a) * std::fma(-p, c, mm);
    k.b2 = std::fma(-s, m, std::fma(-mm, c, p)) * (a * inv);
    k.a1 = ((-inv) + (-inv)) * std::fma(p, c, mm);
    k.a2 = std::fma(s, m, std::fma(-mm, c, na1)) * (-inv);
  } else {
    float inv = 1.0f / std::fma(s, m, std::fma(-mm, c, p));
    k.b0 = std::fma(s, m, std::fma(mm, c, p)) * (a * inv);
    k.b1 = ((inv * -2.0f) * a) * std::fma(p, c, mm);
    k.b2 = std::fma(-s, m, std::fma(mm, c, p)) * (a * inv);
    k.a1 = std::fma(-p, c, mm) * (inv + inv);
    k.a2 = -(inv * std::fma(s, m, std::fma(mm, c, na1)));
  }
  return k;
}

using ModeSetter = void (*)(biquad_state*, int, float, float, float);
using GainSetter = void (*)(biquad_state*, float, float, float, float);

const ModeSetter kModeSetters[] = {biquad_setAPF_RBJ, biquad_setLPF_RBJ,  biquad_setHPF_RBJ,
                                   biquad_setBPF_RBJ, biquad_setBPFP_RBJ, biquad_setBSF_RBJ};
const char* const kModeNames[] = {"APF", "LPF", "HPF", "BPF", "BPFP", "BSF"};

Coeffs design_mode(int d, int mode, float f0, float width, float fs) {
  biquad_state s{};
  kModeSetters[d](&s, mode, f0, width, fs);
  return of(s);
}

// width means bandwidth for the peaking setter and slope for the two shelf setters.
Coeffs design_gain(GainSetter set, float f0, float gain, float width, float fs) {
  biquad_state s{};
  set(&s, f0, gain, width, fs);
  return of(s);
}

// ---- Parameters: random ones and the edges. ----

struct Params {
  float f0, width, gain, fs;
};

std::vector<Params> parameter_set() {
  std::vector<Params> ps = {
      {1000.0f, 1.0f, 6.0f, 16000.0f},    {0.0f, 1.0f, 3.0f, 16000.0f},    // f0 = 0
      {8000.0f, 1.0f, -3.0f, 16000.0f},   {0.4f, 0.5f, 12.0f, 48000.0f},   // fs/2; below 1 Hz
      {30000.0f, 2.0f, -12.0f, 48000.0f}, {500.0f, 1e-6f, 1.0f, 8000.0f},  // above fs/2; tiny width
      {500.0f, 9.0f, -1.0f, 8000.0f},     {200.0f, 1e-4f, 0.0f, 44100.0f},  // wide; width at bound
      {200.0f, 4.0f, 0.0f, 44100.0f},     {NAN, 1.0f, 2.0f, 16000.0f},      // NaN f0
      {300.0f, NAN, 2.0f, 16000.0f},      {3000.0f, 0.7f, 1.0f, 16000.0f},
  };
  std::mt19937 rng(20240611u);
  std::uniform_real_distribution<float> u01(0.0f, 1.0f);
  const float rates[] = {8000.0f, 16000.0f, 44100.0f, 48000.0f, 96000.0f};
  for (int i = 0; i < 200; ++i) {
    // Every fourth set draws a rate between 4000 and 94000 Hz; the others pick from the table.
    float fs = i % 4 ? rates[rng() % 5] : 4000.0f + 90000.0f * u01(rng);
    // f0 runs up to 0.6 fs, so about one in six lies above fs/2. The product of two draws crowds
    // the widths toward 0, and gains span -30 to 30 dB.
    ps.push_back({fs * 0.6f * u01(rng), 5.0f * u01(rng) * u01(rng), 60.0f * u01(rng) - 30.0f, fs});
  }
  return ps;
}

// ---- Record and life cycle. ----

TEST(Biquad, RecordLayout) {
  EXPECT_EQ(sizeof(biquad_state), 7 * sizeof(float));
  EXPECT_EQ(offsetof(biquad_state, a1), 0u);
  EXPECT_EQ(offsetof(biquad_state, a2), 4u);
  EXPECT_EQ(offsetof(biquad_state, b0), 8u);
  EXPECT_EQ(offsetof(biquad_state, b1), 12u);
  EXPECT_EQ(offsetof(biquad_state, b2), 16u);
  EXPECT_EQ(offsetof(biquad_state, w1), 20u);
  EXPECT_EQ(offsetof(biquad_state, w2), 24u);
}

TEST(Biquad, InitDestroy) {
  biquad_state* s = biquad_init();
  ASSERT_NE(s, nullptr);
  const biquad_state zero{};
  EXPECT_EQ(std::memcmp(s, &zero, sizeof zero), 0);
  EXPECT_EQ(biquad_destroy(s), 0);
  EXPECT_EQ(biquad_destroy(nullptr), -1);
  EXPECT_EQ(alloc_hook::check_each_failure(biquad_init, biquad_destroy), 1);
}

TEST(Biquad, NullRecordIsIgnored) {
  const float c[5] = {1, 2, 3, 4, 5};
  biquad_mute(nullptr);
  biquad_setCoefficients(nullptr, c);
  for (ModeSetter set : kModeSetters) set(nullptr, 0, 1000.0f, 1.0f, 16000.0f);
  biquad_setPeakEQ_RBJ(nullptr, 1000.0f, 6.0f, 1.0f, 16000.0f);
  biquad_setLSF_RBJ(nullptr, 1000.0f, 6.0f, 1.0f, 16000.0f);
  biquad_setHSF_RBJ(nullptr, 1000.0f, 6.0f, 1.0f, 16000.0f);
  EXPECT_EQ(bits(biquad_process(nullptr, 1.0f)), bits(0.0f));
}

// A fresh section outputs 0 while its delay line follows the input.
TEST(Biquad, FreshSectionOutputsZero) {
  biquad_state* s = biquad_init();
  const float in[] = {0.5f, -3.0f, 1e30f, -0.0f, 7.25f, -2.5f};
  for (float x : in) EXPECT_EQ(biquad_process(s, x), 0.0f);
  // With a1 and a2 at zero, w is the input itself, so the delay line holds the last two inputs,
  // newest in w1.
  EXPECT_EQ(s->w1, -2.5f);
  EXPECT_EQ(s->w2, 7.25f);
  biquad_destroy(s);
}

TEST(Biquad, SetCoefficientsOrderAndIdentityAndDelay) {
  biquad_state s{};
  const float raw[5] = {1.5f, -2.5f, 3.5f, -4.5f, 5.5f};  // b0 b1 b2 a1 a2
  biquad_setCoefficients(&s, raw);
  expect_same(of(s), {-4.5f, 5.5f, 1.5f, -2.5f, 3.5f}, "copied");

  const float pass[5] = {1, 0, 0, 0, 0}, delay[5] = {0, 1, 0, 0, 0};
  // 3e-40 is a subnormal float, so flushing subnormals to zero would fail this test.
  const float in[] = {0.25f, -1.0f, 3e-40f, 1e20f, -7.0f};
  biquad_state p{}, d{};
  biquad_setCoefficients(&p, pass);
  biquad_setCoefficients(&d, delay);
  float prev = 0.0f;
  for (float x : in) {
    EXPECT_EQ(bits(biquad_process(&p, x)), bits(x));
    EXPECT_EQ(bits(biquad_process(&d, x)), bits(prev));
    prev = x;
  }
}

TEST(Biquad, DesignsKeepDelayLineAndMuteKeepsCoefficients) {
  biquad_state s{};
  biquad_setLPF_RBJ(&s, 1, 1000.0f, 0.35f, 16000.0f);
  for (float x : {1.0f, -0.5f, 0.25f}) biquad_process(&s, x);
  const float w1 = s.w1, w2 = s.w2;
  // A zero delay line would make the checks below pass without showing that the designs left it
  // alone.
  ASSERT_NE(w1, 0.0f);
  biquad_setHSF_RBJ(&s, 2000.0f, 3.0f, 1.0f, 16000.0f);
  biquad_setPeakEQ_RBJ(&s, 2000.0f, 3.0f, 1.0f, 16000.0f);
  const float raw[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
  biquad_setCoefficients(&s, raw);
  EXPECT_EQ(bits(s.w1), bits(w1));
  EXPECT_EQ(bits(s.w2), bits(w2));
  biquad_mute(&s);
  EXPECT_EQ(bits(s.w1), 0u);
  EXPECT_EQ(bits(s.w2), 0u);
  expect_same(of(s), {0.4f, 0.5f, 0.1f, 0.2f, 0.3f}, "after mute");
}

// ---- The section step. ----

TEST(Biquad, ProcessMatchesFusedSteps) {
  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  biquad_state s{};
  float a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0, w1 = 0, w2 = 0;
  for (int i = 0; i < 2000; ++i) {
    if (i % 250 == 0) {
      // A design change between samples; the delay line carries over.
      const float raw[5] = {u(rng), u(rng), u(rng), 1.8f * u(rng), 0.9f * u(rng)};
      biquad_setCoefficients(&s, raw);
      // raw is in b0, b1, b2, a1, a2 order. w1 and w2 are deliberately not reset, matching the
      // section.
      b0 = raw[0], b1 = raw[1], b2 = raw[2], a1 = raw[3], a2 = raw[4];
    }
    float x = u(rng);
    float w = std::fma(-a2, w2, std::fma(-a1, w1, x));
    float y = std::fma(w2, b2, std::fma(b0, w, w1 * b1));
    w2 = w1;
    w1 = w;
    ASSERT_EQ(bits(biquad_process(&s, x)), bits(y)) << "sample " << i;
  }
  EXPECT_EQ(bits(s.w1), bits(w1));
  EXPECT_EQ(bits(s.w2), bits(w2));
}

// ---- biquad_calcAlpha and the designs against the model. ----

TEST(Biquad, CalcAlphaModes) {
  const float fs = 16000.0f;
  for (float f0 : {100.0f, 1000.0f, 5000.0f}) {
    float w0 = model_w0(f0, fs);
    // Doubling 0.25 is exact, so this expectation checks mode 1 without going through model_alpha.
    EXPECT_EQ(bits(biquad_calcAlpha(1, f0, 0.25f, fs)), bits(0.5f * sinf(w0)));
    EXPECT_EQ(bits(biquad_calcAlpha(2, f0, 0.25f, fs)), bits(0.0f));
    EXPECT_EQ(bits(biquad_calcAlpha(-1, f0, 0.25f, fs)), bits(0.0f));
  }
  for (const Params& p : parameter_set())
    for (int mode : {0, 1, 7}) {
      ASSERT_EQ(bits(biquad_calcAlpha(mode, p.f0, p.width, p.fs)),
                bits(model_alpha(mode, p.f0, p.width, p.fs)))
          << "mode " << mode << " f0 " << p.f0 << " width " << p.width << " fs " << p.fs;
    }
}

TEST(Biquad, ModeDesignsMatchModel) {
  for (const Params& p : parameter_set())
    for (int d = 0; d < 6; ++d)
      for (int mode : {0, 1, 2, -1}) {
        SCOPED_TRACE(testing::Message() << kModeNames[d] << " mode " << mode << " f0 " << p.f0
                                        << " width " << p.width << " fs " << p.fs);
        expect_same(design_mode(d, mode, p.f0, p.width, p.fs),
                    model_mode(static_cast<Design>(d), mode, p.f0, p.width, p.fs), "");
        // Stops at the first mismatch; 212 parameter sets, 6 designs and 4 modes make 5088
        // combinations that could otherwise all report.
        if (::testing::Test::HasFailure()) return;
      }
}

TEST(Biquad, ModeDesignEdges) {
  // Without alpha the poles sit on the unit circle.
  for (int d = 0; d < 6; ++d) EXPECT_EQ(design_mode(d, 2, 1000.0f, 1.0f, 16000.0f).a2, 1.0f);
  // f0 is not clamped: 0 and fs/2 leave NaN coefficients in mode 0.
  for (float f0 : {0.0f, 8000.0f}) {
    // At 0, alpha is NaN. At 8000, w0 is pi rounded to float, whose sine is a tiny negative
    // number; sinh overflows, alpha becomes infinite and inv 0, so a2 is infinity times 0, a NaN,
    // while b0 stays finite.
    Coeffs k = design_mode(LPF, 0, f0, 1.0f, 16000.0f);
    EXPECT_TRUE(std::isnan(k.a2) || std::isnan(k.b0)) << f0;
  }
}

TEST(Biquad, PeakingDesignMatchesModel) {
  // The coarse fast exponential: 0 dB is not unity. Its high word saturates, so
  // -inf gives -0.0 and +inf a NaN.
  EXPECT_EQ(bits(model_peak_a(0.0f)), bits(0.9710078f));
  // The exact value is about 1.4125, so the approximation is some 2 percent high here.
  EXPECT_EQ(bits(model_peak_a(6.0f)), bits(1.4403048f));
  EXPECT_EQ(bits(model_peak_a(-6.0f)), bits(0.7218628f));
  EXPECT_EQ(bits(model_peak_a(-INFINITY)), bits(-0.0f));
  EXPECT_TRUE(std::isnan(model_peak_a(INFINITY)));
  std::vector<Params> ps = parameter_set();
  // Gains that drive the exponential's integer conversion to its bounds and to NaN.
  for (float gain : {-6.0f, 20000.0f, -20000.0f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN})
    ps.push_back({1000.0f, 1.0f, gain, 16000.0f});
  for (const Params& p : ps) {
    SCOPED_TRACE(testing::Message()
                 << "f0 " << p.f0 << " gain " << p.gain << " bw " << p.width << " fs " << p.fs);
    expect_same(design_gain(biquad_setPeakEQ_RBJ, p.f0, p.gain, p.width, p.fs),
                model_peak(p.f0, p.gain, p.width, p.fs), "");
    if (HasFailure()) return;
  }
}

TEST(Biquad, ShelfDesignsMatchModel) {
  struct Case {
    Params p;
    float slope;
  };
  // Width 9 becomes slope 3.6, and the set's NaN width carries over as a NaN slope.
  std::vector<Case> cases;
  // Slopes above 1 as well as below.
  for (const Params& p : parameter_set()) cases.push_back({p, p.width * 0.4f});
  for (float slope : {0.0f, 1e-6f, 1e-4f, 0.3f, 1.0f, 1.5f, NAN})
    cases.push_back({{700.0f, 0, 5.0f, 16000.0f}, slope});
  for (const Case& c : cases) {
    const Params& p = c.p;
    SCOPED_TRACE(testing::Message()
                 << "f0 " << p.f0 << " gain " << p.gain << " slope " << c.slope << " fs " << p.fs);
    expect_same(design_gain(biquad_setLSF_RBJ, p.f0, p.gain, c.slope, p.fs),
                model_shelf(false, p.f0, p.gain, c.slope, p.fs), "LSF");
    expect_same(design_gain(biquad_setHSF_RBJ, p.f0, p.gain, c.slope, p.fs),
                model_shelf(true, p.f0, p.gain, c.slope, p.fs), "HSF");
    if (HasFailure()) return;
  }
}

// The clamps: values beyond a bound design exactly what the bound designs.
TEST(Biquad, ClampsOfGainDesigns) {
  const float fs = 16000.0f;
  struct Case {
    GainSetter set;
    float f0, width, f0_bound, width_bound;
  };
  const Case cases[] = {
      {biquad_setPeakEQ_RBJ, 0.2f, 1.0f, 1.0f, 1.0f},
      {biquad_setPeakEQ_RBJ, 1000.0f, 1e-6f, 1000.0f, 1e-4f},
      {biquad_setPeakEQ_RBJ, 1000.0f, 9.0f, 1000.0f, 4.0f},
      {biquad_setPeakEQ_RBJ, 9000.0f, 1.0f, 8000.0f, 1.0f},
      {biquad_setLSF_RBJ, -5.0f, 1.0f, 1.0f, 1.0f},
      {biquad_setLSF_RBJ, 1000.0f, 1e-7f, 1000.0f, 1e-4f},
      {biquad_setLSF_RBJ, 1000.0f, 3.0f, 1000.0f, 1.0f},
      {biquad_setHSF_RBJ, 12000.0f, 0.5f, 8000.0f, 0.5f},
      {biquad_setHSF_RBJ, 1000.0f, 0.0f, 1000.0f, 1e-4f},
      {biquad_setHSF_RBJ, 1000.0f, 20.0f, 1000.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f0 " << c.f0 << " width " << c.width);
    // The library is compared with itself, so no model is involved. For the peaking case at 9000
    // Hz the bound is fs/2, where some coefficients are NaN, and the match relies on pattern
    // treating NaNs as equal.
    expect_same(design_gain(c.set, c.f0, 4.0f, c.width, fs),
                design_gain(c.set, c.f0_bound, 4.0f, c.width_bound, fs), "");
  }
  // The peaking design's k at the two bounds.
  EXPECT_EQ(bits(model_peak_k(1e-4f)), 0x38115d0eu);
  EXPECT_EQ(bits(model_peak_k(4.0f)), 0x3fb17218u);
}

TEST(Biquad, PeakingAtNyquistGivesNaN) {
  biquad_state s{};
  biquad_setPeakEQ_RBJ(&s, 8000.0f, 6.0f, 1.0f, 16000.0f);
  // An infinite r drives inv to 0. Numerators that contain alpha or r are infinite too and turn
  // into NaN, while b1 and a1 hold just the finite cosine and become 0.
  EXPECT_TRUE(std::isnan(s.b0) && std::isnan(s.b2) && std::isnan(s.a2));
  EXPECT_EQ(s.b1, 0.0f);
  EXPECT_EQ(s.a1, 0.0f);
  EXPECT_TRUE(std::isnan(biquad_process(&s, 0.5f)));
}

// ---- Responses: what each design is for, from a double-precision |H|. ----

double response_db(const Coeffs& k, double f, double fs) {
  // z1 is a one-sample delay at frequency f, a point on the unit circle, so num / den is the
  // section's response there. An exact zero gives minus infinity dB, which still counts as below
  // -60.
  std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs), z2 = z1 * z1;
  std::complex<double> num =
      static_cast<double>(k.b0) + static_cast<double>(k.b1) * z1 + static_cast<double>(k.b2) * z2;
  std::complex<double> den = 1.0 + static_cast<double>(k.a1) * z1 + static_cast<double>(k.a2) * z2;
  return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

TEST(Biquad, ResponsesFollowTheCookbook) {
  const double fs = 16000.0;
  const float q707 = 0.25f / 0.70710678f;  // product form: 2 * width = 1 / (2Q)
  struct Case {
    const char* what;
    Coeffs k;
    double f, db, tol;
  };
  const Case cases[] = {
      {"LPF -3 dB at f0", design_mode(LPF, 1, 1000.0f, q707, 16000.0f), 1000.0, -3.0103, 0.01},
      {"LPF passband", design_mode(LPF, 1, 1000.0f, q707, 16000.0f), 10.0, 0.0, 0.01},
      {"HPF -3 dB at f0", design_mode(HPF, 1, 1000.0f, q707, 16000.0f), 1000.0, -3.0103, 0.01},
      {"HPF passband", design_mode(HPF, 1, 1000.0f, q707, 16000.0f), 7990.0, 0.0, 0.01},
      {"APF flat", design_mode(APF, 0, 1000.0f, 1.0f, 16000.0f), 2345.0, 0.0, 1e-4},
      {"BPF 0 dB peak", design_mode(BPF, 0, 2000.0f, 1.0f, 16000.0f), 2000.0, 0.0, 1e-3},
      {"BSF notch", design_mode(BSF, 0, 2000.0f, 1.0f, 16000.0f), 2000.0, -60.0, 100.0},
      {"peak 0 dB is 0.51 dB low", design_gain(biquad_setPeakEQ_RBJ, 1000.0f, 0.0f, 1.0f, 16000.0f),
       1000.0, -0.51, 0.02},
      {"peak +6 dB", design_gain(biquad_setPeakEQ_RBJ, 1000.0f, 6.0f, 1.0f, 16000.0f), 1000.0, 6.34,
       0.02},
      {"LSF +6 dB at 0 Hz", design_gain(biquad_setLSF_RBJ, 500.0f, 6.0f, 1.0f, 16000.0f), 0.0, 6.0,
       1e-3},
      {"LSF 0 dB at fs/2", design_gain(biquad_setLSF_RBJ, 500.0f, 6.0f, 1.0f, 16000.0f), 8000.0,
       0.0, 1e-3},
      {"LSF half gain at f0", design_gain(biquad_setLSF_RBJ, 500.0f, 6.0f, 1.0f, 16000.0f), 500.0,
       3.0, 0.01},
      {"HSF 0 dB at 0 Hz", design_gain(biquad_setHSF_RBJ, 500.0f, 6.0f, 1.0f, 16000.0f), 0.0, 0.0,
       1e-3},
      {"HSF +6 dB at fs/2", design_gain(biquad_setHSF_RBJ, 500.0f, 6.0f, 1.0f, 16000.0f), 8000.0,
       6.0, 1e-3},
  };
  for (const Case& c : cases) {
    double db = response_db(c.k, c.f, fs);
    // An expected value of -60 or lower marks an upper limit instead of a target, and tol is then
    // not used.
    if (c.db <= -60.0) {
      EXPECT_LT(db, -60.0) << c.what;
    } else {
      EXPECT_NEAR(db, c.db, c.tol) << c.what;
    }
  }
}

// Mode 0 reads width in octaves: the -3 dB points of the band-pass lie that far apart.
TEST(Biquad, BandwidthInOctaves) {
  const double fs = 16000.0, f0 = 1500.0;
  for (float bw : {0.5f, 1.0f, 2.0f}) {
    Coeffs k = design_mode(BPF, 0, static_cast<float>(f0), bw, static_cast<float>(fs));
    auto edge = [&](double lo, double hi) {  // bisect |H| = -3 dB between lo and hi
      // The crossing stays between lo and hi whichever end is louder. When rising, a midpoint
      // below -3 dB replaces lo; when falling, it replaces hi.
      bool rising = response_db(k, lo, fs) < response_db(k, hi, fs);
      // Sixty halvings shrink the widest interval, about 6500 Hz, below the spacing of doubles at
      // these frequencies.
      for (int i = 0; i < 60; ++i) {
        double mid = 0.5 * (lo + hi);
        ((response_db(k, mid, fs) < -3.0103) == rising ? lo : hi) = mid;
      }
      return lo;
    };
    // The peak at f0 is 0 dB, so each search runs from one side of its crossing to the other. The
    // outer ends stop 1 Hz short of 0 and fs/2, where the band-pass response is zero and its log
    // infinite.
    double octaves = std::log2(edge(f0, fs / 2 - 1.0) / edge(1.0, f0));
    EXPECT_NEAR(octaves, static_cast<double>(bw), 0.025 * static_cast<double>(bw))
        << bw;  // the cookbook's warping correction is close, not exact
  }
}

}  // namespace
