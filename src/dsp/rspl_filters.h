// Building blocks of the resampler shared by its stages and its ratio-3 chains:
// four all-pass chains side by side in four lanes, the lifted sample and the taps
// of the fractional filters.
#pragma once

#include <cstdint>

#include "platform/arith.h"
#include "platform/lanes.h"

namespace dyx::rspl {

namespace L = dyx::lanes;

// Four three-section all-pass chains side by side, one per lane, each lane with its
// own coefficients. The chains of a stage are independent of each other, so one
// vector step advances all of them by one input. Lane k keeps its state words s0,
// s1, s2, s3 (last input of section 1, last outputs of sections 1, 2 and 3) at
// state + at[k]; a lane with at[k] < 0 is idle: it starts from zero state, is never
// saved, and what it computes is not used.
// The coefficients are Q14: each multiplies a difference shifted down by 14 bits.
struct Branch {
  int32_t c0, c1, c2;
};
constexpr Branch kA{821, 6110, 12382};   // 0.0501, 0.3729, 0.7557
constexpr Branch kB{3050, 9368, 15063};  // 0.1862, 0.5718, 0.9194
constexpr Branch kIdle{0, 0, 0};

template <Branch B0, Branch B1, Branch B2, Branch B3>
struct AllPass4 {
  static constexpr int32_t kC0[4] = {B0.c0, B1.c0, B2.c0, B3.c0};
  static constexpr int32_t kC1[4] = {B0.c1, B1.c1, B2.c1, B3.c1};
  static constexpr int32_t kC2[4] = {B0.c2, B1.c2, B2.c2, B3.c2};
  L::i32x4 s0, s1, s2, s3;
  int at[4];

  // A lane's four words are one row of a 4 x 4 block: the block is loaded by rows
  // (zeros for an idle lane) and transposed so that word q of every lane stands in
  // sq, and back. The loops unroll, so that the lane layout, a constant, folds into
  // the addresses.
  AllPass4(const int32_t* state, const int (&where)[4]) {
    L::i32x4 r[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      at[k] = where[k];
      if (at[k] < 0)
        r[k] = L::dup(int32_t{0});
      else
        r[k] = L::load_i32x4(state + at[k]);
    }
    L::transpose4x4(r);
    s0 = r[0];
    s1 = r[1];
    s2 = r[2];
    s3 = r[3];
  }
  void save(int32_t* state) const {
    L::i32x4 r[4] = {s0, s1, s2, s3};
    L::transpose4x4(r);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
      if (at[k] >= 0) L::store(state + at[k], r[k]);
  }

  // Sections 2 and 3: the difference shifted by 14, plus one where it is negative
  // (the sign bit, shifted down logically; the shifted value is negative exactly
  // then). One shift and one shift-and-accumulate.
  static L::i32x4 shift_up_neg(L::i32x4 x) {
    return L::add(L::shr<14>(x), L::as_i32(L::shr<31>(L::as_u32(x))));
  }

  // Section 1 rounds: (t - s1 + 8192) >> 14, with the offset added to t first so
  // that only one subtraction waits for the previous step.
  L::i32x4 section1(L::i32x4 t) {
    L::i32x4 u = L::mla(s0, L::shr<14>(L::sub(L::add(t, L::dup(int32_t{8192})), s1)), L::load_i32x4(kC0));
    s0 = t;
    return u;
  }
  L::i32x4 section2(L::i32x4 u) {
    L::i32x4 v = L::mla(s1, shift_up_neg(L::sub(u, s2)), L::load_i32x4(kC1));
    s1 = u;
    return v;
  }
  L::i32x4 section3(L::i32x4 v) {
    L::i32x4 w = L::mla(s2, shift_up_neg(L::sub(v, s3)), L::load_i32x4(kC2));
    s2 = v;
    s3 = w;
    return w;
  }
  L::i32x4 step(L::i32x4 t) { return section3(section2(section1(t))); }
};

// The down-by-2 ending of two output samples: g0 and g1 hold the halved chain values
// of two consecutive pairs in lanes 0, 1. They replace the pairs' inputs at p, and
// each pair's sum gives one saturated sample, at y[0] and y[stride].
inline void down2_finish(L::i32x4 g0, L::i32x4 g1, int32_t* p, int16_t* y, ptrdiff_t stride) {
  L::i32x4 g = L::combine_low(g0, g1);
  L::store(p, g);
  // Shifted and saturated in the lanes, by one narrowing instruction.
  const L::i16x4 sum = L::narrow_i16_sat_shr<15>(L::add_pairwise(g, g));
  y[0] = L::get_lane<0>(sum);
  y[stride] = L::get_lane<1>(sum);
}

// One step of two independent sets of chains, their sections alternating, so that
// the processor sees the work of both close together.
template <class A, class B>
inline void step_both(A& a, L::i32x4& ta, B& b, L::i32x4& tb) {
  L::i32x4 ua = a.section1(ta), ub = b.section1(tb);
  L::i32x4 va = a.section2(ua), vb = b.section2(ub);
  ta = a.section3(va);
  tb = b.section3(vb);
}

// One channel's 32 state words in the ratio-3 chains (a stage called on its own
// takes the words from its own first word on).
enum StateWord : int {
  kFirstStage = 0,    // the first stage's chains: up by 2 (words 0-7) or low-pass (0-15)
  kLiftedOdd = 12,    // low-pass: the lifted last odd sample, also its last chain's s0
  kStreamHistory = 16,  // the last kHistory values of the stream between the stages
  kLastStage = 24,    // the last stage's chains: up by 2 or down by 2 (words 24-31)
  kStateWords = 32,
};
// Values of the stream between the stages that a call keeps for the next one: the
// fractional filter reads 8 values ahead of each group.
constexpr int kHistory = 8;

// The lane layouts of the stages: the up-by-2 chains (branch A in lane 0 for the
// even output, branch B in lane 1 for the odd one), the low-pass chains (words 0-3,
// 4-7, 8-11, 12-15) and the down-by-2 chains (branch B in lane 0 over the even
// positions, branch A in lane 1 over the odd ones). The down-by-2 chains take the
// low-pass chains' coefficients into their idle lanes, so that the ratio-3 chain
// that runs both keeps one set of coefficient registers.
using Up2Chains = AllPass4<kA, kB, kIdle, kIdle>;
using LowPassChains = AllPass4<kB, kA, kB, kA>;
using Down2Chains = LowPassChains;
constexpr int kUp2Words[4] = {4, 0, -1, -1};
constexpr int kLowPassWords[4] = {0, 4, 8, 12};
constexpr int kDown2Words[4] = {0, 4, -1, -1};

inline L::i32x4 lanes_of(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t v[4] = {a, b, c, d};
  return L::load_i32x4(v);
}

// A 16-bit sample on the chains' scale, with half the unit that the final >> 15 drops.
inline int32_t lift(int16_t x) { return x * 32768 + 16384; }
// The same from samples already scaled by 32768: their low 15 bits are clear, so
// or-ing in the half unit adds it.
inline L::i32x4 lift_scaled(L::i32x4 x) {
  return L::as_i32(L::bor(L::as_u32(x), L::dup(uint32_t{16384})));
}

// Taps of the fractional stages; each row adds up to about 2^15.
constexpr int32_t kT[3][8] = {
    {767, -2362, 2434, 24406, 10620, -3838, 721, 90},
    {386, -381, -2646, 19062, 19062, -2646, -381, 386},
    {90, 721, -3838, 10620, 24406, 2434, -2362, 767},
};
constexpr int32_t kU[2][8] = {
    {778, -2050, 1087, 23285, 12903, -3783, 441, 222},
    {222, 441, -3783, 12903, 23285, 1087, -2050, 778},
};

}  // namespace dyx::rspl
