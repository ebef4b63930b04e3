// The four-lane operations in portable code: GCC vector types and per-lane arithmetic
// that gives the bits of the Advanced SIMD instructions. Include platform/lanes.h,
// which documents each operation; this file only implements them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/arith.h"

namespace dyx {

// Scalar forms of the Arm instructions whose results IEEE arithmetic does not give
// directly, NaN, infinity, zero and subnormal cases included (FPCR with FZ = 0,
// DN = 0, round to nearest).
namespace arm {
float frecpe(float x);
float frsqrte(float x);
inline bool is_nan(float x) { return (bits(x) & 0x7FFFFFFFu) > 0x7F800000u; }
inline float quiet(float x) { return from_bits(bits(x) | 0x00400000u); }
// The NaN that a two-operand instruction returns when a or b is one: a signalling
// NaN first (a before b), quietened, else a quiet a, else b.
inline float process_nans(float a, float b) {
  if (is_nan(a) && !(bits(a) & 0x00400000u)) return quiet(a);
  if (is_nan(b) && !(bits(b) & 0x00400000u)) return quiet(b);
  return is_nan(a) ? a : b;
}
// FMIN and FMAX: NaN propagates, min(-0, +0) = -0, max(-0, +0) = +0.
inline float fmin(float a, float b) {
  if (is_nan(a) || is_nan(b)) return process_nans(a, b);
  if (a == 0.0f && b == 0.0f) return (bits(a) & 0x80000000u) ? a : b;
  return a < b ? a : b;
}
inline float fmax(float a, float b) {
  if (is_nan(a) || is_nan(b)) return process_nans(a, b);
  if (a == 0.0f && b == 0.0f) return (bits(a) & 0x80000000u) ? b : a;
  return a > b ? a : b;
}
inline bool is_inf_or_zero_pair(float a, float b) {
  uint32_t ma = bits(a) & 0x7FFFFFFFu, mb = bits(b) & 0x7FFFFFFFu;
  return (ma == 0x7F800000u && mb == 0) || (ma == 0 && mb == 0x7F800000u);
}
// FMLA on one lane: acc + b*c with one rounding. On aarch64, where this code only
// stands beside the instruction to be compared with it, the NaN that comes out is
// chosen as FMLA chooses it: a signalling NaN first (acc, b, c in this order), then a
// quiet acc (the default NaN when b*c is infinity times zero), b, c; the compiler may
// swap the multiplicands of std::fma, so the order is not left to it. Elsewhere the
// NaNs follow the host's rules, as they do for every other operation.
inline float fmla(float acc, float b, float c) {
#if defined(__aarch64__)
  if (is_nan(acc) || is_nan(b) || is_nan(c)) {
    const float x[3] = {acc, b, c};
    for (float v : x)
      if (is_nan(v) && !(bits(v) & 0x00400000u)) return quiet(v);
    if (is_nan(acc)) return is_inf_or_zero_pair(b, c) ? from_bits(0x7FC00000u) : acc;
    return is_nan(b) ? b : c;
  }
#endif
  return std::fma(b, c, acc);
}
// FRECPS: fused 2 - a*b; 2 when one is infinite and the other zero. NaNs are those
// of -a and b.
inline float frecps(float a, float b) {
  float na = from_bits(bits(a) ^ 0x80000000u);
  if (is_nan(na) || is_nan(b)) return process_nans(na, b);
  if (is_inf_or_zero_pair(na, b)) return 2.0f;
  return std::fma(na, b, 2.0f);
}
// FRSQRTS: fused (3 - a*b)/2; 1.5 when one is infinite and the other zero.
inline float frsqrts(float a, float b) {
  float na = from_bits(bits(a) ^ 0x80000000u);
  if (is_nan(na) || is_nan(b)) return process_nans(na, b);
  if (is_inf_or_zero_pair(na, b)) return 1.5f;
  // One rounding of (3 - a*b)/2: halve an operand exactly, else the product is far
  // below the rounding unit of 1.5.
  if (std::fabs(na) >= 0x1p-100f) return std::fma(na * 0.5f, b, 1.5f);
  if (std::fabs(b) >= 0x1p-100f) return std::fma(na, b * 0.5f, 1.5f);
  return 1.5f;
}
}  // namespace arm

namespace lanes_portable {

typedef float f32x4 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef int16_t i16x4 __attribute__((vector_size(8)));
typedef int16_t i16x8 __attribute__((vector_size(16)));
struct f32x4x2 { f32x4 val[2]; };
struct f32x4x4 { f32x4 val[4]; };
struct i32x4x2 { i32x4 val[2]; };
struct i32x4x3 { i32x4 val[3]; };
struct i32x4x4 { i32x4 val[4]; };
struct i16x4x2 { i16x4 val[2]; };

// Rows to columns of four vectors, by two rounds of shuffles.
template <class V>
inline void transpose4x4_lanes(V (&r)[4]) {
  V t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);
  V t1 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
  V t2 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);
  V t3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
  r[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  r[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  r[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  r[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// ---- Loads and stores ----------------------------------------------------------
template <class V, class T>
inline V load_plain(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline f32x4 load_f32x4(const float* p) { return load_plain<f32x4>(p); }
inline i32x4 load_i32x4(const int32_t* p) { return load_plain<i32x4>(p); }
inline u32x4 load_u32x4(const uint32_t* p) { return load_plain<u32x4>(p); }
inline i16x4 load_i16x4(const int16_t* p) { return load_plain<i16x4>(p); }
inline void store(float* p, f32x4 v) { std::memcpy(p, &v, sizeof v); }
inline void store(int32_t* p, i32x4 v) { std::memcpy(p, &v, sizeof v); }
inline void store(uint32_t* p, u32x4 v) { std::memcpy(p, &v, sizeof v); }
inline void store(int16_t* p, i16x4 v) { std::memcpy(p, &v, sizeof v); }
inline void store_low(int32_t* p, i32x4 v) { std::memcpy(p, &v, 2 * sizeof(int32_t)); }

// Element n*i + k of memory is lane i of val[k].
template <class X, class T>
inline X load_deinterleave(const T* p) {
  X r;
  constexpr int n = sizeof(X) / sizeof(r.val[0]);
  constexpr int m = sizeof(r.val[0]) / sizeof(T);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < n; ++k) r.val[k][i] = p[n * i + k];
  return r;
}
template <class X, class T>
inline void store_interleave(T* p, const X& x) {
  constexpr int n = sizeof(X) / sizeof(x.val[0]);
  constexpr int m = sizeof(x.val[0]) / sizeof(T);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < n; ++k) p[n * i + k] = x.val[k][i];
}
inline f32x4x2 load_deinterleave2(const float* p) { return load_deinterleave<f32x4x2>(p); }
inline i32x4x2 load_deinterleave2(const int32_t* p) { return load_deinterleave<i32x4x2>(p); }
inline i16x4x2 load_deinterleave2(const int16_t* p) { return load_deinterleave<i16x4x2>(p); }
inline i32x4x3 load_deinterleave3(const int32_t* p) { return load_deinterleave<i32x4x3>(p); }
inline f32x4x4 load_deinterleave4(const float* p) { return load_deinterleave<f32x4x4>(p); }
inline i32x4x4 load_deinterleave4(const int32_t* p) { return load_deinterleave<i32x4x4>(p); }
// Two 64-bit loads into each half of a register, then the even and the odd words.
inline i32x4x2 gather_deinterleave2(const int32_t* p0, const int32_t* p1, const int32_t* p2,
                                    const int32_t* p3) {
  typedef int64_t i64x2 __attribute__((vector_size(16)));
  int64_t a, b, c, d;
  std::memcpy(&a, p0, sizeof a);
  std::memcpy(&b, p1, sizeof b);
  std::memcpy(&c, p2, sizeof c);
  std::memcpy(&d, p3, sizeof d);
  const i32x4 lo = (i32x4)(i64x2{a, b}), hi = (i32x4)(i64x2{c, d});
  return i32x4x2{{__builtin_shufflevector(lo, hi, 0, 2, 4, 6), __builtin_shufflevector(lo, hi, 1, 3, 5, 7)}};
}
inline void store_interleave2(float* p, f32x4x2 x) { store_interleave(p, x); }
inline void store_interleave2(int32_t* p, i32x4x2 x) { store_interleave(p, x); }
inline void store_interleave2(int16_t* p, i16x4x2 x) { store_interleave(p, x); }
inline void store_interleave3(int32_t* p, i32x4x3 x) { store_interleave(p, x); }
inline void store_interleave4(float* p, f32x4x4 x) { store_interleave(p, x); }
inline void store_interleave4(int32_t* p, i32x4x4 x) { store_interleave(p, x); }

// 4-byte words at any byte address: whole vectors through memcpy, then shuffles.
template <int N>
inline void load_words(const uint8_t* p, i32x4 (&v)[N]) {
  std::memcpy(v, p, sizeof v);
}
inline i32x4x2 load_words_deinterleave2(const uint8_t* p) {
  i32x4 v[2];
  load_words(p, v);
  return i32x4x2{{__builtin_shufflevector(v[0], v[1], 0, 2, 4, 6),
                  __builtin_shufflevector(v[0], v[1], 1, 3, 5, 7)}};
}
inline i32x4x3 load_words_deinterleave3(const uint8_t* p) {
  i32x4 v[3];
  load_words(p, v);
  const i32x4 t0 = __builtin_shufflevector(v[0], v[1], 0, 3, 6, 7);
  const i32x4 t1 = __builtin_shufflevector(v[0], v[1], 1, 4, 7, 7);
  const i32x4 t2 = __builtin_shufflevector(v[0], v[1], 2, 5, 5, 5);
  return i32x4x3{{__builtin_shufflevector(t0, v[2], 0, 1, 2, 5),
                  __builtin_shufflevector(t1, v[2], 0, 1, 2, 6),
                  __builtin_shufflevector(t2, v[2], 0, 1, 4, 7)}};
}
inline i32x4x4 load_words_deinterleave4(const uint8_t* p) {
  i32x4 v[4];
  load_words(p, v);
  transpose4x4_lanes(v);
  return i32x4x4{{v[0], v[1], v[2], v[3]}};
}
inline void store_words_interleave2(uint8_t* p, i32x4x2 x) {
  const i32x4 v[2] = {__builtin_shufflevector(x.val[0], x.val[1], 0, 4, 1, 5),
                      __builtin_shufflevector(x.val[0], x.val[1], 2, 6, 3, 7)};
  std::memcpy(p, v, sizeof v);
}
inline void store_words_interleave3(uint8_t* p, i32x4x3 x) {
  const i32x4 a = x.val[0], b = x.val[1], c = x.val[2];
  const i32x4 ab = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const i32x4 bc = __builtin_shufflevector(b, c, 1, 5, 2, 6);
  const i32x4 ab3 = __builtin_shufflevector(a, b, 3, 7, 3, 7);
  const i32x4 v[3] = {__builtin_shufflevector(ab, c, 0, 1, 4, 2),
                      __builtin_shufflevector(bc, a, 0, 1, 6, 2),
                      __builtin_shufflevector(c, ab3, 2, 4, 5, 3)};
  std::memcpy(p, v, sizeof v);
}
inline void store_words_interleave4(uint8_t* p, i32x4x4 x) {
  i32x4 v[4] = {x.val[0], x.val[1], x.val[2], x.val[3]};
  transpose4x4_lanes(v);
  std::memcpy(p, v, sizeof v);
}

// The samples are put in the high halves of the lanes first, which takes one
// instruction, then shifted down (exactly) to the asked scale.
template <int n> inline i32x4 from_high_halves(i32x4 v) {
  static_assert(n == 15 || n == 16, "shift of a widened int16");
  if constexpr (n == 16) return v;
  else return v >> (16 - n);
}
// One 8-byte load into the low half of a register (building the vector in memory
// first would stall the load), interleaved with zeros.
template <int n> inline i32x4 load_i16_shl(const int16_t* p) {
  typedef int64_t i64x2 __attribute__((vector_size(16)));
  int64_t b;
  std::memcpy(&b, p, sizeof b);
  i16x8 v = (i16x8)(i64x2{b, 0}), z = {};
  return from_high_halves<n>((i32x4)__builtin_shufflevector(z, v, 0, 8, 1, 9, 2, 10, 3, 11));
}
template <int n> inline i32x4 load_even_i16_shl(const int16_t* p) {
  i16x8 v;
  std::memcpy(&v, p, sizeof v);
  return from_high_halves<n>((i32x4)((u32x4)v << 16));
}
template <int n> inline i32x4 load_odd_i16_shl(const int16_t* p) {
  i16x8 v;
  std::memcpy(&v, p, sizeof v);
  return from_high_halves<n>((i32x4)((u32x4)v & 0xFFFF0000u));
}

// ---- Lanes -------------------------------------------------------------------------
inline f32x4 dup(float x) { return f32x4{x, x, x, x}; }
inline i32x4 dup(int32_t x) { return i32x4{x, x, x, x}; }
inline u32x4 dup(uint32_t x) { return u32x4{x, x, x, x}; }
template <int L> inline float get_lane(f32x4 v) { return v[L]; }
template <int L> inline int32_t get_lane(i32x4 v) { return v[L]; }
template <int L> inline uint32_t get_lane(u32x4 v) { return v[L]; }
template <int L> inline int16_t get_lane(i16x4 v) { return v[L]; }
template <int L> inline f32x4 set_lane(f32x4 v, float x) { v[L] = x; return v; }
template <int L> inline i32x4 set_lane(i32x4 v, int32_t x) { v[L] = x; return v; }

inline u32x4 as_u32(f32x4 v) { return (u32x4)v; }
inline u32x4 as_u32(i32x4 v) { return (u32x4)v; }
inline i32x4 as_i32(f32x4 v) { return (i32x4)v; }
inline i32x4 as_i32(u32x4 v) { return (i32x4)v; }
inline f32x4 as_f32(u32x4 v) { return (f32x4)v; }
inline f32x4 as_f32(i32x4 v) { return (f32x4)v; }

template <int n> inline f32x4 ext(f32x4 a, f32x4 b) {
  static_assert(n >= 0 && n <= 3);
  return __builtin_shufflevector(a, b, n, n + 1, n + 2, n + 3);
}
inline f32x4 reverse(f32x4 a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }
template <int n> inline i32x4 ext(i32x4 a, i32x4 b) {
  static_assert(n >= 0 && n <= 3);
  return __builtin_shufflevector(a, b, n, n + 1, n + 2, n + 3);
}
inline i32x4 combine_low(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
inline i32x4 zip_low(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline i32x4 zip_high(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
inline f32x4 dup_even_lanes(f32x4 v) { return __builtin_shufflevector(v, v, 0, 0, 2, 2); }
inline f32x4 dup_odd_lanes(f32x4 v) { return __builtin_shufflevector(v, v, 1, 1, 3, 3); }
inline f32x4 swap_lane_pairs(f32x4 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
inline f32x4 opaque(f32x4 v) {
#if defined(__aarch64__)
  asm("" : "+w"(v));
#elif defined(__x86_64__) || defined(__i386__)
  asm("" : "+x"(v));
#endif
  return v;
}
inline i32x4 reverse(i32x4 a) { return __builtin_shufflevector(a, a, 3, 2, 1, 0); }

// ---- Float arithmetic ------------------------------------------------------------
inline f32x4 add(f32x4 a, f32x4 b) { return a + b; }
inline f32x4 sub(f32x4 a, f32x4 b) { return a - b; }
inline f32x4 mul(f32x4 a, f32x4 b) { return a * b; }
inline f32x4 div(f32x4 a, f32x4 b) { return a / b; }
inline f32x4 mul(f32x4 a, float b) { return a * b; }
inline f32x4 fmla(f32x4 acc, f32x4 b, f32x4 c) {
  return f32x4{arm::fmla(acc[0], b[0], c[0]), arm::fmla(acc[1], b[1], c[1]),
               arm::fmla(acc[2], b[2], c[2]), arm::fmla(acc[3], b[3], c[3])};
}
inline f32x4 fmls(f32x4 acc, f32x4 b, f32x4 c) { return fmla(acc, -b, c); }
inline f32x4 neg(f32x4 a) { return as_f32(as_u32(a) ^ 0x80000000u); }
inline f32x4 abs(f32x4 a) { return as_f32(as_u32(a) & 0x7FFFFFFFu); }
#define DYX_LANES_MAP2(name, f)                                          \
  inline f32x4 name(f32x4 a, f32x4 b) {                                  \
    return f32x4{f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])}; \
  }
#define DYX_LANES_MAP1(name, f) \
  inline f32x4 name(f32x4 a) { return f32x4{f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
DYX_LANES_MAP1(recpe, arm::frecpe)
DYX_LANES_MAP2(recps, arm::frecps)
DYX_LANES_MAP1(rsqrte, arm::frsqrte)
DYX_LANES_MAP2(rsqrts, arm::frsqrts)
#undef DYX_LANES_MAP1
#undef DYX_LANES_MAP2

// FMIN and FMAX on whole vectors, without branches: the bits of arm::fmin and
// arm::fmax in each lane. Lanes without a NaN take a or b by the comparison, and
// equal lanes the OR (min) or AND (max) of the two patterns, which picks -0 or +0
// from a pair of zeros; lanes with a NaN take the NaN that process_nans picks.
inline f32x4 with_nans(u32x4 ua, u32x4 ub, u32x4 r) {
  const u32x4 quiet = u32x4{0x00400000u, 0x00400000u, 0x00400000u, 0x00400000u};
  const i32x4 inf = i32x4{0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000};
  const u32x4 na = (u32x4)((i32x4)(ua & 0x7FFFFFFFu) > inf);
  const u32x4 nb = (u32x4)((i32x4)(ub & 0x7FFFFFFFu) > inf);
  const u32x4 sa = na & ~(u32x4)((ua & quiet) != 0);
  const u32x4 sb = nb & ~(u32x4)((ub & quiet) != 0);
  const u32x4 take_a = sa | (na & ~sb);
  const u32x4 nan = ((take_a & ua) | (~take_a & ub)) | quiet;
  const u32x4 any = na | nb;
  return (f32x4)((any & nan) | (~any & r));
}
inline f32x4 min(f32x4 a, f32x4 b) {
  const u32x4 ua = (u32x4)a, ub = (u32x4)b;
  const u32x4 lt = (u32x4)(a < b), eq = (u32x4)(a == b);
  return with_nans(ua, ub, (lt & ua) | (eq & (ua | ub)) | (~(lt | eq) & ub));
}
inline f32x4 max(f32x4 a, f32x4 b) {
  const u32x4 ua = (u32x4)a, ub = (u32x4)b;
  const u32x4 gt = (u32x4)(a > b), eq = (u32x4)(a == b);
  return with_nans(ua, ub, (gt & ua) | (eq & (ua & ub)) | (~(gt | eq) & ub));
}

// ---- Comparisons and selection ---------------------------------------------------
inline u32x4 cge(f32x4 a, f32x4 b) { return (u32x4)(a >= b); }
inline u32x4 cgt(f32x4 a, f32x4 b) { return (u32x4)(a > b); }
inline u32x4 cle(f32x4 a, f32x4 b) { return (u32x4)(a <= b); }
inline u32x4 clt(f32x4 a, f32x4 b) { return (u32x4)(a < b); }
inline u32x4 ceq(f32x4 a, f32x4 b) { return (u32x4)(a == b); }
inline u32x4 cge(i32x4 a, i32x4 b) { return (u32x4)(a >= b); }
inline u32x4 cgt(i32x4 a, i32x4 b) { return (u32x4)(a > b); }
inline u32x4 clt(i32x4 a, i32x4 b) { return (u32x4)(a < b); }
inline u32x4 ceq(i32x4 a, i32x4 b) { return (u32x4)(a == b); }
inline f32x4 select(u32x4 m, f32x4 a, f32x4 b) { return as_f32((m & as_u32(a)) | (~m & as_u32(b))); }
inline i32x4 select(u32x4 m, i32x4 a, i32x4 b) { return as_i32((m & as_u32(a)) | (~m & as_u32(b))); }

// ---- Integer arithmetic (wrapping) -------------------------------------------------
inline i32x4 add(i32x4 a, i32x4 b) { return (i32x4)((u32x4)a + (u32x4)b); }
inline i32x4 sub(i32x4 a, i32x4 b) { return (i32x4)((u32x4)a - (u32x4)b); }
inline i32x4 mul(i32x4 a, i32x4 b) { return (i32x4)((u32x4)a * (u32x4)b); }
inline i32x4 mla(i32x4 acc, i32x4 b, i32x4 c) { return add(acc, mul(b, c)); }
inline i32x4 abs(i32x4 a) { return select(clt(a, dup(0)), sub(dup(0), a), a); }
inline i32x4 min(i32x4 a, i32x4 b) { return a < b ? a : b; }
inline i32x4 max(i32x4 a, i32x4 b) { return a > b ? a : b; }
inline i32x4 add_pairwise(i32x4 a, i32x4 b) {
  return add(__builtin_shufflevector(a, b, 0, 2, 4, 6), __builtin_shufflevector(a, b, 1, 3, 5, 7));
}
inline u32x4 band(u32x4 a, u32x4 b) { return a & b; }
inline u32x4 bor(u32x4 a, u32x4 b) { return a | b; }
inline u32x4 bxor(u32x4 a, u32x4 b) { return a ^ b; }
template <int n> inline i32x4 shl(i32x4 a) { return (i32x4)((u32x4)a << n); }
template <int n> inline i32x4 shr(i32x4 a) { return a >> n; }
template <int n> inline u32x4 shr(u32x4 a) { return a >> n; }
inline i32x4 shl(i32x4 a, int n) { return (i32x4)((u32x4)a << n); }

// ---- Conversions -------------------------------------------------------------------
inline f32x4 to_f32(i32x4 a) { return __builtin_convertvector(a, f32x4); }
// Lanes below 2^31 in magnitude convert as C converts; the others take the bound on
// their side, NaNs 0 (they fail every comparison).
inline i32x4 to_i32_trunc(f32x4 a) {
  const u32x4 in = (u32x4)(abs(a) < 2147483648.0f);
  const i32x4 t = __builtin_convertvector(select(in, a, f32x4{}), i32x4);
  const i32x4 big = (i32x4)(a >= 2147483648.0f), small = (i32x4)(a <= -2147483648.0f);
  return select((u32x4)big, dup(INT32_MAX), select((u32x4)small, dup(INT32_MIN), t));
}
// The truncation and its exact remainder: a remainder of a half or more in magnitude
// moves one step away from zero (only below 2^23, so the step cannot overflow).
inline i32x4 to_i32_round_away(f32x4 a) {
  const i32x4 in = (i32x4)(abs(a) < 2147483648.0f);
  const i32x4 t = to_i32_trunc(a);
  const f32x4 r = a - to_f32(t);
  const i32x4 up = (i32x4)(r >= 0.5f) & in, down = (i32x4)(r <= -0.5f) & in;
  return (i32x4)((u32x4)t - (u32x4)up + (u32x4)down);
}
inline i32x4 widen_i16(i16x4 a) { return __builtin_convertvector(a, i32x4); }
inline i16x4 narrow_i16_sat(i32x4 a) {
  return i16x4{sat16(a[0]), sat16(a[1]), sat16(a[2]), sat16(a[3])};
}
inline i16x4 narrow_i16_wrap(i32x4 a) {
  return i16x4{(int16_t)a[0], (int16_t)a[1], (int16_t)a[2], (int16_t)a[3]};
}
// The shift and the clamps in the lanes, then the low halves (a saturating pack).
template <int n> inline i16x4 narrow_i16_sat_shr(i32x4 a) {
  i32x4 s = a >> n;
  s = s < -32768 ? -32768 : s;
  s = s > 32767 ? 32767 : s;
  return __builtin_convertvector(s, i16x4);
}

// ---- Compound steps ------------------------------------------------------------------
inline void transpose4x4(f32x4 (&r)[4]) { transpose4x4_lanes(r); }
inline void transpose4x4(i32x4 (&r)[4]) { transpose4x4_lanes(r); }

// Lane by lane: the cross product rounded first, then one fused step.
inline f32x4x2 cmul(f32x4x2 a, f32x4x2 b) {
  f32x4x2 r;
  for (int l = 0; l < 4; ++l) {
    const float ar = a.val[0][l], ai = a.val[1][l], br = b.val[0][l], bi = b.val[1][l];
    r.val[0][l] = arm::fmla(-(ai * bi), ar, br);
    r.val[1][l] = arm::fmla(ai * br, ar, bi);
  }
  return r;
}
inline f32x4x2 cmul_conj(f32x4x2 a, f32x4x2 b) {
  f32x4x2 r;
  for (int l = 0; l < 4; ++l) {
    const float ar = a.val[0][l], ai = a.val[1][l], br = b.val[0][l], bi = b.val[1][l];
    r.val[0][l] = arm::fmla(ai * bi, ar, br);
    r.val[1][l] = arm::fmla(-(ar * bi), ai, br);
  }
  return r;
}

inline float sum_lanes_in_order(f32x4 v) { return ((v[0] + v[1]) + v[2]) + v[3]; }
inline float sum_lanes_pairwise(f32x4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }
inline int32_t sum_lanes(i32x4 v) {
  return (int32_t)(((uint32_t)v[0] + (uint32_t)v[1]) + ((uint32_t)v[2] + (uint32_t)v[3]));
}

}  // namespace lanes_portable
}  // namespace dyx
