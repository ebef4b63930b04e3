// The four-lane operations as Advanced SIMD instructions. Include platform/lanes.h,
// which documents each operation; this is the one file that names NEON intrinsics.
#pragma once

#if !defined(__aarch64__)
#error "lanes_neon.h is for aarch64 only; include platform/lanes.h"
#endif

#include <arm_neon.h>

#include <cstdint>

namespace dyx::lanes_neon {

// Maps the four-lane operations onto NEON intrinsics, with the vector types as plain aliases of
// the arm_neon.h ones, so values pass between this layer and raw intrinsics without conversion.
// The functions share no state: data runs from a load through lane, arithmetic and conversion
// steps to a store. Overloads are chosen by vector type, so as_f32, as_i32 and as_u32 decide which
// one a value reaches. Where several intrinsics make up one operation, as in cmul or transpose4x4,
// the order of lanes and roundings is part of the result, because lanes_portable has to give the
// same bits.
typedef float32x4_t f32x4;
typedef int32x4_t i32x4;
typedef uint32x4_t u32x4;
typedef int16x4_t i16x4;
typedef int16x8_t i16x8;
typedef float32x4x2_t f32x4x2;
typedef float32x4x4_t f32x4x4;
typedef int32x4x2_t i32x4x2;
typedef int32x4x3_t i32x4x3;
typedef int32x4x4_t i32x4x4;
typedef int16x4x2_t i16x4x2;

// ---- Loads and stores ----------------------------------------------------------
inline f32x4 load_f32x4(const float* p) { return vld1q_f32(p); }
inline i32x4 load_i32x4(const int32_t* p) { return vld1q_s32(p); }
inline u32x4 load_u32x4(const uint32_t* p) { return vld1q_u32(p); }
inline i16x4 load_i16x4(const int16_t* p) { return vld1_s16(p); }
inline void store(float* p, f32x4 v) { vst1q_f32(p, v); }
inline void store(int32_t* p, i32x4 v) { vst1q_s32(p, v); }
inline void store(uint32_t* p, u32x4 v) { vst1q_u32(p, v); }
inline void store(int16_t* p, i16x4 v) { vst1_s16(p, v); }
// Writes eight bytes only; p[2] and p[3] stay untouched, so it can end a buffer with two elements
// left.
inline void store_low(int32_t* p, i32x4 v) { vst1_s32(p, vget_low_s32(v)); }

// Elements 0..7 in memory become val[0] = 0 2 4 6 and val[1] = 1 3 5 7.
inline f32x4x2 load_deinterleave2(const float* p) { return vld2q_f32(p); }
inline i32x4x2 load_deinterleave2(const int32_t* p) { return vld2q_s32(p); }
inline i16x4x2 load_deinterleave2(const int16_t* p) { return vld2_s16(p); }
inline i32x4x3 load_deinterleave3(const int32_t* p) { return vld3q_s32(p); }
inline f32x4x4 load_deinterleave4(const float* p) { return vld4q_f32(p); }
inline i32x4x4 load_deinterleave4(const int32_t* p) { return vld4q_s32(p); }
inline i32x4x2 gather_deinterleave2(const int32_t* p0, const int32_t* p1, const int32_t* p2,
                                    const int32_t* p3) {
  // lo holds p0[0] p0[1] p1[0] p1[1], and hi the same for p2 and p3. Just eight bytes are read at
  // each place, and the places may overlap.
  const int32x4_t lo = vcombine_s32(vld1_s32(p0), vld1_s32(p1));
  const int32x4_t hi = vcombine_s32(vld1_s32(p2), vld1_s32(p3));
  // UZP1 keeps the even words (the four [0] elements) and UZP2 the odd ones (the four [1]
  // elements), in the order p0 to p3.
  return int32x4x2_t{{vuzp1q_s32(lo, hi), vuzp2q_s32(lo, hi)}};
}
inline void store_interleave2(float* p, f32x4x2 x) { vst2q_f32(p, x); }
inline void store_interleave2(int32_t* p, i32x4x2 x) { vst2q_s32(p, x); }
inline void store_interleave2(int16_t* p, i16x4x2 x) { vst2_s16(p, x); }
inline void store_interleave3(int32_t* p, i32x4x3 x) { vst3q_s32(p, x); }
inline void store_interleave4(float* p, f32x4x4 x) { vst4q_f32(p, x); }
inline void store_interleave4(int32_t* p, i32x4x4 x) { vst4q_s32(p, x); }
// The structured loads and stores take any address; the words are little-endian.
inline const int32_t* words(const uint8_t* p) { return reinterpret_cast<const int32_t*>(p); }
inline int32_t* words(uint8_t* p) { return reinterpret_cast<int32_t*>(p); }
inline i32x4x2 load_words_deinterleave2(const uint8_t* p) { return vld2q_s32(words(p)); }
inline i32x4x3 load_words_deinterleave3(const uint8_t* p) { return vld3q_s32(words(p)); }
inline i32x4x4 load_words_deinterleave4(const uint8_t* p) { return vld4q_s32(words(p)); }
inline void store_words_interleave2(uint8_t* p, i32x4x2 x) { vst2q_s32(words(p), x); }
inline void store_words_interleave3(uint8_t* p, i32x4x3 x) { vst3q_s32(words(p), x); }
inline void store_words_interleave4(uint8_t* p, i32x4x4 x) { vst4q_s32(words(p), x); }

// One widening shift (SSHLL, or SHLL for 16) after the load.
template <int n> inline i32x4 load_i16_shl(const int16_t* p) { return vshll_n_s16(vld1_s16(p), n); }
// LD2 reads all eight samples and the odd ones are dropped, so p[7] must be readable although p[6]
// is the last one used. With n = 15, p[2] = 3 gives 98304 in lane 1.
template <int n> inline i32x4 load_even_i16_shl(const int16_t* p) {
  return vshll_n_s16(vld2_s16(p).val[0], n);
}
template <int n> inline i32x4 load_odd_i16_shl(const int16_t* p) {
  return vshll_n_s16(vld2_s16(p).val[1], n);
}

// ---- Lanes -------------------------------------------------------------------------
inline f32x4 dup(float x) { return vdupq_n_f32(x); }
inline i32x4 dup(int32_t x) { return vdupq_n_s32(x); }
inline u32x4 dup(uint32_t x) { return vdupq_n_u32(x); }
// The lane is a template parameter because the intrinsic accepts only a compile-time index.
template <int L> inline float get_lane(f32x4 v) { return vgetq_lane_f32(v, L); }
template <int L> inline int32_t get_lane(i32x4 v) { return vgetq_lane_s32(v, L); }
template <int L> inline uint32_t get_lane(u32x4 v) { return vgetq_lane_u32(v, L); }
template <int L> inline int16_t get_lane(i16x4 v) { return vget_lane_s16(v, L); }
template <int L> inline f32x4 set_lane(f32x4 v, float x) { return vsetq_lane_f32(x, v, L); }
template <int L> inline i32x4 set_lane(i32x4 v, int32_t x) { return vsetq_lane_s32(x, v, L); }

inline u32x4 as_u32(f32x4 v) { return vreinterpretq_u32_f32(v); }
inline u32x4 as_u32(i32x4 v) { return vreinterpretq_u32_s32(v); }
// Reinterprets, does not convert: 1.0f becomes 0x3F800000 here, while to_i32_trunc gives 1.
inline i32x4 as_i32(f32x4 v) { return vreinterpretq_s32_f32(v); }
inline i32x4 as_i32(u32x4 v) { return vreinterpretq_s32_u32(v); }
inline f32x4 as_f32(u32x4 v) { return vreinterpretq_f32_u32(v); }
inline f32x4 as_f32(i32x4 v) { return vreinterpretq_f32_s32(v); }

template <int n> inline f32x4 ext(f32x4 a, f32x4 b) { return vextq_f32(a, b, n); }
inline f32x4 reverse(f32x4 a) {
  // After REV64 r is a1 a0 a3 a2; taking lanes 2, 3, 0, 1 of it then gives a3 a2 a1 a0.
  f32x4 r = vrev64q_f32(a);
  return vextq_f32(r, r, 2);
}
template <int n> inline i32x4 ext(i32x4 a, i32x4 b) { return vextq_s32(a, b, n); }
inline i32x4 combine_low(i32x4 a, i32x4 b) {
  return vcombine_s32(vget_low_s32(a), vget_low_s32(b));
}
inline i32x4 zip_low(i32x4 a, i32x4 b) { return vzip1q_s32(a, b); }
inline i32x4 zip_high(i32x4 a, i32x4 b) { return vzip2q_s32(a, b); }
inline f32x4 dup_even_lanes(f32x4 v) { return vtrn1q_f32(v, v); }
inline f32x4 dup_odd_lanes(f32x4 v) { return vtrn2q_f32(v, v); }
inline f32x4 swap_lane_pairs(f32x4 v) { return vrev64q_f32(v); }
inline f32x4 opaque(f32x4 v) { return v; }  // NEON code keeps its vectors as written
// REV64 turns each half, EXT swaps the halves.
inline i32x4 reverse(i32x4 a) {
  const int32x4_t r = vrev64q_s32(a);
  return vextq_s32(r, r, 2);
}

// ---- Float arithmetic ------------------------------------------------------------
inline f32x4 add(f32x4 a, f32x4 b) { return vaddq_f32(a, b); }
inline f32x4 sub(f32x4 a, f32x4 b) { return vsubq_f32(a, b); }
inline f32x4 mul(f32x4 a, f32x4 b) { return vmulq_f32(a, b); }
inline f32x4 div(f32x4 a, f32x4 b) { return vdivq_f32(a, b); }
inline f32x4 mul(f32x4 a, float b) { return vmulq_n_f32(a, b); }
// Not replaceable by add(acc, mul(b, c)), which rounds twice. With b = c = 1 + 2^-12 and acc = -(1
// + 2^-11), the fused form gives 2^-24 and the two-step form 0.
inline f32x4 fmla(f32x4 acc, f32x4 b, f32x4 c) { return vfmaq_f32(acc, b, c); }
inline f32x4 fmls(f32x4 acc, f32x4 b, f32x4 c) { return vfmsq_f32(acc, b, c); }
// Subtracting from zero is no substitute: 0 - (+0) is +0, while this gives -0.
inline f32x4 neg(f32x4 a) { return vnegq_f32(a); }
inline f32x4 abs(f32x4 a) { return vabsq_f32(a); }
// FMIN rather than FMINNM, which would return the number when the other operand is a quiet NaN.
inline f32x4 min(f32x4 a, f32x4 b) { return vminq_f32(a, b); }
inline f32x4 max(f32x4 a, f32x4 b) { return vmaxq_f32(a, b); }
// A coarse start, refined by x = mul(x, recps(a, x)). For a = 2 the estimate is 0.4990234375, and
// one step brings it to about 0.499998.
inline f32x4 recpe(f32x4 a) { return vrecpeq_f32(a); }
inline f32x4 recps(f32x4 a, f32x4 b) { return vrecpsq_f32(a, b); }
inline f32x4 rsqrte(f32x4 a) { return vrsqrteq_f32(a); }
// For a zero a the estimate y is infinite. rsqrts(a, mul(y, y)) then gives 1.5 and y stays
// infinite, whereas rsqrts(mul(a, y), y) gives a NaN, because mul has no special case for zero
// times infinity.
inline f32x4 rsqrts(f32x4 a, f32x4 b) { return vrsqrtsq_f32(a, b); }

// ---- Comparisons and selection ---------------------------------------------------
inline u32x4 cge(f32x4 a, f32x4 b) { return vcgeq_f32(a, b); }
inline u32x4 cgt(f32x4 a, f32x4 b) { return vcgtq_f32(a, b); }
inline u32x4 cle(f32x4 a, f32x4 b) { return vcleq_f32(a, b); }
// Not the complement of cge: with a NaN operand both masks are zero, so inverting one comparison
// to get the other changes the result.
inline u32x4 clt(f32x4 a, f32x4 b) { return vcltq_f32(a, b); }
inline u32x4 ceq(f32x4 a, f32x4 b) { return vceqq_f32(a, b); }
inline u32x4 cge(i32x4 a, i32x4 b) { return vcgeq_s32(a, b); }
inline u32x4 cgt(i32x4 a, i32x4 b) { return vcgtq_s32(a, b); }
inline u32x4 clt(i32x4 a, i32x4 b) { return vcltq_s32(a, b); }
inline u32x4 ceq(i32x4 a, i32x4 b) { return vceqq_s32(a, b); }
// Works bit by bit, so a mask lane that is neither all ones nor zero mixes the bits of both
// operands.
inline f32x4 select(u32x4 m, f32x4 a, f32x4 b) { return vbslq_f32(m, a, b); }
inline i32x4 select(u32x4 m, i32x4 a, i32x4 b) { return vbslq_s32(m, a, b); }

// ---- Integer arithmetic (wrapping) -------------------------------------------------
inline i32x4 add(i32x4 a, i32x4 b) { return vaddq_s32(a, b); }
inline i32x4 sub(i32x4 a, i32x4 b) { return vsubq_s32(a, b); }
inline i32x4 mul(i32x4 a, i32x4 b) { return vmulq_s32(a, b); }
inline i32x4 mla(i32x4 acc, i32x4 b, i32x4 c) { return vmlaq_s32(acc, b, c); }
// INT32_MIN has no positive counterpart and comes back unchanged, still negative.
inline i32x4 abs(i32x4 a) { return vabsq_s32(a); }
inline i32x4 min(i32x4 a, i32x4 b) { return vminq_s32(a, b); }
inline i32x4 max(i32x4 a, i32x4 b) { return vmaxq_s32(a, b); }
// a = 1 2 3 4 and b = 5 6 7 8 give 3 7 11 15.
inline i32x4 add_pairwise(i32x4 a, i32x4 b) { return vpaddq_s32(a, b); }
inline u32x4 band(u32x4 a, u32x4 b) { return vandq_u32(a, b); }
inline u32x4 bor(u32x4 a, u32x4 b) { return vorrq_u32(a, b); }
inline u32x4 bxor(u32x4 a, u32x4 b) { return veorq_u32(a, b); }
template <int n> inline i32x4 shl(i32x4 a) { return vshlq_n_s32(a, n); }
// Rounds toward minus infinity, unlike division: -5 shifted by 1 is -3. The u32x4 overload shifts
// in zeros instead, so an as_u32 before the call changes the result for negative lanes.
template <int n> inline i32x4 shr(i32x4 a) { return vshrq_n_s32(a, n); }
template <int n> inline u32x4 shr(u32x4 a) { return vshrq_n_u32(a, n); }
// SSHL reads a signed count from each lane and shifts right when it is negative, so n has to stay
// in 0..31.
inline i32x4 shl(i32x4 a, int n) { return vshlq_s32(a, vdupq_n_s32(n)); }

// ---- Conversions -------------------------------------------------------------------
inline f32x4 to_f32(i32x4 a) { return vcvtq_f32_s32(a); }
inline i32x4 to_i32_trunc(f32x4 a) { return vcvtq_s32_f32(a); }
// 2.5 gives 3 and -2.5 gives -3, where to_i32_trunc gives 2 and -2.
inline i32x4 to_i32_round_away(f32x4 a) { return vcvtaq_s32_f32(a); }
inline i32x4 widen_i16(i16x4 a) { return vmovl_s16(a); }
inline i16x4 narrow_i16_sat(i32x4 a) { return vqmovn_s32(a); }
// 40000 becomes -25536 here, but 32767 in narrow_i16_sat.
inline i16x4 narrow_i16_wrap(i32x4 a) { return vmovn_s32(a); }
// The shift comes before the saturation and drops bits without rounding: with n = 1, 100000
// becomes 50000 and then 32767, and -5 becomes -3.
template <int n> inline i16x4 narrow_i16_sat_shr(i32x4 a) { return vqshrn_n_s32(a, n); }

// ---- Compound steps ------------------------------------------------------------------
// TRN1/TRN2 on words, then on doublewords.
inline void transpose4x4(i32x4 (&r)[4]) {
  // With rc for row r, column c: t0 = 00 10 02 12 and t1 = 01 11 03 13; t2 and t3 hold the same
  // for rows 2 and 3.
  int32x4_t t0 = vtrn1q_s32(r[0], r[1]), t1 = vtrn2q_s32(r[0], r[1]);
  int32x4_t t2 = vtrn1q_s32(r[2], r[3]), t3 = vtrn2q_s32(r[2], r[3]);
  int64x2_t d0 = vreinterpretq_s64_s32(t0), d1 = vreinterpretq_s64_s32(t1);
  int64x2_t d2 = vreinterpretq_s64_s32(t2), d3 = vreinterpretq_s64_s32(t3);
  // Each doubleword is now half a finished column: the low halves of d0 and d2, 00 10 and 20 30,
  // make column 0. The inputs are already in temporaries, so overwriting r in place loses nothing.
  r[0] = vreinterpretq_s32_s64(vtrn1q_s64(d0, d2));
  r[1] = vreinterpretq_s32_s64(vtrn1q_s64(d1, d3));
  r[2] = vreinterpretq_s32_s64(vtrn2q_s64(d0, d2));
  r[3] = vreinterpretq_s32_s64(vtrn2q_s64(d1, d3));
}
inline void transpose4x4(f32x4 (&r)[4]) {
  // Goes through the integer version because only bit patterns move; NaN payloads and signed zeros
  // survive.
  i32x4 q[4] = {as_i32(r[0]), as_i32(r[1]), as_i32(r[2]), as_i32(r[3])};
  transpose4x4(q);
  for (int k = 0; k < 4; ++k) r[k] = as_f32(q[k]);
}

inline f32x4x2 cmul(f32x4x2 a, f32x4x2 b) {
  // The ai products are rounded alone and the ar products enter through the fused step; swapping
  // them can change the last bit. For (1+2i)(3+4i): re = -8 + 3 = -5, im = 6 + 4 = 10.
  return f32x4x2{{vfmaq_f32(vnegq_f32(vmulq_f32(a.val[1], b.val[1])), a.val[0], b.val[0]),
                  vfmaq_f32(vmulq_f32(a.val[1], b.val[0]), a.val[0], b.val[1])}};
}
inline f32x4x2 cmul_conj(f32x4x2 a, f32x4x2 b) {
  // The imaginary part rounds ar*bi first and fuses ai*br, the reverse of cmul. For 1+2i and 3+4i:
  // re = 8 + 3 = 11, im = -4 + 6 = 2.
  return f32x4x2{{vfmaq_f32(vmulq_f32(a.val[1], b.val[1]), a.val[0], b.val[0]),
                  vfmaq_f32(vnegq_f32(vmulq_f32(a.val[0], b.val[1])), a.val[1], b.val[0])}};
}

inline float sum_lanes_in_order(f32x4 v) {
  // The order shows in the result: lanes 2^24, 1, 1, 1 give 16777216 here, since each added 1 is
  // rounded away, but 16777218 in sum_lanes_pairwise, which adds 1 + 1 first.
  return ((vgetq_lane_f32(v, 0) + vgetq_lane_f32(v, 1)) + vgetq_lane_f32(v, 2)) +
         vgetq_lane_f32(v, 3);
}
inline float sum_lanes_pairwise(f32x4 v) { return vaddvq_f32(v); }
inline int32_t sum_lanes(i32x4 v) { return vaddvq_s32(v); }

}  // namespace dyx::lanes_neon
