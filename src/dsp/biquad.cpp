// One biquad section and the Audio EQ Cookbook designs.
#include "biquad.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "dsp/biquad_design.h"
#include "dyx_numeric.h"
#include "numeric/fastexp.h"

namespace dyx::biquad {
namespace {

constexpr double k2PiD = std::bit_cast<double>(0x401921FB54442D18ull);      // 6.283185307179586
constexpr double kLn2HalfD = std::bit_cast<double>(0x3FD62E42FEFA39EFull);  // 0.34657359027997264
constexpr double kLn10D = std::bit_cast<double>(0x40026BB1BBB55516ull);     // 2.302585092994046
constexpr float kLn2HalfF = std::bit_cast<float>(0x3EB17218u);              // 0.3465736
constexpr float kGainScale = std::bit_cast<float>(0x3CCCCCCDu);  // 0.025: dB to A = 10^(g/40)
constexpr float kMinWidth = std::bit_cast<float>(0x38D1B717u);   // 1e-4
constexpr float kMaxBandwidth = 4.0f;

// w0 = 2 pi f0 / fs in double precision, rounded once.
inline float omega0(float f0, float fs) {
  // For example, f0 = 1000 at fs = 48000 gives 0.1309.
  return static_cast<float>(static_cast<double>(f0) * k2PiD / static_cast<double>(fs));
}

// The peaking and shelf designs hold f0 to [1, fs/2]; NaN passes.
inline float clamp_f0(float f0, float fs) {
  // This test comes first, so 1 wins even where fs/2 is below 1. At fs = 48000, f0 = 30000 becomes
  // 24000.
  if (f0 < 1.0f) return 1.0f;
  float nyquist = fs * 0.5f;
  return nyquist < f0 ? nyquist : f0;
}

}  // namespace

Coeffs mode_design(Kind kind, int mode, float f0, float width, float fs) {
  float w0 = omega0(f0, fs);
  float s = 0.0f;
  float c;
  // Only BPFP has the sine in its numerator; biquad_calcAlpha takes its own sine for alpha.
  if (kind == Kind::BPFP) {
    sincosf(w0, &s, &c);
  } else {
    c = cosf(w0);
  }
  float alpha = biquad_calcAlpha(mode, f0, width, fs);
  // This is 1/a0, folded into every coefficient so that the per-sample step needs no division.
  // Alpha = 0.25 gives inv = 0.8 and a2 = 0.6.
  float inv = 1.0f / (alpha + 1.0f);
  float m2c = (-2.0f * c) * inv;
  Coeffs k;
  k.a1 = m2c;
  k.a2 = (1.0f - alpha) * inv;
  switch (kind) {
    case Kind::APF:
      // The numerator is the denominator in reverse order, which keeps the magnitude at 1 and
      // changes only the phase.
      k.b0 = (1.0f - alpha) * inv;
      k.b1 = m2c;
      k.b2 = (1.0f + alpha) * inv;
      break;
    case Kind::LPF: {
      // b0 - b1 + b2 = 0 puts a null at fs/2, and numerator and denominator have equal sums, so DC
      // passes with gain 1.
      float t = (1.0f - c) * inv;
      k.b0 = t * 0.5f;
      k.b1 = t;
      k.b2 = t * 0.5f;
      break;
    }
    case Kind::HPF: {
      // The negative b1 makes the numerator sum to 0, which blocks DC; the gain at fs/2 is 1.
      float t = (1.0f + c) * inv;
      k.b0 = t * 0.5f;
      k.b1 = -t;
      k.b2 = t * 0.5f;
      break;
    }
    case Kind::BPF:
      // The gain at f0 is 1 for any positive alpha; BPFP below has s / (2 * alpha) there instead.
      k.b0 = alpha * inv;
      k.b1 = 0.0f;
      k.b2 = -(alpha * inv);
      break;
    case Kind::BPFP:
      k.b0 = (0.5f * s) * inv;
      k.b1 = 0.0f;
      k.b2 = (-0.5f * s) * inv;
      break;
    case Kind::BSF:
      // The zeros sit on the unit circle at w0, so f0 itself is cancelled.
      k.b0 = inv;
      k.b1 = m2c;
      k.b2 = inv;
      break;
  }
  return k;
}

Coeffs peak_design(float f0, float gain, float bw, float fs) {
  float w0 = omega0(clamp_f0(f0, fs), fs);
  float c = dyx_fast_cos(w0);
  float s = dyx_fast_sin(w0);
  // A = 10^(gain/40) by the double-precision fast exponential.
  float g = gain * kGainScale;
  // For gain = 20, g = 0.5 and a = 3.162; the gain at f0 is a squared, a factor of 10.
  float a = static_cast<float>(fast_exp_d(static_cast<double>(g) * kLn10D));
  if (bw < kMinWidth) {
    bw = kMinWidth;
  } else if (bw > kMaxBandwidth) {
    bw = kMaxBandwidth;
  }
  float k = bw * kLn2HalfF;
  // The same bandwidth formula as mode 0 of biquad_calcAlpha, but in single precision, so the two
  // can differ in the last bits.
  float alpha = sinhf((w0 * k) / s) * s;
  float r = alpha / a;
  float inv = 1.0f / (r + 1.0f);
  Coeffs q;
  q.b0 = std::fma(a, alpha, 1.0f) * inv;
  q.b1 = (-2.0f * c) * inv;
  q.b2 = std::fma(-a, alpha, 1.0f) * inv;
  q.a1 = q.b1;
  q.a2 = -((r - 1.0f) * inv);
  return q;
}

namespace {

// What both shelves share: s, c, A, s*m = 2 sqrt(A) alpha, P = A + 1, M = A - 1.
struct Shelf {
  float s, c, a, m, p, mm;
};

Shelf shelf_terms(float f0, float gain, float slope, float fs) {
  Shelf t;
  sincosf(omega0(clamp_f0(f0, fs), fs), &t.s, &t.c);
  t.a = powf(10.0f, gain * kGainScale);
  float x = std::fma(t.a, t.a, 1.0f);
  // A slope above 1 acts as 1, and one below 1e-4 as 1e-4. The division therefore never shrinks x,
  // so x - (A - 1)^2 is at least 2A and the square root below gets a positive argument. A NaN
  // slope takes the second branch and stays NaN.
  if (slope < kMinWidth) {
    x = x / kMinWidth;
  } else if (!(slope > 1.0f)) {
    x = x / slope;
  }
  t.p = t.a + 1.0f;
  t.mm = t.a - 1.0f;
  t.m = sqrtf(std::fma(-t.mm, t.mm, x));
  return t;
}

}  // namespace

Coeffs low_shelf_design(float f0, float gain, float slope, float fs) {
  // The gain is A squared at DC and 1 at fs/2.
  Shelf t = shelf_terms(f0, gain, slope, fs);
  float inv = 1.0f / std::fma(t.s, t.m, std::fma(t.mm, t.c, t.p));
  float ainv = t.a * inv;
  float base = std::fma(-t.mm, t.c, t.p);
  Coeffs q;
  q.b0 = std::fma(t.s, t.m, base) * ainv;
  q.b1 = ((inv + inv) * t.a) * std::fma(-t.p, t.c, t.mm);
  q.b2 = std::fma(-t.s, t.m, base) * ainv;
  q.a1 = ((-inv) + (-inv)) * std::fma(t.p, t.c, t.mm);
  q.a2 = std::fma(t.s, t.m, std::fma(-t.mm, t.c, (-t.a) - 1.0f)) * (-inv);
  return q;
}

Coeffs high_shelf_design(float f0, float gain, float slope, float fs) {
  Shelf t = shelf_terms(f0, gain, slope, fs);
  // Against the low shelf, every cosine term changes sign, and b1 and a1 are negated as well; this
  // moves the A squared gain to fs/2.
  float inv = 1.0f / std::fma(t.s, t.m, std::fma(-t.mm, t.c, t.p));
  float ainv = t.a * inv;
  float base = std::fma(t.mm, t.c, t.p);
  Coeffs q;
  q.b0 = std::fma(t.s, t.m, base) * ainv;
  q.b1 = ((inv * -2.0f) * t.a) * std::fma(t.p, t.c, t.mm);
  q.b2 = std::fma(-t.s, t.m, base) * ainv;
  q.a1 = std::fma(-t.p, t.c, t.mm) * (inv + inv);
  q.a2 = -(inv * std::fma(t.s, t.m, std::fma(t.mm, t.c, (-t.a) - 1.0f)));
  return q;
}

}  // namespace dyx::biquad

namespace {

using dyx::biquad::Coeffs;
using dyx::biquad::Kind;

// The delay values w1 and w2 are left alone, so a running section can be retuned without a reset.
void set(biquad_state* bq, const Coeffs& k) {
  if (!bq) return;
  bq->a1 = k.a1;
  bq->a2 = k.a2;
  bq->b0 = k.b0;
  bq->b1 = k.b1;
  bq->b2 = k.b2;
}

void set_mode(biquad_state* bq, Kind kind, int mode, float f0, float width, float fs) {
  set(bq, dyx::biquad::mode_design(kind, mode, f0, width, fs));
}

}  // namespace

extern "C" {

// All coefficients start at zero, so the section outputs zero until a setter has run.
biquad_state* biquad_init(void) {
  return static_cast<biquad_state*>(calloc(1, sizeof(biquad_state)));
}

int biquad_destroy(biquad_state* bq) {
  if (!bq) return -1;
  free(bq);
  return 0;
}

void biquad_mute(biquad_state* bq) {
  if (!bq) return;
  bq->w1 = 0.0f;
  bq->w2 = 0.0f;
}

DYX_FMA_CLONES float biquad_process(biquad_state* bq, float x) {
  if (!bq) return 0.0f;
  return dyx::biquad::section_step(x, bq->a1, bq->a2, bq->b0, bq->b1, bq->b2, bq->w1, bq->w2);
}

// The array order is b0, b1, b2, a1, a2, already divided by a0, with a1 and a2 in the sign that
// section_step subtracts. The five values are read before the null test on bq.
void biquad_setCoefficients(biquad_state* bq, const float* coeffs) {
  set(bq, Coeffs{coeffs[3], coeffs[4], coeffs[0], coeffs[1], coeffs[2]});
}

// In mode 0 width is a bandwidth in octaves, and the division by sin(w0) needs f0 above 0. In mode
// 1 alpha is 2 * width * sin(w0): width = 0.5 at f0 = fs/4 gives 1.
float biquad_calcAlpha(int mode, float f0, float width, float fs) {
  using namespace dyx::biquad;
  float w0 = omega0(f0, fs);
  float s = sinf(w0);
  if (mode == 0) {
    double sd = static_cast<double>(s);
    double arg = static_cast<double>(width) * kLn2HalfD * static_cast<double>(w0) / sd;
    return static_cast<float>(sinh(arg) * sd);
  }
  if (mode == 1) return (width + width) * s;
  return 0.0f;
}

// Unlike the peaking and shelf setters, this one and the five below pass f0 on unclamped.
void biquad_setAPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs) {
  set_mode(bq, Kind::APF, mode, f0, width, fs);
}
void biquad_setLPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs) {
  set_mode(bq, Kind::LPF, mode, f0, width, fs);
}
void biquad_setHPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs) {
  set_mode(bq, Kind::HPF, mode, f0, width, fs);
}
void biquad_setBPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs) {
  set_mode(bq, Kind::BPF, mode, f0, width, fs);
}
void biquad_setBPFP_RBJ(biquad_state* bq, int mode, float f0, float width, float fs) {
  set_mode(bq, Kind::BPFP, mode, f0, width, fs);
}
void biquad_setBSF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs) {
  set_mode(bq, Kind::BSF, mode, f0, width, fs);
}

void biquad_setPeakEQ_RBJ(biquad_state* bq, float f0, float gain, float bw, float fs) {
  set(bq, dyx::biquad::peak_design(f0, gain, bw, fs));
}
void biquad_setLSF_RBJ(biquad_state* bq, float f0, float gain, float slope, float fs) {
  set(bq, dyx::biquad::low_shelf_design(f0, gain, slope, fs));
}
void biquad_setHSF_RBJ(biquad_state* bq, float f0, float gain, float slope, float fs) {
  set(bq, dyx::biquad::high_shelf_design(f0, gain, slope, fs));
}

}  // extern "C"
