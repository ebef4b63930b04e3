// Four-lane vectors. Every algorithm is written once against dyx::lanes; on aarch64
// each operation is the Advanced SIMD instruction, elsewhere portable per-lane code
// that gives the same bits (the reciprocal estimates follow the Arm definitions).
//
// Both implementations exist side by side on aarch64 so that a test can compare
// them operation by operation: dyx::lanes_portable and dyx::lanes_neon.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/arith.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace dyx {

// Scalar forms of the Arm estimate and step instructions, NaN, infinity, zero and
// subnormal cases included (FPCR with FZ = 0, DN = 0, round to nearest).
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
struct i16x4x2 { i16x4 val[2]; };

#define DYX_LANES_LOADSTORE(V, T)                                                  \
  inline V load(const T* p) { V v; std::memcpy(&v, p, sizeof v); return v; }      \
  inline void store(T* p, V v) { std::memcpy(p, &v, sizeof v); }
DYX_LANES_LOADSTORE(f32x4, float)
DYX_LANES_LOADSTORE(i32x4, int32_t)
DYX_LANES_LOADSTORE(u32x4, uint32_t)
#undef DYX_LANES_LOADSTORE
inline i16x4 load4(const int16_t* p) { i16x4 v; std::memcpy(&v, p, sizeof v); return v; }
inline void store4(int16_t* p, i16x4 v) { std::memcpy(p, &v, sizeof v); }

// De-interleaving loads and interleaving stores: element 2i+k goes to val[k][i].
template <class X, class T>
inline X load_n(const T* p) {
  X r;
  constexpr int n = sizeof(X) / sizeof(r.val[0]);
  constexpr int m = sizeof(r.val[0]) / sizeof(T);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < n; ++k) r.val[k][i] = p[n * i + k];
  return r;
}
template <class X, class T>
inline void store_n(T* p, const X& x) {
  constexpr int n = sizeof(X) / sizeof(x.val[0]);
  constexpr int m = sizeof(x.val[0]) / sizeof(T);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < n; ++k) p[n * i + k] = x.val[k][i];
}
inline f32x4x2 load2(const float* p) { return load_n<f32x4x2>(p); }
inline f32x4x4 load4(const float* p) { return load_n<f32x4x4>(p); }
inline i32x4x2 load2(const int32_t* p) { return load_n<i32x4x2>(p); }
inline i16x4x2 load2(const int16_t* p) { return load_n<i16x4x2>(p); }
inline void store2(float* p, f32x4x2 x) { store_n(p, x); }
inline void store4(float* p, f32x4x4 x) { store_n(p, x); }
inline void store2(int32_t* p, i32x4x2 x) { store_n(p, x); }
inline void store2(int16_t* p, i16x4x2 x) { store_n(p, x); }

inline f32x4 dup(float x) { return f32x4{x, x, x, x}; }
inline i32x4 dup(int32_t x) { return i32x4{x, x, x, x}; }
inline u32x4 dup(uint32_t x) { return u32x4{x, x, x, x}; }
template <int L> inline float get(f32x4 v) { return v[L]; }
template <int L> inline int32_t get(i32x4 v) { return v[L]; }
template <int L> inline uint32_t get(u32x4 v) { return v[L]; }
template <int L> inline f32x4 set(f32x4 v, float x) { v[L] = x; return v; }
template <int L> inline i32x4 set(i32x4 v, int32_t x) { v[L] = x; return v; }

inline u32x4 as_u32(f32x4 v) { return (u32x4)v; }
inline u32x4 as_u32(i32x4 v) { return (u32x4)v; }
inline i32x4 as_i32(f32x4 v) { return (i32x4)v; }
inline i32x4 as_i32(u32x4 v) { return (i32x4)v; }
inline f32x4 as_f32(u32x4 v) { return (f32x4)v; }
inline f32x4 as_f32(i32x4 v) { return (f32x4)v; }

// Float arithmetic, each operation rounded once.
inline f32x4 add(f32x4 a, f32x4 b) { return a + b; }
inline f32x4 sub(f32x4 a, f32x4 b) { return a - b; }
inline f32x4 mul(f32x4 a, f32x4 b) { return a * b; }
inline f32x4 div(f32x4 a, f32x4 b) { return a / b; }
inline f32x4 mul(f32x4 a, float b) { return a * b; }
// fma(a, b, c) = a + b*c with one rounding; fms(a, b, c) = a - b*c.
inline f32x4 fma(f32x4 a, f32x4 b, f32x4 c) {
  return f32x4{std::fma(b[0], c[0], a[0]), std::fma(b[1], c[1], a[1]),
               std::fma(b[2], c[2], a[2]), std::fma(b[3], c[3], a[3])};
}
inline f32x4 fms(f32x4 a, f32x4 b, f32x4 c) { return fma(a, -b, c); }
inline f32x4 neg(f32x4 a) { return as_f32(as_u32(a) ^ 0x80000000u); }
inline f32x4 abs(f32x4 a) { return as_f32(as_u32(a) & 0x7FFFFFFFu); }
#define DYX_LANES_MAP2(name, f)                                          \
  inline f32x4 name(f32x4 a, f32x4 b) {                                  \
    return f32x4{f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])}; \
  }
#define DYX_LANES_MAP1(name, f) \
  inline f32x4 name(f32x4 a) { return f32x4{f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
DYX_LANES_MAP2(min, arm::fmin)
DYX_LANES_MAP2(max, arm::fmax)
DYX_LANES_MAP1(recpe, arm::frecpe)
DYX_LANES_MAP2(recps, arm::frecps)
DYX_LANES_MAP1(rsqrte, arm::frsqrte)
DYX_LANES_MAP2(rsqrts, arm::frsqrts)
#undef DYX_LANES_MAP1
#undef DYX_LANES_MAP2

// Comparisons give all-ones lanes where true (false for NaN lanes).
inline u32x4 cge(f32x4 a, f32x4 b) { return (u32x4)(a >= b); }
inline u32x4 cgt(f32x4 a, f32x4 b) { return (u32x4)(a > b); }
inline u32x4 cle(f32x4 a, f32x4 b) { return (u32x4)(a <= b); }
inline u32x4 clt(f32x4 a, f32x4 b) { return (u32x4)(a < b); }
inline u32x4 ceq(f32x4 a, f32x4 b) { return (u32x4)(a == b); }
inline u32x4 cge(i32x4 a, i32x4 b) { return (u32x4)(a >= b); }
inline u32x4 cgt(i32x4 a, i32x4 b) { return (u32x4)(a > b); }
inline u32x4 clt(i32x4 a, i32x4 b) { return (u32x4)(a < b); }
inline u32x4 ceq(i32x4 a, i32x4 b) { return (u32x4)(a == b); }
// Bitwise select: bits of a where mask is set, of b elsewhere.
inline f32x4 select(u32x4 m, f32x4 a, f32x4 b) { return as_f32((m & as_u32(a)) | (~m & as_u32(b))); }
inline i32x4 select(u32x4 m, i32x4 a, i32x4 b) { return as_i32((m & as_u32(a)) | (~m & as_u32(b))); }

// Integer arithmetic wraps.
inline i32x4 add(i32x4 a, i32x4 b) { return (i32x4)((u32x4)a + (u32x4)b); }
inline i32x4 sub(i32x4 a, i32x4 b) { return (i32x4)((u32x4)a - (u32x4)b); }
inline i32x4 mul(i32x4 a, i32x4 b) { return (i32x4)((u32x4)a * (u32x4)b); }
inline i32x4 mla(i32x4 a, i32x4 b, i32x4 c) { return add(a, mul(b, c)); }  // a + b*c
inline i32x4 abs(i32x4 a) { return select(clt(a, dup(0)), sub(dup(0), a), a); }
inline i32x4 min(i32x4 a, i32x4 b) { return a < b ? a : b; }
inline i32x4 max(i32x4 a, i32x4 b) { return a > b ? a : b; }
inline u32x4 band(u32x4 a, u32x4 b) { return a & b; }
inline u32x4 bor(u32x4 a, u32x4 b) { return a | b; }
inline u32x4 bxor(u32x4 a, u32x4 b) { return a ^ b; }
template <int n> inline i32x4 shl(i32x4 a) { return (i32x4)((u32x4)a << n); }
template <int n> inline i32x4 shr(i32x4 a) { return a >> n; }  // arithmetic
template <int n> inline u32x4 shr(u32x4 a) { return a >> n; }  // logical

// Conversions. to_i32 truncates, saturates and maps NaN to 0; to_i32_away rounds
// half away from zero the same way.
inline f32x4 to_f32(i32x4 a) { return f32x4{(float)a[0], (float)a[1], (float)a[2], (float)a[3]}; }
inline i32x4 to_i32(f32x4 a) {
  using generic::f2i_trunc_sat;
  return i32x4{f2i_trunc_sat(a[0]), f2i_trunc_sat(a[1]), f2i_trunc_sat(a[2]), f2i_trunc_sat(a[3])};
}
inline i32x4 to_i32_away(f32x4 a) {
  using generic::f2i_round_away_sat;
  return i32x4{f2i_round_away_sat(a[0]), f2i_round_away_sat(a[1]), f2i_round_away_sat(a[2]),
               f2i_round_away_sat(a[3])};
}
inline i32x4 widen(i16x4 a) { return __builtin_convertvector(a, i32x4); }
inline i16x4 narrow_sat(i32x4 a) { return i16x4{sat16(a[0]), sat16(a[1]), sat16(a[2]), sat16(a[3])}; }
inline i16x4 narrow(i32x4 a) {
  return i16x4{(int16_t)a[0], (int16_t)a[1], (int16_t)a[2], (int16_t)a[3]};
}

// Arm EXT: elements n to 3 of a, then elements 0 to n - 1 of b.
template <int n> inline f32x4 ext(f32x4 a, f32x4 b) {
  static_assert(n >= 0 && n <= 3);
  return __builtin_shufflevector(a, b, n, n + 1, n + 2, n + 3);
}

// Three- and four-way de-interleaving int32 loads and the three-way interleaving store.
struct i32x4x3 { i32x4 val[3]; };
struct i32x4x4 { i32x4 val[4]; };
inline i32x4x3 load3(const int32_t* p) { return load_n<i32x4x3>(p); }
inline i32x4x4 load4(const int32_t* p) { return load_n<i32x4x4>(p); }
inline void store3(int32_t* p, i32x4x3 x) { store_n(p, x); }

// Arm EXT on int32 lanes; the low halves of a and b, joined; ZIP1 and ZIP2 (a0 b0
// a1 b1 and a2 b2 a3 b3); pairwise sums (ADDP): a0 + a1, a2 + a3, b0 + b1, b2 + b3,
// wrapping.
template <int n> inline i32x4 ext(i32x4 a, i32x4 b) {
  static_assert(n >= 0 && n <= 3);
  return __builtin_shufflevector(a, b, n, n + 1, n + 2, n + 3);
}
inline i32x4 combine_low(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 0, 1, 4, 5); }
inline i32x4 zip_low(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
inline i32x4 zip_high(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
inline i32x4 padd(i32x4 a, i32x4 b) {
  return add(__builtin_shufflevector(a, b, 0, 2, 4, 6), __builtin_shufflevector(a, b, 1, 3, 5, 7));
}
// Four int16 values from memory, each in the high half of its lane (times 65536):
// one 8-byte load into the low half of a register (building the 8-byte vector in
// memory first would stall the load) interleaved with zeros; the even ones of
// eight, and the odd ones (both read p[0] ... p[7]).
inline i32x4 load_widen_high(const int16_t* p) {
  typedef int64_t i64x2 __attribute__((vector_size(16)));
  int64_t b;
  std::memcpy(&b, p, sizeof b);
  i16x8 v = (i16x8)(i64x2{b, 0}), z = {};
  return (i32x4)__builtin_shufflevector(z, v, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline i32x4 load_widen_even_high(const int16_t* p) {
  i16x8 v;
  std::memcpy(&v, p, sizeof v);
  return shl<16>((i32x4)v);
}
inline i32x4 load_widen_odd_high(const int16_t* p) {
  i16x8 v;
  std::memcpy(&v, p, sizeof v);
  return as_i32(band(as_u32((i32x4)v), dup(0xFFFF0000u)));
}

}  // namespace lanes_portable

#if defined(__aarch64__)
namespace lanes_neon {

typedef float32x4_t f32x4;
typedef int32x4_t i32x4;
typedef uint32x4_t u32x4;
typedef int16x4_t i16x4;
typedef int16x8_t i16x8;
typedef float32x4x2_t f32x4x2;
typedef float32x4x4_t f32x4x4;
typedef int32x4x2_t i32x4x2;
typedef int16x4x2_t i16x4x2;

inline f32x4 load(const float* p) { return vld1q_f32(p); }
inline i32x4 load(const int32_t* p) { return vld1q_s32(p); }
inline u32x4 load(const uint32_t* p) { return vld1q_u32(p); }
inline void store(float* p, f32x4 v) { vst1q_f32(p, v); }
inline void store(int32_t* p, i32x4 v) { vst1q_s32(p, v); }
inline void store(uint32_t* p, u32x4 v) { vst1q_u32(p, v); }
inline i16x4 load4(const int16_t* p) { return vld1_s16(p); }
inline void store4(int16_t* p, i16x4 v) { vst1_s16(p, v); }
inline f32x4x2 load2(const float* p) { return vld2q_f32(p); }
inline f32x4x4 load4(const float* p) { return vld4q_f32(p); }
inline i32x4x2 load2(const int32_t* p) { return vld2q_s32(p); }
inline i16x4x2 load2(const int16_t* p) { return vld2_s16(p); }
inline void store2(float* p, f32x4x2 x) { vst2q_f32(p, x); }
inline void store4(float* p, f32x4x4 x) { vst4q_f32(p, x); }
inline void store2(int32_t* p, i32x4x2 x) { vst2q_s32(p, x); }
inline void store2(int16_t* p, i16x4x2 x) { vst2_s16(p, x); }

inline f32x4 dup(float x) { return vdupq_n_f32(x); }
inline i32x4 dup(int32_t x) { return vdupq_n_s32(x); }
inline u32x4 dup(uint32_t x) { return vdupq_n_u32(x); }
template <int L> inline float get(f32x4 v) { return vgetq_lane_f32(v, L); }
template <int L> inline int32_t get(i32x4 v) { return vgetq_lane_s32(v, L); }
template <int L> inline uint32_t get(u32x4 v) { return vgetq_lane_u32(v, L); }
template <int L> inline f32x4 set(f32x4 v, float x) { return vsetq_lane_f32(x, v, L); }
template <int L> inline i32x4 set(i32x4 v, int32_t x) { return vsetq_lane_s32(x, v, L); }

inline u32x4 as_u32(f32x4 v) { return vreinterpretq_u32_f32(v); }
inline u32x4 as_u32(i32x4 v) { return vreinterpretq_u32_s32(v); }
inline i32x4 as_i32(f32x4 v) { return vreinterpretq_s32_f32(v); }
inline i32x4 as_i32(u32x4 v) { return vreinterpretq_s32_u32(v); }
inline f32x4 as_f32(u32x4 v) { return vreinterpretq_f32_u32(v); }
inline f32x4 as_f32(i32x4 v) { return vreinterpretq_f32_s32(v); }

inline f32x4 add(f32x4 a, f32x4 b) { return vaddq_f32(a, b); }
inline f32x4 sub(f32x4 a, f32x4 b) { return vsubq_f32(a, b); }
inline f32x4 mul(f32x4 a, f32x4 b) { return vmulq_f32(a, b); }
inline f32x4 div(f32x4 a, f32x4 b) { return vdivq_f32(a, b); }
inline f32x4 mul(f32x4 a, float b) { return vmulq_n_f32(a, b); }
inline f32x4 fma(f32x4 a, f32x4 b, f32x4 c) { return vfmaq_f32(a, b, c); }
inline f32x4 fms(f32x4 a, f32x4 b, f32x4 c) { return vfmsq_f32(a, b, c); }
inline f32x4 neg(f32x4 a) { return vnegq_f32(a); }
inline f32x4 abs(f32x4 a) { return vabsq_f32(a); }
inline f32x4 min(f32x4 a, f32x4 b) { return vminq_f32(a, b); }
inline f32x4 max(f32x4 a, f32x4 b) { return vmaxq_f32(a, b); }
inline f32x4 recpe(f32x4 a) { return vrecpeq_f32(a); }
inline f32x4 recps(f32x4 a, f32x4 b) { return vrecpsq_f32(a, b); }
inline f32x4 rsqrte(f32x4 a) { return vrsqrteq_f32(a); }
inline f32x4 rsqrts(f32x4 a, f32x4 b) { return vrsqrtsq_f32(a, b); }

inline u32x4 cge(f32x4 a, f32x4 b) { return vcgeq_f32(a, b); }
inline u32x4 cgt(f32x4 a, f32x4 b) { return vcgtq_f32(a, b); }
inline u32x4 cle(f32x4 a, f32x4 b) { return vcleq_f32(a, b); }
inline u32x4 clt(f32x4 a, f32x4 b) { return vcltq_f32(a, b); }
inline u32x4 ceq(f32x4 a, f32x4 b) { return vceqq_f32(a, b); }
inline u32x4 cge(i32x4 a, i32x4 b) { return vcgeq_s32(a, b); }
inline u32x4 cgt(i32x4 a, i32x4 b) { return vcgtq_s32(a, b); }
inline u32x4 clt(i32x4 a, i32x4 b) { return vcltq_s32(a, b); }
inline u32x4 ceq(i32x4 a, i32x4 b) { return vceqq_s32(a, b); }
inline f32x4 select(u32x4 m, f32x4 a, f32x4 b) { return vbslq_f32(m, a, b); }
inline i32x4 select(u32x4 m, i32x4 a, i32x4 b) { return vbslq_s32(m, a, b); }

inline i32x4 add(i32x4 a, i32x4 b) { return vaddq_s32(a, b); }
inline i32x4 sub(i32x4 a, i32x4 b) { return vsubq_s32(a, b); }
inline i32x4 mul(i32x4 a, i32x4 b) { return vmulq_s32(a, b); }
inline i32x4 mla(i32x4 a, i32x4 b, i32x4 c) { return vmlaq_s32(a, b, c); }
inline i32x4 abs(i32x4 a) { return vabsq_s32(a); }
inline i32x4 min(i32x4 a, i32x4 b) { return vminq_s32(a, b); }
inline i32x4 max(i32x4 a, i32x4 b) { return vmaxq_s32(a, b); }
inline u32x4 band(u32x4 a, u32x4 b) { return vandq_u32(a, b); }
inline u32x4 bor(u32x4 a, u32x4 b) { return vorrq_u32(a, b); }
inline u32x4 bxor(u32x4 a, u32x4 b) { return veorq_u32(a, b); }
template <int n> inline i32x4 shl(i32x4 a) { return vshlq_n_s32(a, n); }
template <int n> inline i32x4 shr(i32x4 a) { return vshrq_n_s32(a, n); }
template <int n> inline u32x4 shr(u32x4 a) { return vshrq_n_u32(a, n); }

inline f32x4 to_f32(i32x4 a) { return vcvtq_f32_s32(a); }
inline i32x4 to_i32(f32x4 a) { return vcvtq_s32_f32(a); }
inline i32x4 to_i32_away(f32x4 a) { return vcvtaq_s32_f32(a); }
inline i32x4 widen(i16x4 a) { return vmovl_s16(a); }
inline i16x4 narrow_sat(i32x4 a) { return vqmovn_s32(a); }
inline i16x4 narrow(i32x4 a) { return vmovn_s32(a); }

template <int n> inline f32x4 ext(f32x4 a, f32x4 b) { return vextq_f32(a, b, n); }

typedef int32x4x3_t i32x4x3;
typedef int32x4x4_t i32x4x4;
inline i32x4x3 load3(const int32_t* p) { return vld3q_s32(p); }
inline i32x4x4 load4(const int32_t* p) { return vld4q_s32(p); }
inline void store3(int32_t* p, i32x4x3 x) { vst3q_s32(p, x); }

template <int n> inline i32x4 ext(i32x4 a, i32x4 b) { return vextq_s32(a, b, n); }
inline i32x4 combine_low(i32x4 a, i32x4 b) {
  return vcombine_s32(vget_low_s32(a), vget_low_s32(b));
}
inline i32x4 zip_low(i32x4 a, i32x4 b) { return vzip1q_s32(a, b); }
inline i32x4 zip_high(i32x4 a, i32x4 b) { return vzip2q_s32(a, b); }
inline i32x4 padd(i32x4 a, i32x4 b) { return vpaddq_s32(a, b); }
inline i32x4 load_widen_high(const int16_t* p) { return vshll_n_s16(vld1_s16(p), 16); }
inline i32x4 load_widen_even_high(const int16_t* p) { return vshll_n_s16(vld2_s16(p).val[0], 16); }
inline i32x4 load_widen_odd_high(const int16_t* p) { return vshll_n_s16(vld2_s16(p).val[1], 16); }

}  // namespace lanes_neon
namespace lanes = lanes_neon;
#else
namespace lanes = lanes_portable;
#endif

}  // namespace dyx
