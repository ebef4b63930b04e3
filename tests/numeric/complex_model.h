// Scalar models of the complex helpers, written out step by step: the cross term
// rounds one product and fuses the other, the plain form rounds every operation,
// the dot products accumulate with fused steps in two interleaved partial sums.
#pragma once

#include <cmath>
#include <cstdint>

#include "dyx_numeric.h"

namespace complex_model {

struct C {
  float re, im;
};

inline C multi(C a, C b) {
  float p = a.im * b.im, q = a.im * b.re;
  return {std::fma(a.re, b.re, -p), std::fma(a.re, b.im, q)};
}
inline C multi2(C a, float s) { return {a.re * s, a.im * s}; }
inline C conj_multi(C a, C b) {  // a * conj(b)
  float p = a.im * b.im, q = a.re * b.im;
  return {std::fma(a.re, b.re, p), std::fma(a.im, b.re, -q)};
}
inline C conj_multi1(C a, C b) {  // conj(a) * b
  float p = a.im * b.im, q = a.im * b.re;
  return {std::fma(a.re, b.re, p), std::fma(a.re, b.im, -q)};
}
inline C multi_add(C a, C b, C acc) {
  C p = multi(a, b);
  return {acc.re + p.re, acc.im + p.im};
}
inline C conj_multi_add(C a, C b, C acc) {
  C p = conj_multi1(a, b);
  return {acc.re + p.re, acc.im + p.im};
}
inline C sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }
inline C add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
inline C add2(C a, float s) { return {a.re + s, a.im}; }
inline float pow(C a) {
  float p = a.im * a.im;
  return std::fma(a.re, a.re, p);
}
inline float abs(C a) { return dyx_fast_sqrtf(pow(a)); }
inline C div(C a, C b) {
  float p = pow(b);
  if (static_cast<double>(p) < 1e-10) return {0.0f, 0.0f};
  float q = a.im * b.im, r = a.re * b.im;
  return {std::fma(a.re, b.re, q) / p, std::fma(a.im, b.re, -r) / p};
}
inline C div2(C a, float s) { return {a.re / s, a.im / s}; }

// Element k goes into partial sum k mod 2; per element
//   re = fma(ar, br, re); re = fma(-ai, bi, re) (or +ai for conj(a))
//   im = fma(ar, bi, im); im = fma(ai, br, im)  (or -ai for conj(a))
inline C dot(const float* a, const float* b, int n, bool conj) {
  float re[2] = {0.0f, 0.0f}, im[2] = {0.0f, 0.0f};
  for (int64_t k = 0; k < n; ++k) {
    const int l = static_cast<int>(k & 1);
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    re[l] = std::fma(ar, br, re[l]);
    re[l] = std::fma(conj ? ai : -ai, bi, re[l]);
    im[l] = std::fma(ar, bi, im[l]);
    im[l] = std::fma(conj ? -ai : ai, br, im[l]);
  }
  return {re[0] + re[1], im[0] + im[1]};
}

}  // namespace complex_model
