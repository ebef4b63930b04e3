// Four-lane vectors: the one include for them. Every algorithm is written once
// against dyx::lanes, which is dyx::lanes_neon (the Advanced SIMD instructions,
// platform/lanes_neon.h) on aarch64 and dyx::lanes_portable (GCC vector types and
// per-lane code giving the same bits, platform/lanes_portable.h) elsewhere. On
// aarch64 both exist side by side, so that a test compares them operation by
// operation.
//
// Types: f32x4, i32x4, u32x4 (four lanes of float, int32, uint32), i16x4 (four int16),
// i16x8, and the structures f32x4x2, f32x4x4, i32x4x2, i32x4x3, i32x4x4, i16x4x2,
// whose member val[k] is the k-th vector. Float arithmetic rounds each operation
// once, to nearest; integer arithmetic wraps.
//
// Loads and stores
//   load_f32x4(p), load_i32x4(p), load_u32x4(p), load_i16x4(p)
//                               four consecutive elements p[0..3] into lanes 0..3
//   store(p, v)                 the lanes of v to p[0..3] (f32x4, i32x4, u32x4, i16x4)
//   store_low(p, v)             lanes 0 and 1 of v to p[0..1] (int32)
//   load_deinterleave2/3/4(p)   N = 2, 3, 4 vectors from 4N consecutive elements:
//                               element N*i + k goes to lane i of val[k] (float,
//                               int32 or int16 for 2; int32 for 3; float or int32 for 4)
//   store_interleave2/3/4(p, x) the inverse: lane i of val[k] to p[N*i + k] (float,
//                               int32 or int16 for 2; int32 for 3; float or int32 for 4)
//   load_words_deinterleave2/3/4(p), store_words_interleave2/3/4(p, x)
//                               the same on int32 lanes for 4-byte little-endian words
//                               at a byte address p of any alignment
//   gather_deinterleave2(p0, p1, p2, p3)   two int32 from each of four places:
//                               p_l[k] goes to lane l of val[k]
//   load_i16_shl<n>(p)          lane i = p[i] * 2^n, for n = 15 or 16 (16: the int16
//                               in the high half)
//   load_even_i16_shl<n>(p)     lane i = p[2i] * 2^n; reads p[0..7]
//   load_odd_i16_shl<n>(p)      lane i = p[2i+1] * 2^n; reads p[0..7]
//
// Lanes
//   dup(x)                      x in every lane (float, int32_t or uint32_t)
//   get_lane<L>(v), set_lane<L>(v, x)   read lane L (also of i16x4); v with lane L
//                               replaced by x
//   as_f32, as_i32, as_u32      the same 128 bits seen as another lane type
//   ext<n>(a, b)                Arm EXT: lanes n..3 of a, then lanes 0..n-1 of b
//   reverse(a)                  a3 a2 a1 a0 (float)
//   combine_low(a, b)           a0 a1 b0 b1 (int32)
//   zip_low(a, b), zip_high(a, b)   a0 b0 a1 b1 and a2 b2 a3 b3 (int32)
//   dup_even_lanes(v)           v0 v0 v2 v2 (float; Arm TRN1 of v with itself)
//   dup_odd_lanes(v)            v1 v1 v3 v3 (float; TRN2)
//   swap_lane_pairs(v)          v1 v0 v3 v2 (float; REV64): the parts of two
//                               interleaved complex values exchanged
//   opaque(v)                   v unchanged, hidden from the optimiser: a vector made
//                               by a shuffle stays one vector instead of being taken
//                               apart into scalar work (float)
//   reverse(a)                  a3 a2 a1 a0 (int32)
//
// Float arithmetic
//   add, sub, mul, div          lane by lane; mul(v, s) multiplies by a scalar
//   fmla(acc, b, c)             acc + b*c, fused: one rounding (FMLA)
//   fmls(acc, b, c)             acc - b*c, fused: one rounding (FMLS)
//   neg(a), abs(a)              the sign bit flipped or cleared, NaNs included
//   min(a, b), max(a, b)        FMIN, FMAX: a NaN operand gives a NaN (as Arm picks
//                               it), min(-0, +0) = -0, max(-0, +0) = +0
//   recpe(a), rsqrte(a)         the Arm reciprocal and reciprocal-square-root
//                               estimates FRECPE, FRSQRTE
//   recps(a, b), rsqrts(a, b)   their Newton steps FRECPS (2 - a*b) and FRSQRTS
//                               ((3 - a*b) / 2), fused, 2 and 1.5 for infinity * 0
//
// Comparisons give all-ones lanes where they hold (never for a NaN), zero elsewhere:
//   cge, cgt, cle, clt, ceq     a >= b, a > b, a <= b, a < b, a == b (float; int32
//                               has cge, cgt, clt, ceq)
//   select(m, a, b)             bits of a where m is set, of b elsewhere
//
// Integer arithmetic (int32 lanes, wrapping)
//   add, sub, mul, mla(acc, b, c) = acc + b*c, abs, min, max
//   add_pairwise(a, b)          Arm ADDP: a0+a1, a2+a3, b0+b1, b2+b3
//   band, bor, bxor             bitwise, on u32x4
//   shl<n>(a), shr<n>(a)        shifts by a constant: shr is arithmetic on i32x4,
//                               logical on u32x4
//   shl(a, n)                   i32x4 shifted left by a run-time count n in 0..31
//
// Conversions
//   to_f32(a)                   int32 to float, rounded to nearest
//   to_i32_trunc(a)             float to int32 toward zero, saturating at the int32
//                               bounds, NaN to 0 (FCVTZS)
//   to_i32_round_away(a)        the same with halves rounded away from zero (FCVTAS)
//   widen_i16(a)                i16x4 to i32x4, each lane sign-extended
//   narrow_i16_sat(a)           i32x4 to i16x4, saturating at the int16 bounds
//   narrow_i16_wrap(a)          i32x4 to i16x4, the low 16 bits of each lane
//   narrow_i16_sat_shr<n>(a)    i32x4 to i16x4, each lane shifted right by n
//                               (arithmetic, 1..16) and saturated (SQSHRN)
//
// Compound steps
//   transpose4x4(r)             r[i] lane j and r[j] lane i exchanged, for an array of
//                               four f32x4 or four i32x4: rows become columns
//   cmul(a, b)                  complex product on de-interleaved lanes (val[0] the
//                               real parts, val[1] the imaginary parts):
//                                 re = ar*br - rnd(ai*bi), one fused step
//                                 im = ar*bi + rnd(ai*br), one fused step
//                               where rnd(x) is the product rounded on its own
//   cmul_conj(a, b)             a * conj(b) in the same shape:
//                                 re = ar*br + rnd(ai*bi), im = ai*br - rnd(ar*bi)
//   sum_lanes_in_order(v)       ((v0 + v1) + v2) + v3, each sum rounded
//   sum_lanes_pairwise(v)       (v0 + v1) + (v2 + v3), each sum rounded (FADDP twice)
//   sum_lanes(v)                v0 + v1 + v2 + v3 of int32 lanes, wrapping
#pragma once

#include "platform/lanes_portable.h"

#if defined(__aarch64__)
#include "platform/lanes_neon.h"
#endif

namespace dyx {
#if defined(__aarch64__)
namespace lanes = lanes_neon;
#else
namespace lanes = lanes_portable;
#endif
}  // namespace dyx
