// Complex helpers on pairs of floats (real part first).
#include <bit>
#include <cmath>

#include "dyx_numeric.h"
#include "numeric/complex_ops.h"
#include "platform/arith.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;
using dyx::Complex;

namespace {

// 1e-10 in double precision: DivC1 gives zero below this squared magnitude.
constexpr double kDivFloor = std::bit_cast<double>(0x3DDB7CDFD9D7BDBBull);

inline void sub_pair(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
}

inline float squared_magnitude(const float* a) { return std::fma(a[0], a[0], a[1] * a[1]); }

// Complex dot products in two partial sums: lanes {re0, im0, re1, im1} take element
// k = 2p into re0, im0 and k = 2p + 1 into re1, im1. Per element, the real and the
// imaginary sums take two fused steps, the one with ar first:
//   re += ar*br, then re += sr*ai*bi;  im += ar*bi, then im += si*ai*br
// with (sr, si) = (-1, +1) for a * b and (+1, -1) for conj(a) * b.
template <bool Conj>
[[gnu::always_inline]] inline void dot(const float* a, const float* b, float* out, int n) {
  constexpr float sr = Conj ? 1.0f : -1.0f, si = Conj ? -1.0f : 1.0f;
  const L::f32x4 sign = {sr, si, sr, si};
  L::f32x4 acc = L::dup(0.0f);
  const int64_t pairs = n > 0 ? n / 2 : 0;
  for (int64_t p = 0; p < pairs; ++p) {
    // {ar0, ai0, ar1, ai1} and {br0, bi0, br1, bi1}: the first step multiplies
    // {ar0, ar0, ar1, ar1} by b, the second {ai0, ai0, ai1, ai1} (signed) by
    // {bi0, br0, bi1, br1}.
    // (opaque keeps the portable build from splitting the first step into scalar
    // products, which would put shuffles on the path from one step to the next.)
    const L::f32x4 va = L::load_f32x4(a + 4 * p), vb = L::load_f32x4(b + 4 * p);
    acc = L::fmla(acc, L::opaque(L::dup_even_lanes(va)), vb);
    acc = L::fmla(acc, L::mul(L::dup_odd_lanes(va), sign), L::swap_lane_pairs(vb));
  }
  float re0 = L::get_lane<0>(acc), im0 = L::get_lane<1>(acc);
  if (n > 0 && (n & 1)) {
    // The last element, at an even index, goes into lane 0 alone.
    const float* x = a + 2 * (static_cast<int64_t>(n) - 1);
    const float* y = b + 2 * (static_cast<int64_t>(n) - 1);
    re0 = std::fma(x[0], y[0], re0);
    re0 = std::fma(sr * x[1], y[1], re0);
    im0 = std::fma(x[0], y[1], im0);
    im0 = std::fma(si * x[1], y[0], im0);
  }
  const float re = re0 + L::get_lane<2>(acc), im = im0 + L::get_lane<3>(acc);
  out[0] = re;
  out[1] = im;
}

}  // namespace

extern "C" {

DYX_FMA_CLONES float MultiC1(const float* a, const float* b, float* out) {
  Complex p = dyx::mul_cross(a[0], a[1], b[0], b[1]);
  out[0] = p.re;
  out[1] = p.im;
  return p.re;
}

void MultiC2(const float* a, float* out, float s) {
  float re = a[0] * s, im = a[1] * s;
  out[0] = re;
  out[1] = im;
}

DYX_FMA_CLONES void ConjMultiC(const float* a, const float* b, float* out) {
  float ar = a[0], ai = a[1], br = b[0], bi = b[1];
  float re = std::fma(ar, br, ai * bi), im = std::fma(ai, br, -(ar * bi));
  out[0] = re;
  out[1] = im;
}

DYX_FMA_CLONES void ConjMultiC1(const float* a, const float* b, float* out) {
  Complex p = dyx::conj_mul_cross(a[0], a[1], b[0], b[1]);
  out[0] = p.re;
  out[1] = p.im;
}

DYX_FMA_CLONES void ConjMultiAddC1(const float* a, const float* b, float* acc) {
  dyx::conj_mul_add(a, b, acc);
}

DYX_FMA_CLONES void MultiAddC1(const float* a, const float* b, float* acc) {
  dyx::mul_add(a, b, acc);
}

DYX_FMA_CLONES void MatirxMultiC1(const float* a, const float* b, float* out, int n) {
  dot<false>(a, b, out, n);
}

DYX_FMA_CLONES void MatirxConjMultiC1(const float* a, const float* b, float* out, int n) {
  dot<true>(a, b, out, n);
}

void MinusC1(const float* a, const float* b, float* out) { sub_pair(a, b, out); }

void SubC1(const float* a, const float* b, float* out) { sub_pair(a, b, out); }

void AddC1(const float* a, const float* b, float* out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
}

void AddC2(const float* a, float* out, float s) {
  out[0] = a[0] + s;
  out[1] = a[1];
}

DYX_FMA_CLONES float PowC1(const float* a) { return squared_magnitude(a); }

DYX_FMA_CLONES float ABSC1(const float* a) { return dyx_fast_sqrtf(squared_magnitude(a)); }

DYX_FMA_CLONES float DivC1(const float* a, const float* b, float* out) {
  const float p = squared_magnitude(b);
  if (static_cast<double>(p) < kDivFloor) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    return 0.0f;
  }
  const float re = std::fma(a[0], b[0], a[1] * b[1]) / p;
  out[0] = re;
  // a and b are read again after the real part is written.
  out[1] = std::fma(a[1], b[0], -(a[0] * b[1])) / p;
  return re;
}

void DivC2(const float* a, float* out, float s) {
  out[0] = a[0] / s;
  out[1] = a[1] / s;
}

}  // extern "C"
