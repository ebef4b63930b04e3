// Shared pieces of the fixed-point complex and real FFTs: the Q15 rounding steps,
// the cosine of the twiddle tables and the complex transform itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dyx_fft.h"

namespace dyx::fixfft {

using cpx = fix_kiss_fft_cpx;

// Wrapping 32-bit products and the Q15 rounding.
inline int32_t mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t r15(int32_t x) { return (x + 16384) >> 15; }

// Cosine of a phase in units of 1/131072 turn, in Q15 (within -32767 ... 32767).
int32_t cosn(int32_t x);

// (cos, sin) of a phase as a twiddle: the sine is the cosine a quarter turn back.
inline cpx twiddle(int32_t phase) { return cpx{cosn(phase), cosn(phase - 32768)}; }

// Bytes of a complex state of n points (64 bits, from the signed length).
inline int64_t state_bytes(int n) { return 8 * (static_cast<int64_t>(n) + 33); }

// Lengths whose twiddle phases k * 131072 fit in 32 bits.
constexpr int kMaxLength = 16384;

// Builds the state of n points (1 ... kMaxLength) in mem, which holds state_bytes(n).
fix_kiss_fft_state* build_state(void* mem, int n, int inverse);

// The transform of fix_kiss_fft_stride, in-place report included.
void transform(const fix_kiss_fft_state* st, const cpx* fin, cpx* fout, int in_stride);

}  // namespace dyx::fixfft
