// Gain application and vector reductions: groups of four in the lanes from index 0,
// then the remaining elements one at a time. The grouping decides the ramp's gains
// and the rounding of every sum.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dyx_numeric.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;

namespace {

// Elements handled in groups of four: 4 * floor(n / 4), 0 for n < 4.
inline int64_t grouped(int64_t n) { return n >= 4 ? n & ~int64_t{3} : 0; }

// The largest count DYX_VecSum_int16 takes: its element index is 16 bits wide.
constexpr int kInt16SumMaxCount = 32767;

}  // namespace

extern "C" {

int Adjust_Single_Neon(const float* in, float* out, int n, float gain) {
  const int64_t q = grouped(n);
  const L::f32x4 g = L::dup(gain);
  for (int64_t k = 0; k < q; k += 4) L::store(out + k, L::mul(L::load_f32x4(in + k), g));
  for (int64_t k = q; k < n; ++k) out[k] = in[k] * gain;
  return 0;
}

DYX_FMA_CLONES void Adjust_Single_Slew_Neon(const float* in, float* out, int n, float gain,
                                            float step) {
  if (n <= 0) return;
  // Lane l holds gain + (l + 1) * step, rounded once: 2 * step and 4 * step are exact,
  // 3 * step + gain is one fused step.
  L::f32x4 g = {gain + step, gain + step * 2.0f, std::fma(step, 3.0f, gain), gain + step * 4.0f};
  const L::f32x4 d = L::dup(step * 4.0f);
  const int64_t q = grouped(n);
  for (int64_t k = 0; k < q; k += 4) {
    L::store(out + k, L::mul(L::load_f32x4(in + k), g));
    g = L::add(g, d);
  }
  // The tail keeps the ramp's gain for sample q.
  const float tail = L::get_lane<0>(g);
  for (int64_t k = q; k < n; ++k) out[k] = in[k] * tail;
}

float DYX_VecSum(const float* x, int n) {
  if (n <= 0) return 0.0f;
  const int64_t q = grouped(n);
  L::f32x4 lanes = L::dup(0.0f);
  for (int64_t k = 0; k < q; k += 4) lanes = L::add(lanes, L::abs(L::load_f32x4(x + k)));
  float s = L::sum_lanes_in_order(lanes);
  for (int64_t k = q; k < n; ++k) s += std::fabs(x[k]);
  return s;
}

float DYX_VecSum_int16(const int16_t* x, int n) {
  if (n <= 0 || n > kInt16SumMaxCount) return 0.0f;
  const int64_t q = grouped(n);
  // At most 8191 elements of at most 32768 per lane: no lane sum, nor their total,
  // leaves the int32 range.
  L::i32x4 lanes = L::dup(int32_t{0});
  for (int64_t k = 0; k < q; k += 4)
    lanes = L::add(lanes, L::abs(L::widen_i16(L::load_i16x4(x + k))));
  float s = static_cast<float>(L::sum_lanes(lanes));
  for (int64_t k = q; k < n; ++k) s += static_cast<float>(std::abs(static_cast<int32_t>(x[k])));
  return s;
}

float DYX_VecMean(const float* x, int start, int end) {
  const int64_t first = start, last = end;
  const int64_t a = (first + 3) & ~int64_t{3};
  float head = 0.0f;
  for (int64_t k = first; k <= last && k < a; ++k) head += x[k];
  int64_t b = a;
  L::f32x4 lanes = L::dup(0.0f);
  if (last - a >= 4) {
    b = a + ((last - a) & ~int64_t{3});
    for (int64_t k = a; k < b; k += 4) lanes = L::add(lanes, L::load_f32x4(x + k));
  }
  float s = L::sum_lanes_in_order(lanes) + head;
  for (int64_t k = b; k <= last; ++k) s += x[k];
  // The count in 64 bits: end - start + 1 reaches 2^31 for a range that starts at 0.
  return s / static_cast<float>(last - first + 1);
}

}  // extern "C"
