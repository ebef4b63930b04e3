// Fixed-point FFT front end: the input is scaled up by a power of two so that its
// peak lies above 16000 and at most 32000, the real fixed-point FFT runs, and the
// scale is removed again.
#include <algorithm>
#include <cstdlib>

#include "dyx_fft.h"
#include "platform/lanes.h"

namespace {

namespace ln = dyx::lanes;

// |x| in 32 bits: -2147483648 stays negative.
inline int32_t abs32(int32_t x) {
  return x < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x;
}

// The largest |in[i]| (0 for n <= 0).
int32_t peak_of(const int32_t* in, int32_t n) {
  int32_t peak = 0, i = 0;
  if (n >= 4) {
    ln::i32x4 m = ln::dup(int32_t{0});
    for (; i <= n - 4; i += 4) m = ln::max(m, ln::abs(ln::load_i32x4(in + i)));
    peak = std::max(std::max(ln::get_lane<0>(m), ln::get_lane<1>(m)),
                    std::max(ln::get_lane<2>(m), ln::get_lane<3>(m)));
  }
  for (; i < n; ++i) peak = std::max(peak, abs32(in[i]));
  return peak;
}

// Doublings that bring a peak above 16000 (at most 14).
int shift_for(int32_t peak) {
  int shift = 0;
  while (peak <= 16000 && peak != 0) {
    peak *= 2;
    ++shift;
  }
  return shift;
}

// x[i] = x[i] * 2^shift, wrapping like the shift left.
void scale_up(int32_t* x, int32_t n, int shift) {
  const int32_t f = static_cast<int32_t>(1u << shift);
  int32_t i = 0;
  if (n >= 4) {
    const ln::i32x4 fv = ln::dup(f);
    for (; i <= n - 4; i += 4) ln::store(x + i, ln::mul(ln::load_i32x4(x + i), fv));
  }
  for (; i < n; ++i) x[i] = static_cast<int32_t>(static_cast<uint32_t>(x[i]) * static_cast<uint32_t>(f));
}

// x[i] = (x[i] + 2^S/2) >> S, rounding half up.
template <int S>
void round_down(int32_t* x, int32_t n) {
  const int32_t half = (1 << S) >> 1;
  int32_t i = 0;
  if (n >= 4) {
    const ln::i32x4 h = ln::dup(half);
    for (; i <= n - 4; i += 4) ln::store(x + i, ln::shr<S>(ln::add(ln::load_i32x4(x + i), h)));
  }
  for (; i < n; ++i) x[i] = (x[i] + half) >> S;
}

// round_down with the shift known only at run time (0 ... 14).
template <int S = 1>
void round_down(int32_t* x, int32_t n, int shift) {
  if constexpr (S <= 14) {
    if (shift == S) return round_down<S>(x, n);
    round_down<S + 1>(x, n, shift);
  }
}

// The steps before the transform: the shift, with in scaled by it.
int maximise(const dyx_fft_fix_table* t, int32_t* in) {
  const int shift = shift_for(peak_of(in, t->n));
  if (shift) scale_up(in, t->n, shift);
  return shift;
}

}  // namespace

extern "C" {

dyx_fft_fix_table* dyx_fft_fix_init(int n) {
  if (n < 2 || n % 2) return nullptr;
  auto* t = static_cast<dyx_fft_fix_table*>(calloc(1, sizeof(dyx_fft_fix_table)));
  if (!t) return nullptr;
  t->n = n;
  t->forward = fix_kiss_fftr_alloc(n, 0, nullptr, nullptr);
  t->backward = fix_kiss_fftr_alloc(n, 1, nullptr, nullptr);
  if (!t->forward || !t->backward) {
    dyx_fft_fix_destroy(t);
    return nullptr;
  }
  return t;
}

void dyx_fft_fix_destroy(dyx_fft_fix_table* t) {
  if (!t) return;
  free(t->forward);
  free(t->backward);
  free(t);
}

void dyx_fft_fix(dyx_fft_fix_table* t, int32_t* in, int32_t* out) {
  const int shift = maximise(t, in);
  fix_kiss_fftr2(t->forward, in, out);
  if (!shift) return;
  round_down(in, t->n, shift);
  round_down(out, t->n, shift);
}

void dyx_ifft_fix(dyx_fft_fix_table* t, int32_t* in, int32_t* out) {
  fix_kiss_fftri2(t->backward, in, out);
}

void dyx_fft_fix_float(dyx_fft_fix_table* t, int32_t* in, float* out) {
  const int shift = maximise(t, in);
  fix_kiss_fftr2(t->forward, in, in);
  const float f = 1.0f / static_cast<float>(1 << shift);
  const int32_t n = t->n;
  int32_t i = 0;
  if (n >= 4) {
    const ln::f32x4 fv = ln::dup(f);
    for (; i <= n - 4; i += 4) ln::store(out + i, ln::mul(ln::to_f32(ln::load_i32x4(in + i)), fv));
  }
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * f;
}

}  // extern "C"
