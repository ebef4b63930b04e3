// The portable four-lane layer against the Advanced SIMD instructions, operation by
// operation and bit for bit (aarch64), and its estimates against known Arm results
// (every target).
#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/arith.h"
#include "platform/lanes.h"

using dyx::bits;
using dyx::from_bits;

namespace {

// ---- Known results of the Arm estimate and step instructions --------------------

enum class Est { recpe, recps, rsqrte, rsqrts };

// One row of the table. Operands and result are bit patterns, not floats, because the rows tell
// apart things that a float comparison would merge or reject: -0 from +0, and one NaN payload from
// another.
struct Known {
  Est op;
  uint32_t a, b;  // b unused by the estimates
  uint32_t want;
};

// Results of FRECPE, FRECPS, FRSQRTE and FRSQRTS (FPCR all zero).
const Known kKnown[] = {
    {Est::recpe, 0x3F800000u, 0, 0x3F7F8000u},   // 1.0 -> 0.998046875
    {Est::recpe, 0x40400000u, 0, 0x3EAA8000u},   // 3.0
    {Est::recpe, 0xC0A00000u, 0, 0xBE4C8000u},   // -5.0
    {Est::recpe, 0x3FFFFFFFu, 0, 0x3F000000u},   // just below 2
    {Est::recpe, 0x00200000u, 0, 0x7F7F8000u},   // 2^-128: largest finite estimate
    {Est::recpe, 0x001FFFFFu, 0, 0x7F800000u},   // below 2^-128: infinity
    {Est::recpe, 0x80400000u, 0, 0xFEFF8000u},   // -2^-127 (subnormal)
    {Est::recpe, 0x7E800000u, 0, 0x007FC000u},   // 2^126: subnormal estimate
    {Est::recpe, 0x7F000000u, 0, 0x003FE000u},   // 2^127
    {Est::recpe, 0x7F7FFFFFu, 0, 0x00200000u},   // largest finite
    {Est::recpe, 0x80000000u, 0, 0xFF800000u},   // -0 -> -inf
    {Est::recpe, 0xFF800000u, 0, 0x80000000u},   // -inf -> -0
    {Est::recpe, 0x7F800001u, 0, 0x7FC00001u},   // signalling NaN is quietened
    {Est::rsqrte, 0x3F800000u, 0, 0x3F7F8000u},  // 1.0
    {Est::rsqrte, 0x40000000u, 0, 0x3F348000u},  // 2.0
    {Est::rsqrte, 0x40800000u, 0, 0x3EFF8000u},  // 4.0
    {Est::rsqrte, 0x3FFFFFFFu, 0, 0x3F350000u},  // just below 2
    {Est::rsqrte, 0x00000001u, 0, 0x64B48000u},  // smallest subnormal
    {Est::rsqrte, 0x007FFFFFu, 0, 0x5F000000u},  // largest subnormal
    {Est::rsqrte, 0x7F7FFFFFu, 0, 0x1F800000u},  // largest finite
    {Est::rsqrte, 0x80000000u, 0, 0xFF800000u},  // -0 -> -inf
    {Est::rsqrte, 0xBF800000u, 0, 0x7FC00000u},  // negative -> default NaN
    {Est::rsqrte, 0x7F800000u, 0, 0x00000000u},  // +inf -> +0
    {Est::rsqrte, 0xFFA00000u, 0, 0xFFE00000u},  // signalling NaN, sign kept
    {Est::recps, 0x40000000u, 0x3F000000u, 0x3F800000u},  // 2 - 2*0.5 = 1
    {Est::recps, 0x40400000u, 0x3EAA8000u, 0x3F802000u},  // Newton step after FRECPE(3)
    {Est::recps, 0x7F800000u, 0x80000000u, 0x40000000u},  // inf * -0 -> 2
    {Est::recps, 0x3F800000u, 0x40000000u, 0x00000000u},  // exact zero is +0
    {Est::recps, 0x7F800000u, 0x3F800000u, 0xFF800000u},  // 2 - inf
    {Est::recps, 0x7FC00001u, 0x3F800000u, 0xFFC00001u},  // NaN of the negated operand
    {Est::recps, 0x3F800000u, 0x7F800002u, 0x7FC00002u},  // signalling NaN in b
    {Est::recps, 0x7FC00001u, 0xFF800003u, 0xFFC00003u},  // signalling b before quiet a
    {Est::rsqrts, 0x40000000u, 0x3F000000u, 0x3F800000u},  // (3 - 2*0.5)/2 = 1
    {Est::rsqrts, 0x00000000u, 0xFF800000u, 0x3FC00000u},  // 0 * -inf -> 1.5
    {Est::rsqrts, 0x40400000u, 0x3F800000u, 0x00000000u},  // exact zero is +0
    {Est::rsqrts, 0x3F7F8000u, 0x3F7F8000u, 0x3F803FF0u},  // Newton step after FRSQRTE(1)
    {Est::rsqrts, 0x00000001u, 0x00000001u, 0x3FC00000u},  // product far below 1.5's ulp
    {Est::rsqrts, 0x7F7FFFFFu, 0x7F7FFFFFu, 0xFF800000u},  // overflow
    {Est::rsqrts, 0x7F000000u, 0xC0000000u, 0x7F000000u},  // (3 + 2^128)/2 stays finite
};

// Runs op on operands copied into all four lanes and returns the bits of lane 0, after checking
// that the other lanes agree with it. F is the vector type of the layer under test, so one body
// serves both the portable and the NEON type.
template <class F, class Op>
uint32_t apply_known(Op op, const Known& k) {
  F a = {from_bits(k.a), from_bits(k.a), from_bits(k.a), from_bits(k.a)};
  F b = {from_bits(k.b), from_bits(k.b), from_bits(k.b), from_bits(k.b)};
  F r = op(a, b);
  // The result is read back through memcpy, so the check depends on no lane accessor of the layer
  // being tested.
  uint32_t w[4];
  std::memcpy(w, &r, sizeof w);
  // This has to be an EXPECT: gtest's ASSERT macros return without a value and compile only in
  // functions that return void.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(w[i], w[0]) << "lanes differ";
  return w[0];
}

// A macro, since a namespace can't be a template parameter and NS is what differs between the two
// tests. The alias V lives inside the loop body, so it doesn't leak into the test. The default
// branch stands for rsqrts, so an operation added to Est needs its own case or it would run as
// rsqrts. A failure prints the enumerator's number, for example 2 for rsqrte.
#define DYX_KNOWN_CHECK(NS)                                                          \
  for (const Known& k : kKnown) {                                                    \
    namespace V = NS;                                                                \
    auto op = [&](V::f32x4 a, V::f32x4 b) {                                          \
      switch (k.op) {                                                                \
        case Est::recpe: return V::recpe(a);                                         \
        case Est::recps: return V::recps(a, b);                                      \
        case Est::rsqrte: return V::rsqrte(a);                                       \
        default: return V::rsqrts(a, b);                                             \
      }                                                                              \
    };                                                                               \
    EXPECT_EQ(apply_known<V::f32x4>(op, k), k.want)                                  \
        << "op " << static_cast<int>(k.op) << std::hex << " a=0x" << k.a << " b=0x" << k.b; \
  }

TEST(LanesEstimates, PortableGivesKnownArmResults) { DYX_KNOWN_CHECK(dyx::lanes_portable) }

#if defined(__aarch64__)
// Runs the same rows through the NEON layer, so on aarch64 the expected words in kKnown are
// themselves confirmed by the processor that executes the test.
TEST(LanesEstimates, NeonGivesKnownArmResults) { DYX_KNOWN_CHECK(dyx::lanes_neon) }
#endif
#undef DYX_KNOWN_CHECK

// ---- Compound steps against their scalar definitions (every target) ---------------

TEST(LanesCompound, StepsFollowTheirScalarDefinitions) {
  namespace V = dyx::lanes;
  // The seed is fixed, so a failing step shows up again on the next run with the same values.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  // Copies a vector into an array so that its lanes can be indexed with a run-time l; get_lane
  // takes its index as a template argument.
  auto lanes_of = [](V::f32x4 v) {
    std::array<float, 4> a;
    std::memcpy(a.data(), &v, sizeof v);
    return a;
  };
  for (int t = 0; t < 2000; ++t) {
    float x[16];
    // The scale runs from 2^-8 to 2^7, so magnitudes stay at or below 256: products and sums can't
    // overflow, yet terms differ enough in size to round. The result of rng() % 16 is cast to int
    // before 8 is subtracted, because the unsigned difference would wrap for 0 to 7.
    for (float& f : x) f = u(rng) * std::ldexp(1.0f, int(rng() % 16) - 8);
    V::f32x4 v[4];
    // The four vectors hold ar, ai, br and bi in this order, so lane l of them is x[l], x[4 + l],
    // x[8 + l] and x[12 + l].
    for (int k = 0; k < 4; ++k) v[k] = V::load_f32x4(x + 4 * k);
    // (ar + i ai) (br + i bi): the cross term rounded on its own, the rest fused.
    auto p = lanes_of(V::cmul(V::f32x4x2{{v[0], v[1]}}, V::f32x4x2{{v[2], v[3]}}).val[0]);
    auto q = lanes_of(V::cmul(V::f32x4x2{{v[0], v[1]}}, V::f32x4x2{{v[2], v[3]}}).val[1]);
    // cmul_conj conjugates its second operand: the expected parts below are ar*br + ai*bi and
    // ai*br - ar*bi, which is a times the conjugate of b.
    auto pc = lanes_of(V::cmul_conj(V::f32x4x2{{v[0], v[1]}}, V::f32x4x2{{v[2], v[3]}}).val[0]);
    auto qc = lanes_of(V::cmul_conj(V::f32x4x2{{v[0], v[1]}}, V::f32x4x2{{v[2], v[3]}}).val[1]);
    for (int l = 0; l < 4; ++l) {
      float ar = x[l], ai = x[4 + l], br = x[8 + l], bi = x[12 + l];
      // Which product is fused matters, since swapping the two roles can change the last bit. Here
      // ai * bi is rounded first and ar * br enters the sum exactly.
      ASSERT_EQ(bits(p[l]), bits(std::fma(ar, br, -(ai * bi))));
      ASSERT_EQ(bits(q[l]), bits(std::fma(ar, bi, ai * br)));
      ASSERT_EQ(bits(pc[l]), bits(std::fma(ar, br, ai * bi)));
      ASSERT_EQ(bits(qc[l]), bits(std::fma(ai, br, -(ar * bi))));
    }
    // The two sums differ only in grouping, which changes the rounding. For lanes 2^24, 0, 1, 1
    // the ordered sum stays at 2^24, as each 1 is a tie that rounds to even, while the pairwise
    // sum adds 2 at once and gives 2^24 + 2.
    ASSERT_EQ(bits(V::sum_lanes_in_order(v[0])), bits(((x[0] + x[1]) + x[2]) + x[3]));
    ASSERT_EQ(bits(V::sum_lanes_pairwise(v[0])), bits((x[0] + x[1]) + (x[2] + x[3])));
    // Transposes in place and overwrites v[0] to v[3], so the checks that need the original
    // vectors stand before it. Afterwards lane l of v[k] is x[4 * l + k].
    V::transpose4x4(v);
    for (int k = 0; k < 4; ++k) {
      auto row = lanes_of(v[k]);
      for (int l = 0; l < 4; ++l) ASSERT_EQ(bits(row[l]), bits(x[4 * l + k]));
    }
  }
  // Fused, not plain: (1 + 2^-12)^2 less its rounded value is 2^-24, which a plain
  // product and difference would lose.
  const float a = 1.000244140625f;
  // zc is the conjugate of z, so both calls compute the imaginary part of z times its conjugate,
  // which is zero in exact arithmetic. What remains is the rounding error of a * a = 1 + 2^-11 +
  // 2^-24, whose last term is dropped when it is rounded: +2^-24 where the exact product is
  // positive, -2^-24 where it is the negative one.
  V::f32x4x2 z{{V::dup(a), V::dup(a)}}, zc{{V::dup(a), V::dup(-a)}};
  EXPECT_EQ(V::get_lane<0>(V::cmul_conj(z, z).val[1]), 0x1p-24f);
  EXPECT_EQ(V::get_lane<0>(V::cmul(z, zc).val[1]), -0x1p-24f);
  // The partial sum INT32_MAX + 1 leaves the int32 range, so the lanes must be added modulo 2^32.
  // The total, 2^31 - 2^31 - 7, is back in range.
  const int32_t w[4] = {INT32_MAX, 1, INT32_MIN, -7};
  EXPECT_EQ(V::sum_lanes(V::load_i32x4(w)), -7);
  V::i32x4 r[4];
  int32_t n[16];
  // Each element holds its own index, so the transposed output names its source: got[1] is 4 and
  // got[4] is 1.
  for (int k = 0; k < 16; ++k) n[k] = k;
  for (int k = 0; k < 4; ++k) r[k] = V::load_i32x4(n + 4 * k);
  V::transpose4x4(r);
  int32_t got[16];
  for (int k = 0; k < 4; ++k) V::store(got + 4 * k, r[k]);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(got[k], (k % 4) * 4 + k / 4);
  // Pairs from four places, and lanes reversed.
  const V::i32x4x2 g = V::gather_deinterleave2(n + 6, n + 1, n + 14, n + 9);
  // val[0] takes the first word at each of the four addresses and val[1] the word after it. The
  // addresses are neither sorted nor evenly spaced, so an implementation that assumed a stride
  // would fail.
  V::store(got, g.val[0]);
  V::store(got + 4, g.val[1]);
  V::store(got + 8, V::reverse(g.val[0]));
  const int32_t want[12] = {6, 1, 14, 9, 7, 2, 15, 10, 9, 14, 1, 6};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(got[k], want[k]);
  // Words at an odd byte address: lane i of val[k] is word N*i + k, and the stores
  // put every byte back.
  uint8_t b[67], back[67];
  // The factor 37 is odd, so the 67 bytes are all different modulo 256 and a byte that lands in
  // the wrong place can't match by chance. 67 is the offset of 3 plus the 64 bytes of the widest
  // load.
  for (int k = 0; k < 67; ++k) b[k] = uint8_t(k * 37 + 1);
  // Reads word w of the unaligned block through memcpy, since b + 3 + 4 * w need not be aligned
  // for a uint32_t. The highest index used is 15, which ends at the last byte of b.
  const auto word = [&b](int w) {
    uint32_t x;
    std::memcpy(&x, b + 3 + 4 * w, 4);
    return int32_t(x);
  };
  // Checks nv vectors of a deinterleaving load against word(). With nv = 3, lane 1 of val[2] must
  // be word 3 * 1 + 2 = 5. It uses got as scratch space, so earlier contents of got are lost.
  const auto check = [&](const auto& x, int nv) {
    for (int k = 0; k < nv; ++k) {
      V::store(got, x.val[k]);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], word(nv * i + k)) << nv << " " << k << " " << i;
    }
  };
  check(V::load_words_deinterleave2(b + 3), 2);
  check(V::load_words_deinterleave3(b + 3), 3);
  check(V::load_words_deinterleave4(b + 3), 4);
  // Cleared once, before the three round trips, so that the byte in front of the destination can
  // be tested at the end.
  std::memset(back, 0, sizeof back);
  V::store_words_interleave2(back + 3, V::load_words_deinterleave2(b + 3));
  EXPECT_EQ(std::memcmp(back + 3, b + 3, 32), 0);
  V::store_words_interleave3(back + 3, V::load_words_deinterleave3(b + 3));
  EXPECT_EQ(std::memcmp(back + 3, b + 3, 48), 0);
  V::store_words_interleave4(back + 3, V::load_words_deinterleave4(b + 3));
  EXPECT_EQ(std::memcmp(back + 3, b + 3, 64), 0);
  // The stores begin at back + 3, so a store that rounded its address down would have changed this
  // byte.
  EXPECT_EQ(back[2], 0);
  // The overload with a run-time count on a negative value: -3 is 0xFFFFFFFD, and of its low bits
  // 01 only the 1 survives a shift by 30, as bit 30.
  V::store(got, V::shl(V::dup(int32_t(-3)), 30));
  EXPECT_EQ(got[0], int32_t(0x40000000));
}

// ---- Portable against NEON, operation by operation ------------------------------
#if defined(__aarch64__)

// One test input: 16 words, seen as floats, int32 or int16 as an operation needs.
struct In {
  // The four arrays hold the same 64 bytes, so an operation picks the view it needs without a
  // pointer cast. w must stay first, with another array after it: the unaligned word loads in kOps
  // start up to 3 bytes into the struct and read as many as 64 bytes, which runs past the end of
  // w.
  uint32_t w[16];
  float f[16];
  int32_t i[16];
  int16_t h[32];
};
// Room for four vectors, the largest result of an operation. The test zeroes it before each call,
// so words an operation leaves unwritten compare equal.
struct Out {
  uint32_t w[16];
};

// Loads vector k, for k from 0 to 3, beginning at word 4 * k. The step is 16 bytes whatever the
// size of T.
template <class T>
T vec(const In& in, int k) {
  T v;
  std::memcpy(&v, in.w + 4 * k, sizeof v);
  return v;
}
// Stores a result in slot k, which begins at word 4 * k. An 8-byte vector such as i16x4 fills only
// the first half of its slot, and the other half keeps its zeros.
template <class T>
void put(Out& out, int k, const T& v) {
  static_assert(sizeof(T) % 4 == 0 || sizeof(T) == 2);
  std::memcpy(out.w + 4 * k, &v, sizeof v);
}
// For results that are scalars, placed in the first four elements. Reductions with a single result
// pass zeros for the other three.
template <class T>
void put_lanes(Out& out, T l0, T l1, T l2, T l3) {
  T l[4] = {l0, l1, l2, l3};
  std::memcpy(out.w, l, sizeof l);
}
// For operations that store to memory: takes the destination array whole and checks at compile
// time that it fits into Out.
template <class T, size_t n>
void put_mem(Out& out, const T (&a)[n]) {
  static_assert(sizeof a <= sizeof out.w);
  std::memcpy(out.w, a, sizeof a);
}

// Inputs are drawn from one of these pools.
enum Pool { kFloats, kInts, kEstimate, kStep };

using Fn = void (*)(const In&, Out&);
// One operation in both layers. pool selects the inputs by serving as an index into the test's
// array of pools, and name is what a failure prints.
struct Op {
  const char* name;
  Pool pool;
  Fn portable, neon;
};

// The operands of an input: floats F0, F1, F2, F3 (its four vectors seen as floats),
// I0 ... I2 and U0, U1 the same as int32 and uint32 lanes, H0, H1 four int16 each.
#define F0 vec<V::f32x4>(in, 0)
// These have to be macros: V is an alias local to each lambda that OP creates, so the same text
// yields the portable type in one and the NEON type in the other.
#define F1 vec<V::f32x4>(in, 1)
#define F2 vec<V::f32x4>(in, 2)
#define F3 vec<V::f32x4>(in, 3)
#define I0 vec<V::i32x4>(in, 0)
#define I1 vec<V::i32x4>(in, 1)
#define I2 vec<V::i32x4>(in, 2)
#define I3 vec<V::i32x4>(in, 3)
#define U0 vec<V::u32x4>(in, 0)
#define U1 vec<V::u32x4>(in, 1)
#define U2 vec<V::u32x4>(in, 2)
// The int16 operands are the low halves of the first two vectors: H0 is in.h[0] to in.h[3] and H1
// is in.h[8] to in.h[11].
#define H0 vec<V::i16x4>(in, 0)
#define H1 vec<V::i16x4>(in, 1)
// Expands one body into two lambdas that differ only in what V names, so both layers run the same
// source text. The body is variadic because it contains commas, and may hold several statements.
// The lambdas must capture nothing, or they would not convert to Fn.
#define OP(name, pool, ...)                                                               \
  Op{name, pool, [](const In& in, Out& out) { namespace V = dyx::lanes_portable; __VA_ARGS__; }, \
     [](const In& in, Out& out) { namespace V = dyx::lanes_neon; __VA_ARGS__; }}

// A body writes to out all that should be compared and reads only from in. Where memory may be
// left partly untouched, as in store_low, the local array is filled first, so that a write beyond
// the low lanes also shows. Bodies storing at an odd address copy back just the bytes the store
// covers. The shift count in shl_runtime is masked with 31 to keep it below the lane width.
// Conversions to integers draw on kFloats, so the layers must also agree on NaN, infinities and
// values outside int32.
const Op kOps[] = {
    OP("add", kFloats, put(out, 0, V::add(F0, F1))),
    OP("sub", kFloats, put(out, 0, V::sub(F0, F1))),
    OP("mul", kFloats, put(out, 0, V::mul(F0, F1))),
    OP("div", kFloats, put(out, 0, V::div(F0, F1))),
    OP("mul_scalar", kFloats, put(out, 0, V::mul(F0, in.f[4]))),
    OP("fmla", kFloats, put(out, 0, V::fmla(F0, F1, F2))),
    OP("fmls", kFloats, put(out, 0, V::fmls(F0, F1, F2))),
    OP("neg", kFloats, put(out, 0, V::neg(F0))),
    OP("abs", kFloats, put(out, 0, V::abs(F0))),
    OP("min", kFloats, put(out, 0, V::min(F0, F1))),
    OP("max", kFloats, put(out, 0, V::max(F0, F1))),
    OP("recpe", kEstimate, put(out, 0, V::recpe(F0))),
    OP("recps", kStep, put(out, 0, V::recps(F0, F1))),
    OP("rsqrte", kEstimate, put(out, 0, V::rsqrte(F0))),
    OP("rsqrts", kStep, put(out, 0, V::rsqrts(F0, F1))),
    OP("cge", kFloats, put(out, 0, V::cge(F0, F1))),
    OP("cgt", kFloats, put(out, 0, V::cgt(F0, F1))),
    OP("cle", kFloats, put(out, 0, V::cle(F0, F1))),
    OP("clt", kFloats, put(out, 0, V::clt(F0, F1))),
    OP("ceq", kFloats, put(out, 0, V::ceq(F0, F1))),
    OP("cge_i32", kInts, put(out, 0, V::cge(I0, I1))),
    OP("cgt_i32", kInts, put(out, 0, V::cgt(I0, I1))),
    OP("clt_i32", kInts, put(out, 0, V::clt(I0, I1))),
    OP("ceq_i32", kInts, put(out, 0, V::ceq(I0, I1))),
    OP("select", kFloats, put(out, 0, V::select(U2, F0, F1))),
    OP("select_i32", kInts, put(out, 0, V::select(U2, I0, I1))),
    OP("select_cmp", kFloats, put(out, 0, V::select(V::clt(F0, F1), F1, F2))),
    OP("add_i32", kInts, put(out, 0, V::add(I0, I1))),
    OP("sub_i32", kInts, put(out, 0, V::sub(I0, I1))),
    OP("mul_i32", kInts, put(out, 0, V::mul(I0, I1))),
    OP("mla_i32", kInts, put(out, 0, V::mla(I0, I1, I2))),
    OP("abs_i32", kInts, put(out, 0, V::abs(I0))),
    OP("min_i32", kInts, put(out, 0, V::min(I0, I1))),
    OP("max_i32", kInts, put(out, 0, V::max(I0, I1))),
    OP("add_pairwise", kInts, put(out, 0, V::add_pairwise(I0, I1))),
    OP("band", kInts, put(out, 0, V::band(U0, U1))),
    OP("bor", kInts, put(out, 0, V::bor(U0, U1))),
    OP("bxor", kInts, put(out, 0, V::bxor(U0, U1))),
    OP("shl<0>", kInts, put(out, 0, V::shl<0>(I0))),
    OP("shl<1>", kInts, put(out, 0, V::shl<1>(I0))),
    OP("shl<15>", kInts, put(out, 0, V::shl<15>(I0))),
    OP("shl<31>", kInts, put(out, 0, V::shl<31>(I0))),
    OP("shl_runtime", kInts,
       put(out, 0, V::shl(I0, 0)); put(out, 1, V::shl(I0, 31)); put(out, 2, V::shl(I1, in.w[8] & 31u))),
    OP("shr<1>", kInts, put(out, 0, V::shr<1>(I0))),
    OP("shr<16>", kInts, put(out, 0, V::shr<16>(I0))),
    OP("shr<31>", kInts, put(out, 0, V::shr<31>(I0))),
    OP("shr_u32<1>", kInts, put(out, 0, V::shr<1>(U0))),
    OP("shr_u32<31>", kInts, put(out, 0, V::shr<31>(U0))),
    OP("to_f32", kInts, put(out, 0, V::to_f32(I0))),
    OP("to_i32_trunc", kFloats, put(out, 0, V::to_i32_trunc(F0))),
    OP("to_i32_round_away", kFloats, put(out, 0, V::to_i32_round_away(F0))),
    OP("widen_i16", kInts, put(out, 0, V::widen_i16(H0))),
    OP("narrow_i16_sat", kInts, put(out, 0, V::narrow_i16_sat(I0))),
    OP("narrow_i16_wrap", kInts, put(out, 0, V::narrow_i16_wrap(I0))),
    OP("narrow_i16_sat_shr", kInts,
       put(out, 0, V::narrow_i16_sat_shr<1>(I0)); put(out, 1, V::narrow_i16_sat_shr<15>(I0));
       put(out, 2, V::narrow_i16_sat_shr<16>(I0))),
    OP("get_lane_i16", kInts,
       put_lanes(out, int32_t(V::get_lane<0>(H0)), int32_t(V::get_lane<1>(H0)), int32_t(V::get_lane<2>(H0)),
                 int32_t(V::get_lane<3>(H0)))),
    OP("store_low", kInts, int32_t o[4] = {1, 2, 3, 4}; V::store_low(o, I0); put_mem(out, o)),
    OP("dup_f32", kFloats, put(out, 0, V::dup(in.f[0]))),
    OP("dup_i32", kInts, put(out, 0, V::dup(in.i[0]))),
    OP("dup_u32", kInts, put(out, 0, V::dup(in.w[0]))),
    OP("get_lane_f32", kFloats,
       put_lanes(out, V::get_lane<0>(F0), V::get_lane<1>(F0), V::get_lane<2>(F0), V::get_lane<3>(F0))),
    OP("get_lane_i32", kInts,
       put_lanes(out, V::get_lane<0>(I0), V::get_lane<1>(I0), V::get_lane<2>(I0), V::get_lane<3>(I0))),
    OP("get_lane_u32", kInts,
       put_lanes(out, V::get_lane<0>(U0), V::get_lane<1>(U0), V::get_lane<2>(U0), V::get_lane<3>(U0))),
    OP("set_lane_f32", kFloats,
       put(out, 0, V::set_lane<0>(F0, in.f[4])); put(out, 1, V::set_lane<3>(F0, in.f[5]))),
    OP("set_lane_i32", kInts,
       put(out, 0, V::set_lane<1>(I0, in.i[4])); put(out, 1, V::set_lane<2>(I0, in.i[5]))),
    OP("as_casts", kFloats,
       put(out, 0, V::as_f32(V::as_i32(V::as_u32(F0)))); put(out, 1, V::as_f32(V::as_u32(V::as_i32(F1))))),
    OP("load_store_f32x4", kFloats, float o[4]; V::store(o, V::load_f32x4(in.f)); put_mem(out, o)),
    OP("load_store_i32x4", kInts, int32_t o[4]; V::store(o, V::load_i32x4(in.i)); put_mem(out, o)),
    OP("load_store_u32x4", kInts, uint32_t o[4]; V::store(o, V::load_u32x4(in.w)); put_mem(out, o)),
    OP("load_store_i16x4", kInts, int16_t o[4]; V::store(o, V::load_i16x4(in.h)); put_mem(out, o)),
    OP("load_deinterleave2_f32", kFloats,
       auto x = V::load_deinterleave2(in.f); put(out, 0, x.val[0]); put(out, 1, x.val[1])),
    OP("load_deinterleave2_i32", kInts,
       auto x = V::load_deinterleave2(in.i); put(out, 0, x.val[0]); put(out, 1, x.val[1])),
    OP("gather_deinterleave2", kInts,
       auto x = V::gather_deinterleave2(in.i + 6, in.i + 1, in.i + 14, in.i + 9); put(out, 0, x.val[0]);
       put(out, 1, x.val[1])),
    OP("load_deinterleave2_i16", kInts,
       auto x = V::load_deinterleave2(in.h); put(out, 0, x.val[0]); put(out, 1, x.val[1])),
    OP("load_deinterleave3_i32", kInts,
       auto x = V::load_deinterleave3(in.i); for (int k = 0; k < 3; ++k) put(out, k, x.val[k])),
    OP("load_deinterleave4_f32", kFloats,
       auto x = V::load_deinterleave4(in.f); for (int k = 0; k < 4; ++k) put(out, k, x.val[k])),
    OP("load_deinterleave4_i32", kInts,
       auto x = V::load_deinterleave4(in.i); for (int k = 0; k < 4; ++k) put(out, k, x.val[k])),
    OP("store_interleave2_f32", kFloats,
       float o[8]; V::store_interleave2(o, (V::f32x4x2{{F0, F1}})); put_mem(out, o)),
    OP("store_interleave2_i32", kInts,
       int32_t o[8]; V::store_interleave2(o, (V::i32x4x2{{I0, I1}})); put_mem(out, o)),
    OP("store_interleave2_i16", kInts,
       int16_t o[8]; V::store_interleave2(o, (V::i16x4x2{{H0, H1}})); put_mem(out, o)),
    OP("store_interleave3_i32", kInts,
       int32_t o[12]; V::store_interleave3(o, (V::i32x4x3{{I0, I1, I2}})); put_mem(out, o)),
    OP("store_interleave4_f32", kFloats,
       float o[16]; V::store_interleave4(o, (V::f32x4x4{{F0, F1, F2, F3}})); put_mem(out, o)),
    OP("store_interleave4_i32", kInts,
       int32_t o[16]; V::store_interleave4(o, (V::i32x4x4{{I0, I1, I2, I3}})); put_mem(out, o)),
    // Words at odd byte addresses.
    OP("load_words_deinterleave2", kInts,
       auto x = V::load_words_deinterleave2(reinterpret_cast<const uint8_t*>(&in) + 1);
       for (int k = 0; k < 2; ++k) put(out, k, x.val[k])),
    OP("load_words_deinterleave3", kInts,
       auto x = V::load_words_deinterleave3(reinterpret_cast<const uint8_t*>(&in) + 3);
       for (int k = 0; k < 3; ++k) put(out, k, x.val[k])),
    OP("load_words_deinterleave4", kInts,
       auto x = V::load_words_deinterleave4(reinterpret_cast<const uint8_t*>(&in) + 2);
       for (int k = 0; k < 4; ++k) put(out, k, x.val[k])),
    OP("store_words_interleave2", kInts,
       uint8_t o[35]; V::store_words_interleave2(o + 3, (V::i32x4x2{{I0, I1}}));
       std::memcpy(out.w, o + 3, 32)),
    OP("store_words_interleave3", kInts,
       uint8_t o[49]; V::store_words_interleave3(o + 1, (V::i32x4x3{{I0, I1, I2}}));
       std::memcpy(out.w, o + 1, 48)),
    OP("store_words_interleave4", kInts,
       uint8_t o[66]; V::store_words_interleave4(o + 2, (V::i32x4x4{{I0, I1, I2, I3}}));
       std::memcpy(out.w, o + 2, 64)),
    OP("load_i16_shl<15>", kInts,
       put(out, 0, V::load_i16_shl<15>(in.h)); put(out, 1, V::load_i16_shl<15>(in.h + 5))),
    OP("load_i16_shl<16>", kInts,
       put(out, 0, V::load_i16_shl<16>(in.h)); put(out, 1, V::load_i16_shl<16>(in.h + 5))),
    OP("load_even_i16_shl<15>", kInts,
       put(out, 0, V::load_even_i16_shl<15>(in.h)); put(out, 1, V::load_even_i16_shl<15>(in.h + 3))),
    OP("load_even_i16_shl<16>", kInts,
       put(out, 0, V::load_even_i16_shl<16>(in.h)); put(out, 1, V::load_even_i16_shl<16>(in.h + 3))),
    OP("load_odd_i16_shl<15>", kInts,
       put(out, 0, V::load_odd_i16_shl<15>(in.h)); put(out, 1, V::load_odd_i16_shl<15>(in.h + 3))),
    OP("load_odd_i16_shl<16>", kInts,
       put(out, 0, V::load_odd_i16_shl<16>(in.h)); put(out, 1, V::load_odd_i16_shl<16>(in.h + 3))),
    OP("ext<0>", kFloats, put(out, 0, V::ext<0>(F0, F1))),
    OP("ext<1>", kFloats, put(out, 0, V::ext<1>(F0, F1))),
    OP("ext<2>", kFloats, put(out, 0, V::ext<2>(F0, F1))),
    OP("ext<3>", kFloats, put(out, 0, V::ext<3>(F0, F1))),
    OP("reverse", kFloats, put(out, 0, V::reverse(F0))),
    OP("ext_i32<0>", kInts, put(out, 0, V::ext<0>(I0, I1))),
    OP("ext_i32<1>", kInts, put(out, 0, V::ext<1>(I0, I1))),
    OP("ext_i32<2>", kInts, put(out, 0, V::ext<2>(I0, I1))),
    OP("ext_i32<3>", kInts, put(out, 0, V::ext<3>(I0, I1))),
    OP("combine_low", kInts, put(out, 0, V::combine_low(I0, I1))),
    OP("zip", kInts, put(out, 0, V::zip_low(I0, I1)); put(out, 1, V::zip_high(I0, I1))),
    OP("dup_even_odd_lanes", kFloats,
       put(out, 0, V::dup_even_lanes(F0)); put(out, 1, V::dup_odd_lanes(F1))),
    OP("swap_lane_pairs", kFloats, put(out, 0, V::swap_lane_pairs(F0))),
    OP("opaque", kFloats, put(out, 0, V::opaque(F0))),
    OP("reverse", kInts, put(out, 0, V::reverse(I0))),
    OP("transpose4x4_f32", kFloats,
       V::f32x4 r[4] = {F0, F1, F2, F3}; V::transpose4x4(r); for (int k = 0; k < 4; ++k) put(out, k, r[k])),
    OP("transpose4x4_i32", kInts,
       V::i32x4 r[4] = {I0, I1, I2, I3}; V::transpose4x4(r); for (int k = 0; k < 4; ++k) put(out, k, r[k])),
    OP("cmul", kFloats,
       auto x = V::cmul((V::f32x4x2{{F0, F1}}), (V::f32x4x2{{F2, F3}})); put(out, 0, x.val[0]);
       put(out, 1, x.val[1])),
    OP("cmul_conj", kFloats,
       auto x = V::cmul_conj((V::f32x4x2{{F0, F1}}), (V::f32x4x2{{F2, F3}})); put(out, 0, x.val[0]);
       put(out, 1, x.val[1])),
    OP("sum_lanes_in_order", kFloats, put_lanes(out, V::sum_lanes_in_order(F0), 0.0f, 0.0f, 0.0f)),
    OP("sum_lanes_pairwise", kFloats, put_lanes(out, V::sum_lanes_pairwise(F0), 0.0f, 0.0f, 0.0f)),
    OP("sum_lanes_i32", kInts, put_lanes(out, V::sum_lanes(I0), 0, 0, 0)),
};
#undef OP
#undef F0
#undef F1
#undef F2
#undef F3
#undef I0
#undef I1
#undef I2
#undef I3
#undef U0
#undef U1
#undef U2
#undef H0
#undef H1

// Special floats: zeros, subnormals, infinities, NaNs of both kinds and signs with
// payloads, every exponent with several mantissas, the edges of the estimates'
// ranges (2^-128, 2^126) and of their tables, integer-conversion bounds and halves.
std::vector<uint32_t> special_floats() {
  // These entries come first on purpose: make_inputs pairs the first 40 values with one another,
  // so what stands at the front of the vector is what gets tested in all combinations.
  std::vector<uint32_t> v = {
      0x00000000u, 0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00400000u, 0x003FFFFFu,
      0x00400001u, 0x00200000u, 0x001FFFFFu, 0x00200001u, 0x00100000u, 0x00000100u,
      0x7F800000u, 0x7FC00000u, 0x7FC00001u, 0x7FFFFFFFu, 0x7F800001u, 0x7FA00000u,
      0x7FBFFFFFu, 0x7FD55555u, 0x7F812345u, 0x7E800000u, 0x7E7FFFFFu, 0x7E800001u,
      0x7F000000u, 0x7EFFFFFFu, 0x7F7FFFFFu, 0x3F800000u, 0x40000000u, 0x40400000u,
      0x3F000000u, 0x3FC00000u, 0x4F000000u, 0x4EFFFFFFu, 0x4F000001u, 0x3F7FFFFFu,
  };
  // Halves separate rounding away from zero from rounding to even: 2.5 gives 3 under one and 2
  // under the other. 2147483520 is the largest float below 2^31, and 2147483648 is the first that
  // int32 can't hold.
  for (float f : {0.5f, 1.5f, 2.5f, 3.5f, -0.5f, 8388607.5f, 4194303.5f, 2147483520.0f,
                  2147483648.0f, 2147483904.0f, 32767.5f, 65536.0f, 1e10f})
    v.push_back(bits(f));
  // Exponent 0 yields zero and subnormals, and exponent 255 yields infinity for a zero mantissa
  // and NaNs for the rest, signalling ones where bit 22 is clear.
  for (uint32_t e = 0; e < 256; ++e)
    for (uint32_t m : {0u, 1u, 0x7FFFFFu, 0x400000u, 0x3FFFFFu, 0x200000u, 0x000FFFu, 0x555555u})
      v.push_back((e << 23) | m);
  // Every entry of the estimate tables, at its first and last mantissa, at exponents
  // of both parities and around the subnormal and overflow boundaries.
  for (uint32_t e : {0u, 1u, 2u, 126u, 127u, 252u, 253u, 254u})
    for (uint32_t t = 0; t < 256; ++t) {
      // t forms the top 8 of the 23 mantissa bits, and the low 15 bits are all clear here and all
      // set in the next line. For e = 127 and t = 128 the two values are 0x3FC00000, which is 1.5,
      // and 0x3FC07FFF.
      v.push_back((e << 23) | (t << 15));
      v.push_back((e << 23) | (t << 15) | 0x7FFFu);
    }
  // Both forms keep the exponent field at zero, as the largest is 255 << 14 = 0x003FC000. The
  // first has its leading bit at positions 14 to 21, or is zero for t = 0; the second has it at 12
  // to 20.
  for (uint32_t t = 0; t < 256; ++t) {  // subnormals with each leading bit position
    v.push_back(t << 14);
    v.push_back((t << 13) | 0x1FFFu);
  }
  // The size is taken before the loop, which appends to the same vector and would otherwise never
  // end. The sign is flipped in the bits, so zeros and NaNs get their negative twins too.
  size_t n = v.size();
  for (size_t k = 0; k < n; ++k) v.push_back(v[k] ^ 0x80000000u);
  return v;
}

// Values around the int16 and int32 limits, where narrowing saturates or wraps, and 2^24 + 1, the
// first integer that a float can't represent. The list is in 64 bits so that -0x80000000 can be
// written directly; the cast then reduces modulo 2^32, turning -32769 into 0xFFFF7FFF.
std::vector<uint32_t> special_ints() {
  std::vector<uint32_t> v;
  for (int64_t x : {0LL, 1LL, -1LL, 2LL, -2LL, 7LL, 32767LL, 32768LL, -32768LL, -32769LL, 65535LL,
                    65536LL, 0x7FFFFFFFLL, -0x80000000LL, -0x7FFFFFFFLL, 0x40000000LL, 16777217LL,
                    -16777217LL, 0x55555555LL, 0x0000FFFFLL, 0x7FFF8000LL})
    v.push_back(static_cast<uint32_t>(x));
  return v;
}

// The inputs of one pool. Going through add keeps the four views of an In identical, which the
// operations rely on when they mix views, as mul_scalar does with F0 and in.f.
struct Inputs {
  std::vector<In> list;
  void add(const uint32_t (&w)[16]) {
    In in;
    std::memcpy(in.w, w, sizeof in.w);
    std::memcpy(in.f, w, sizeof in.f);
    std::memcpy(in.i, w, sizeof in.i);
    std::memcpy(in.h, w, sizeof in.h);
    list.push_back(in);
  }
};

// A float near a*b = k for the Newton steps: b close to k/a.
uint32_t near_inverse(std::mt19937& rng, uint32_t a, float k) {
  // Returns the bits of a float within about 1024 steps of k / a, with the sign of a, so the
  // product is positive and close to k.
  float fa = from_bits(a);
  // Within these bounds k / fa is finite and normal, so the offset added to its bits can't reach
  // the sign. The test is written as a negation so that a NaN, for which both comparisons are
  // false, also takes the random value.
  if (!(std::fabs(fa) > 0x1p-120f && std::fabs(fa) < 0x1p120f)) return rng();
  float b = k / fa;
  // The offset lies between -1024 and 1023. For a = 2 and k = 3 the quotient 1.5 is 0x3FC00000,
  // and the result falls between 0x3FBFFC00 and 0x3FC003FF.
  return bits(b) + (rng() % 2048) - 1024;
}

// Builds the inputs in three stages: each special value in every word, pairs of specials, then
// random words. The generator starts from a fixed seed plus the pool number, so runs repeat
// exactly and the pools differ from one another.
Inputs make_inputs(Pool pool) {
  std::mt19937 rng(20240611u + pool);
  const std::vector<uint32_t> sf = special_floats(), si = special_ints();
  const std::vector<uint32_t>& sp = pool == kInts ? si : sf;
  Inputs in;
  uint32_t w[16];
  // Each special value once in every lane of every operand, the others random specials.
  for (size_t k = 0; k < sp.size(); ++k) {
    // As k passes through the whole list, each of the 16 words takes every special once. The
    // stride only varies the company: with the 21 integers, 7919 leaves remainder 2, so word 1
    // holds the value two places after the one in word 0.
    for (int j = 0; j < 16; ++j) w[j] = sp[(k + j * 7919u) % sp.size()];
    in.add(w);
  }
  // All pairs of a short list of specials, lane 0 of A against lane 0 of B.
  const size_t npair = pool == kInts ? si.size() : 40;
  // Only the front of the float list is paired, since all pairs of thousands of values would be
  // too many; 40 entries give 1600 inputs and the 21 integers give 441.
  const uint32_t* pv = sp.data();
  for (size_t a = 0; a < npair; ++a)
    for (size_t b = 0; b < npair; ++b) {
      for (int j = 0; j < 16; ++j) w[j] = sp[rng() % sp.size()];
      // Words 0 and 4 are lane 0 of the first and second vector. For floats, entries at odd
      // positions get their sign flipped, so the pairs include mixed signs. Integers are left
      // alone, as their list already has negative values.
      w[0] = pv[a] ^ (pool == kInts ? 0 : (a & 1) << 31);
      w[4] = pv[b] ^ (pool == kInts ? 0 : (b & 1) << 31);
      in.add(w);
    }
  // Random inputs: at least 100 000 lanes for the estimates and steps.
  const int nrand = pool == kEstimate || pool == kStep ? 25600 : 4000;
  // Even rounds use raw random words, and odd rounds are shaped to suit the pool. The 25600 inputs
  // for estimates and steps amount to 102400 lanes per operand.
  for (int r = 0; r < nrand; ++r) {
    for (int j = 0; j < 16; ++j) {
      uint32_t x = rng();
      // Uniform random bits give exponents so far apart that one term of a sum mostly vanishes.
      // Here a signed 24-bit integer, which a float holds exactly, is scaled by 2^0 down to 2^-39,
      // so operands overlap and sums really round.
      if (pool == kFloats && (r & 1)) x = bits(std::ldexp(static_cast<float>(static_cast<int32_t>(x) >> 8), -(int)(rng() % 40)));
      // The signed shift by 0 to 31 spreads the magnitudes over all sizes, where raw words would
      // nearly always be huge.
      if (pool == kInts && (r & 1)) x = static_cast<uint32_t>(static_cast<int32_t>(x) >> (rng() % 32));
      w[j] = x;
    }
    // Replaces the second vector with values whose product with the first is near 3 or near 2, in
    // turn. There 3 - a * b or 2 - a * b nearly cancels, so a product that was rounded too early
    // changes the result visibly.
    if (pool == kStep && (r & 1))  // products near 2 or 3, where the steps' rounding matters
      for (int j = 0; j < 4; ++j) w[4 + j] = near_inverse(rng, w[j], (r & 2) ? 2.0f : 3.0f);
    in.add(w);
  }
  return in;
}

// Formats n words for a failure message, each as eight hex digits and a space; with the terminator
// that takes 10 of the 12 bytes in buf.
std::string hex_words(const uint32_t* w, int n) {
  std::string s;
  char buf[12];
  for (int k = 0; k < n; ++k) {
    std::snprintf(buf, sizeof buf, "%08" PRIX32 " ", w[k]);
    s += buf;
  }
  return s;
}

TEST(LanesPortable, MatchesNeonBitForBit) {
  // The order must follow the enumerators of Pool, because op.pool is the index. The pools are
  // built once and shared by all operations.
  Inputs pools[4] = {make_inputs(kFloats), make_inputs(kInts), make_inputs(kEstimate),
                     make_inputs(kStep)};
  for (const Op& op : kOps) {
    int mismatches = 0;
    for (const In& in : pools[op.pool].list) {
      // Both outputs start as zeros, since the comparison covers all 16 words, including those the
      // operation doesn't write.
      Out p{}, n{};
      op.portable(in, p);
      op.neon(in, n);
      // Compares bits, so NaN payloads and signs of zero count. The increment runs only after a
      // mismatch, so every mismatch is counted but only the first three of an operation are
      // printed.
      if (std::memcmp(p.w, n.w, sizeof p.w) != 0 && ++mismatches <= 3)
        ADD_FAILURE() << op.name << " in: " << hex_words(in.w, 16) << "\n  portable: "
                      << hex_words(p.w, 16) << "\n  neon:     " << hex_words(n.w, 16);
    }
    // Reports the total for the operation, which tells a rare edge case from an operation that is
    // wrong throughout.
    EXPECT_EQ(mismatches, 0) << op.name;
  }
}

#endif  // __aarch64__

}  // namespace
