// Fast scalar and four-lane approximations.
#include <bit>
#include <cmath>
#include <cstdint>

#include "dyx_numeric.h"
#include "numeric/fastexp.h"
#include "numeric/log2_table.h"
#include "platform/arith.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;
using dyx::bits;
using dyx::from_bits;

namespace {

constexpr double k2Pi = std::bit_cast<double>(0x401921FB54442D18ull);
constexpr double kPi = std::bit_cast<double>(0x400921FB54442D18ull);
constexpr double kHalfPi = std::bit_cast<double>(0x3FF921FB54442D18ull);
constexpr float kFoldDivisor = std::bit_cast<float>(0x40C90FDBu);  // 6.2831855
constexpr float kLn2 = std::bit_cast<float>(0x3F317218u);

constexpr float kSinT2 = std::bit_cast<float>(0x3BF95D4Fu);   // 0.00761
constexpr float kSinC = std::bit_cast<float>(0xBE2A0903u);    // -0.16605
constexpr float kCosT2 = std::bit_cast<float>(0x3D17C1BEu);   // 0.03705
constexpr float kCosC = std::bit_cast<float>(0xBEFE4F76u);    // -0.4967
constexpr float kAtan1 = std::bit_cast<float>(0x3F7FF738u);
constexpr float kAtan3 = std::bit_cast<float>(0xBEA91D04u);
constexpr float kAtan5 = std::bit_cast<float>(0x3E3876E2u);
constexpr float kAtan7 = std::bit_cast<float>(0xBDAE5A36u);
constexpr float kAtan9 = std::bit_cast<float>(0x3CAAAE5Fu);
constexpr float kVSin3 = std::bit_cast<float>(0xBE2AAAABu);
constexpr float kVSin5 = std::bit_cast<float>(0x3C088887u);
constexpr float kVSin7 = std::bit_cast<float>(0xB9500C03u);
constexpr float kVCos2 = std::bit_cast<float>(0xBF000000u);
constexpr float kVCos4 = std::bit_cast<float>(0x3D2AA789u);
constexpr float kVCos6 = std::bit_cast<float>(0xBAB38106u);
constexpr double kExpScale = std::bit_cast<double>(0x3EC71DE3A5005C1Full);  // 2.75573192e-6
constexpr uint32_t kInvSqrtMagic = 0x5F3759DFu;

// The fold shared by sine and cosine.
struct Fold {
  float t;
  float a;     // remainder in [0, 2pi) for x >= -2pi
  float d;     // a - pi, in the second branch
  float sign;  // the sine's sign factor: +1, or -1 in the second branch
  bool upper;
  bool cos_negative;  // for a finite a: the cosine's sign is -1
};

constexpr float kFoldInverse = 1.0f / kFoldDivisor;
constexpr float kFastFoldLimit = 0x1p20f;

// fmodf(s, 6.2831855) without the call, for +0 <= s < 2^20. fmod's result is exact,
// so a remainder found another way has the same bits. q = trunc(s * (1/6.2831855))
// is the true quotient or one more: the rounded reciprocal lies less than 2^-26
// below the exact one, too little for the product to round below an integer that s
// reaches, and the product's own error is far below one. s - q * 6.2831855 in one
// fused step is then exact for the true quotient (the remainder is representable),
// and negative, even after rounding, for one more.
// +0 <= s < 2^20 in one comparison: positive floats order as their bit patterns, and
// the sign bit puts every negative s (and -0) above the limit.
inline bool fast_fold(float s) { return bits(s) < bits(kFastFoldLimit); }
inline float fold_remainder(float s) {
  const float q = static_cast<float>(static_cast<int32_t>(s * kFoldInverse));
  const float r = std::fma(-q, kFoldDivisor, s);
  return r < 0.0f ? std::fma(-(q - 1.0f), kFoldDivisor, s) : r;
}

// The fold of the remainder a: t in [0, pi/2] and the branch taken.
inline Fold fold(float a) {
  Fold f{0.0f, a, 0.0f, 1.0f, false, false};
  if (static_cast<double>(a) <= kPi) {
    float u = static_cast<float>(kPi - static_cast<double>(a));
    f.t = a > u ? u : a;
    f.cos_negative = a > u;
  } else {
    float d = static_cast<float>(static_cast<double>(a) - kPi);
    float u = static_cast<float>(kPi - static_cast<double>(d));
    f.t = d > u ? u : d;
    f.cos_negative = !(d > u);
    f.d = d;
    f.sign = -1.0f;
    f.upper = true;
  }
  return f;
}

// The polynomials, times the sign factor. Where the remainder came from the fast
// fold it is finite, and so is every value below; a product with -1 is then exact
// and rounding is symmetric, so the sign can enter early, off the path of the
// polynomial: (t * p) * s = (t * s) * p and fma(t2, p, 1) * s = fma(t2 * s, p, s).
// A NaN from fmodf is multiplied at the end as the steps say, so that its sign stays.
constexpr float kSignOf[2] = {1.0f, -1.0f};

template <bool Finite>
inline float sin_of(float a) {
  const Fold f = fold(a);
  const float t2 = f.t * f.t;
  float p = std::fma(t2, kSinT2, kSinC);
  p = std::fma(t2, p, 1.0f);
  if (Finite) return (f.t * f.sign) * p;
  return (f.t * p) * dyx::opaque(f.sign);
}

// The cosine's sign: that of d - pi/2 above pi, of pi/2 - a below (zero counts as
// positive); a NaN gives -1. For a finite remainder the fold's own choice tells it:
// below pi, t = u (a > u) exactly when a > pi/2, and above pi, t = u (d > u) exactly
// when d >= pi/2 (every float from 0 to 6.2831855 checked), so the cosine is
// negative where the lower fold takes u and where the upper fold keeps d.
template <bool Finite>
inline float cos_of(float a) {
  const Fold f = fold(a);
  const float t2 = f.t * f.t;
  const float p = std::fma(t2, kCosT2, kCosC);
  if (Finite) {
    const float sign = kSignOf[f.cos_negative];
    return std::fma(t2 * sign, p, sign);
  }
  const bool positive = f.upper ? static_cast<double>(f.d) - kHalfPi >= 0.0
                                : kHalfPi - static_cast<double>(f.a) >= 0.0;
  return std::fma(t2, p, 1.0f) * dyx::opaque(positive ? 1.0f : -1.0f);
}

inline float fold_argument(float x) { return static_cast<float>(static_cast<double>(x) + k2Pi); }

// fast_atan's polynomial, inlined into both arctangents.
inline float atan_poly(float x) {
  float x2 = x * x;
  float p = std::fma(x2, kAtan9, kAtan7);
  p = std::fma(x2, p, kAtan5);
  p = std::fma(x2, p, kAtan3);
  p = std::fma(x2, p, kAtan1);
  return x * p;
}

// Shifting the float's bits right by one roughly halves its exponent, and the subtraction negates
// it, giving a first guess at x^-1/2. For x = 4 the guess is about 0.4831, and one Newton step in
// dyx_fast_invsqrtf brings it to about 0.4992.
inline uint32_t inv_sqrt_seed(float x) {
  return kInvSqrtMagic - static_cast<uint32_t>(static_cast<int32_t>(bits(x)) >> 1);
}

// Two Newton steps refine the hardware-style estimate, each multiplying e by (3 - v * e * e) / 2.
inline L::f32x4 rsqrt2(L::f32x4 v) {
  L::f32x4 e0 = L::rsqrte(v);
  L::f32x4 e1 = L::mul(e0, L::rsqrts(L::mul(v, e0), e0));
  return L::mul(e1, L::rsqrts(L::mul(v, e1), e1));
}

inline L::f32x4 clamp_unit(L::f32x4 r) {
  return L::min(L::max(r, L::dup(-1.0f)), L::dup(1.0f));
}

}  // namespace

extern "C" {

// Nothing to build at run time: dyx_fast_log2 reads dyx::kLog2Table directly.
void dyx_logtab_init(void) {}

// The exponent field gives the whole part, and the top ten mantissa bits pick the table entry. For
// x = 10, e is 3 and the index is 256, a mantissa of 1.25. The sign bit is masked off, so x and -x
// give the same result.
float dyx_fast_log2(float x) {
  uint32_t b = bits(x);
  int e = static_cast<int>((b >> 23) & 0xFF) - 127;
  return static_cast<float>(e) + dyx::kLog2Table[(b >> 13) & 0x3FF];
}

// x + 2pi in [0, 2^20) (x from -2pi to about 166886 pi) takes the fast fold; other
// arguments (below -2pi, large, infinite or NaN) the remainder of fmodf itself.
DYX_FMA_CLONES float dyx_fast_sin(float x) {
  const float s = fold_argument(x);
  if (fast_fold(s)) return sin_of<true>(fold_remainder(s));
  return sin_of<false>(fmodf(s, kFoldDivisor));
}

DYX_FMA_CLONES float dyx_fast_cos(float x) {
  const float s = fold_argument(x);
  if (fast_fold(s)) return cos_of<true>(fold_remainder(s));
  return cos_of<false>(fmodf(s, kFoldDivisor));
}

// The bare polynomial without range reduction, meant for |x| <= 1; dyx_fast_atan handles larger
// inputs.
DYX_FMA_CLONES float fast_atan(float x) { return atan_poly(x); }

DYX_FMA_CLONES float dyx_fast_atan(float x) {
  // Beyond 1 the reciprocal brings the argument back into range: for x = 2 the result is pi/2 -
  // atan(0.5), about 1.107.
  if (x > 1.0f) return static_cast<float>(kHalfPi - static_cast<double>(atan_poly(1.0f / x)));
  if (x < -1.0f) return -static_cast<float>(kHalfPi - static_cast<double>(atan_poly(-1.0f / x)));
  return atan_poly(x);
}

DYX_FMA_CLONES float dyx_fast_atan2(float y, float x) {
  // Dividing by the larger magnitude keeps the ratio within [-1, 1]. For y = -2, x = 1, r is about
  // -0.464 and (pi/2 - r) - pi gives -1.107.
  if (std::fabs(y) >= std::fabs(x)) {
    double r = static_cast<double>(atan_poly(x / y));
    return y > 0.0f ? static_cast<float>(kHalfPi - r) : static_cast<float>((kHalfPi - r) - kPi);
  }
  float r = atan_poly(y / x);
  if (x > 0.0f) return r;
  return y > 0.0f ? static_cast<float>(static_cast<double>(r) + kPi)
                  : static_cast<float>(static_cast<double>(r) - kPi);
}

DYX_FMA_CLONES float dyx_fast_invsqrtf(float x) {
  float y = from_bits(inv_sqrt_seed(x));
  float h = x * 0.5f;
  float t = h * y;
  return std::fma(-y, t, 1.5f) * y;
}

// The final product turns x^-1/2 into the root; for x = 0 the refined guess stays finite, so the
// result is 0.
DYX_FMA_CLONES float dyx_fast_sqrtf(float x) {
  float y0 = from_bits(inv_sqrt_seed(x));
  float h = x * 0.5f;
  float y1 = std::fma(-y0, y0 * h, 1.5f) * y0;
  float y2 = std::fma(-y1, y1 * h, 1.5f) * y1;
  return y2 * x;
}

DYX_FMA_CLONES float dyx_fast_pow(float a, float b) {
  float y = (dyx_fast_log2(a) * kLn2) * b;
  return static_cast<float>(dyx::fast_exp_f(y));
}

// Horner evaluation of the Taylor series to x^9, with every term multiplied by 9! and the scale of
// about 1/9! applied last. At x = 1 the sum is 986410, giving 2.71828. There is no range
// reduction, so accuracy falls as |x| grows.
DYX_FMA_CLONES float dyx_fast_expf(float x) {
  static constexpr float kCoeffs[] = {72.0f, 504.0f, 3024.0f, 15120.0f, 60480.0f,
                                      181440.0f, 362880.0f, 362880.0f};
  float p = x + 9.0f;
  for (float k : kCoeffs) p = std::fma(p, x, k);
  return static_cast<float>(static_cast<double>(p) * kExpScale);
}

DYX_FMA_CLONES dyx_f32x4 vsin(dyx_f32x4 v) {
  L::f32x4 x2 = L::mul(v, v);
  L::f32x4 p = L::add(L::dup(kVSin5), L::mul(x2, L::dup(kVSin7)));
  p = L::fmla(L::dup(kVSin3), p, x2);
  p = L::fmla(L::dup(1.0f), p, x2);
  return clamp_unit(L::mul(p, v));
}

DYX_FMA_CLONES dyx_f32x4 vcos(dyx_f32x4 v) {
  L::f32x4 x2 = L::mul(v, v);
  L::f32x4 p = L::add(L::dup(kVCos4), L::mul(x2, L::dup(kVCos6)));
  p = L::fmla(L::dup(kVCos2), p, x2);
  return clamp_unit(L::fmla(L::dup(1.0f), p, x2));
}

// Each Newton step multiplies the estimate e by 2 - v * e.
DYX_FMA_CLONES dyx_f32x4 vrecp(dyx_f32x4 v) {
  L::f32x4 e0 = L::recpe(v);
  L::f32x4 e1 = L::mul(L::recps(v, e0), e0);
  return L::mul(L::recps(v, e1), e1);
}

DYX_FMA_CLONES dyx_f32x4 vsqrt(dyx_f32x4 v) { return L::mul(rsqrt2(v), v); }

DYX_FMA_CLONES dyx_f32x4 vrsqrt(dyx_f32x4 v) { return rsqrt2(v); }

}  // extern "C"
