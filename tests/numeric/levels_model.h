// Scalar model of the smoothing coefficients: the fast exponential in single
// precision (v and w each rounded to a float, the high word truncated and saturated).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "dyx_numeric.h"

namespace levels_model {

inline double fast_exp(float y) {
  const float v = std::fma(y, 1512775.375f, 1072693248.0f);
  const float w = v - 60801.0f;
  int32_t hi;
  if (w != w)
    hi = 0;
  else if (w >= 2147483648.0f)
    hi = INT32_MAX;
  else if (w < -2147483648.0f)
    hi = INT32_MIN;
  else
    hi = static_cast<int32_t>(w);
  return std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32);
}

inline float slew_alpha(float exponent, float multiplier, float divisor) {
  const float p = dyx_fast_pow(2.0f, exponent - 1.0f);
  const double q = 0.0416 / static_cast<double>(divisor) * static_cast<double>(p) / 1000.0;
  const float t = static_cast<float>(q) * multiplier;
  return static_cast<float>(fast_exp(-1.0f / t));
}

inline float time_to_coeff(float a, float b, float multiplier) {
  const float d = a * b;
  const float y = (multiplier * -1100.0f) / d;
  return static_cast<float>(1.0 - fast_exp(y));
}

}  // namespace levels_model
