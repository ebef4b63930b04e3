// Bit casts and the float-to-integer conversions that keep results equal on every target.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dyx {

inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline float from_bits(uint32_t b) { return std::bit_cast<float>(b); }
inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline double from_bits64(uint64_t b) { return std::bit_cast<double>(b); }

// The Arm float-to-int32 conversions written out for any target. The portable
// four-lane layer uses these forms everywhere, so that its comparison with NEON
// covers them; scalar code uses the dyx:: forms below, single instructions on aarch64.
namespace generic {

// The result of a conversion whose input lies outside the int32 range: the bound on
// its side, 0 for a NaN. The fast paths test the magnitude once and come here rarely.
inline int32_t saturated(float x) { return x != x ? 0 : (x > 0.0f ? INT32_MAX : INT32_MIN); }

// FCVTZS: truncate toward zero, saturate at the int32 bounds, NaN gives 0.
inline int32_t f2i_trunc_sat(float x) {
  if (std::fabs(x) < 2147483648.0f) return static_cast<int32_t>(x);
  return saturated(x);
}

// FCVTAS: round to nearest with ties away from zero, saturate, NaN gives 0.
// Below 2^31 in magnitude x +- 0.5 is exact in double, so truncation finishes the
// job without a call into the maths library.
inline int32_t f2i_round_away_sat(float x) {
  if (std::fabs(x) < 2147483648.0f) {
    const double d = x;
    return static_cast<int32_t>(d + std::copysign(0.5, d));
  }
  return saturated(x);
}

// FCVTNS: round to nearest with ties to even, saturate, NaN gives 0.
inline int32_t f2i_round_even_sat(float x) {
  if (std::fabs(x) < 2147483648.0f) return static_cast<int32_t>(std::nearbyint(x));
  return saturated(x);
}

}  // namespace generic

#if defined(__aarch64__)
inline int32_t f2i_trunc_sat(float x) { return vcvts_s32_f32(x); }
inline int32_t f2i_round_away_sat(float x) { return vcvtas_s32_f32(x); }
inline int32_t f2i_round_even_sat(float x) { return vcvtns_s32_f32(x); }
#else
using generic::f2i_round_away_sat;
using generic::f2i_round_even_sat;
using generic::f2i_trunc_sat;
#endif

// FCVTZS from double to int32: truncate, saturate, NaN gives 0.
inline int32_t f2i_trunc_sat(double x) {
  if (x != x) return 0;
  if (x >= 2147483648.0) return INT32_MAX;
  if (x <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// x86-64's baseline has no fused multiply-add, so every fused step would be a call to
// fmaf: functions marked with this get a second build with FMA, chosen at load time
// when the CPU has it. Both builds give the same bits.
#ifndef DYX_FMA_CLONES
#if defined(__x86_64__) && defined(__ELF__)
#define DYX_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define DYX_FMA_CLONES
#endif
#endif

// x86-64's baseline has no four-lane 32-bit multiply (pmulld came with SSE4.1):
// integer vector code marked with this gets a second build with AVX2, chosen at load
// time when the CPU has it. Integer arithmetic gives the same bits in both builds.
#ifndef DYX_AVX2_CLONES
#if defined(__x86_64__) && defined(__ELF__)
#define DYX_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DYX_AVX2_CLONES
#endif
#endif

// x unchanged, hidden from the optimiser: a product with a sign factor of +-1 then stays
// a multiplication (a NaN keeps its sign) instead of becoming a negation.
inline float opaque(float x) {
#if defined(__aarch64__)
  asm("" : "+w"(x));
#elif defined(__x86_64__) || defined(__i386__)
  asm("" : "+x"(x));
#endif
  return x;
}

inline int16_t sat16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace dyx
