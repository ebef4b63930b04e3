// Scalar models of the gains and vector reductions, step by step, with the groups of
// four written out as four separate values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace gain_model {

// Counts the elements that fall in whole groups of four: 11 gives 8 and 3 gives 0. The n >= 4 test
// keeps negative counts at 0, where the division alone would give -4 for -4.
inline int64_t grouped(int64_t n) { return n >= 4 ? 4 * (n / 4) : 0; }

inline void adjust(const float* in, float* out, int n, float gain) {
  for (int k = 0; k < n; ++k) out[k] = in[k] * gain;
}

inline void slew(const float* in, float* out, int n, float gain, float step) {
  if (n <= 0) return;
  float g[4] = {gain + step, gain + 2.0f * step, std::fma(step, 3.0f, gain), gain + 4.0f * step};
  const float d = 4.0f * step;
  const int64_t q = grouped(n);
  for (int64_t j = 0; j < q / 4; ++j)
    for (int l = 0; l < 4; ++l) {
      out[4 * j + l] = in[4 * j + l] * g[l];
      g[l] = g[l] + d;
    }
  // By now g[0] has moved on to the first gain of the next group, and the whole tail holds it.
  // With gain 1, step 0.5 and n = 6, the group gets 1.5, 2, 2.5 and 3, then both tail samples get
  // 3.5.
  for (int64_t k = q; k < n; ++k) out[k] = in[k] * g[0];
}

inline float vec_sum(const float* x, int n) {
  if (n <= 0) return 0.0f;
  float l[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const int64_t q = grouped(n);
  for (int64_t j = 0; j < q / 4; ++j)
    for (int i = 0; i < 4; ++i) l[i] = l[i] + std::fabs(x[4 * j + i]);
  float s = ((l[0] + l[1]) + l[2]) + l[3];
  for (int64_t k = q; k < n; ++k) s = s + std::fabs(x[k]);
  return s;
}

inline float vec_sum_int16(const int16_t* x, int n) {
  if (n <= 0) return 0.0f;
  int32_t l[4] = {0, 0, 0, 0};
  const int64_t q = grouped(n);
  for (int64_t j = 0; j < q / 4; ++j)
    for (int i = 0; i < 4; ++i) l[i] += std::abs(static_cast<int32_t>(x[4 * j + i]));
  // The lanes are added exactly as integers and rounded to float once, while each tail value is a
  // separate float addition. At 32767 values of -32768 the total is 1073709056, which still fits
  // an int32_t.
  float t = static_cast<float>(l[0] + l[1] + l[2] + l[3]);
  for (int64_t k = q; k < n; ++k) t = t + static_cast<float>(std::abs(static_cast<int32_t>(x[k])));
  return t;
}

inline float vec_mean(const float* x, int start, int end) {
  const int64_t a = (static_cast<int64_t>(start) + 3) & ~int64_t{3};
  float h = 0.0f;
  for (int64_t k = start; k <= std::min<int64_t>(a - 1, end); ++k) h = h + x[k];
  float l[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int64_t b = a;
  // end is inclusive, so a group is taken only while at least one element follows it. For start 0
  // and end 8 there are two groups and x[8] is left for the tail.
  if (end - a >= 4) {
    const int64_t m = (end - a) / 4;
    for (int64_t j = 0; j < m; ++j)
      for (int i = 0; i < 4; ++i) l[i] = l[i] + x[a + 4 * j + i];
    b = a + 4 * m;
  }
  float s = (((l[0] + l[1]) + l[2]) + l[3]) + h;
  for (int64_t k = b; k <= end; ++k) s = s + x[k];
  return s / static_cast<float>(static_cast<int64_t>(end) - start + 1);
}

}  // namespace gain_model
