// The complex products shared by the complex helpers and the complex matrix
// products. A cross term rounds one product first and takes the other fused with
// the sum or difference.
#pragma once

#include <cmath>

namespace dyx {

struct Complex {
  float re, im;
};

// a * b.
[[gnu::always_inline]] inline Complex mul_cross(float ar, float ai, float br, float bi) {
  return {std::fma(ar, br, -(ai * bi)), std::fma(ar, bi, ai * br)};
}

// conj(a) * b.
[[gnu::always_inline]] inline Complex conj_mul_cross(float ar, float ai, float br, float bi) {
  return {std::fma(ar, br, ai * bi), std::fma(ar, bi, -(ai * br))};
}

// acc += a * b (or conj(a) * b), the product as above and then two rounded sums.
[[gnu::always_inline]] inline void mul_add(const float* a, const float* b, float* acc) {
  Complex p = mul_cross(a[0], a[1], b[0], b[1]);
  float re = acc[0] + p.re, im = acc[1] + p.im;
  acc[0] = re;
  acc[1] = im;
}
[[gnu::always_inline]] inline void conj_mul_add(const float* a, const float* b, float* acc) {
  Complex p = conj_mul_cross(a[0], a[1], b[0], b[1]);
  float re = acc[0] + p.re, im = acc[1] + p.im;
  acc[0] = re;
  acc[1] = im;
}

}  // namespace dyx
