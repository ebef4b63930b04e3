// Building blocks of the resampler shared by its stages and its ratio-3 chains:
// four all-pass chains side by side in four lanes, the lifted sample and the taps
// of the fractional filters.
#pragma once

#include <cstdint>

#include "platform/lanes.h"

namespace dyx::rspl {

namespace L = dyx::lanes;

// Four three-section all-pass chains side by side, one per lane, each lane with its
// own coefficients. The chains of a stage are independent of each other, so one
// vector step advances all of them by one input. Lane k keeps its state words s0,
// s1, s2, s3 (last input of section 1, last outputs of sections 1, 2 and 3) at
// state + at[k]; a lane with at[k] < 0 is idle: zero state and coefficients, never
// saved.
struct Branch {
  int32_t c0, c1, c2;
};
constexpr Branch kA{821, 6110, 12382};
constexpr Branch kB{3050, 9368, 15063};
constexpr Branch kIdle{0, 0, 0};

struct AllPass4 {
  L::i32x4 s0, s1, s2, s3, c0, c1, c2;
  int at[4];

  AllPass4(const int32_t* state, const int (&where)[4], const Branch (&br)[4]) {
    int32_t w[4][4] = {}, c[3][4];
    for (int k = 0; k < 4; ++k) {
      at[k] = where[k];
      for (int q = 0; q < 4; ++q) w[q][k] = at[k] < 0 ? 0 : state[at[k] + q];
      c[0][k] = br[k].c0;
      c[1][k] = br[k].c1;
      c[2][k] = br[k].c2;
    }
    s0 = L::load(w[0]);
    s1 = L::load(w[1]);
    s2 = L::load(w[2]);
    s3 = L::load(w[3]);
    c0 = L::load(c[0]);
    c1 = L::load(c[1]);
    c2 = L::load(c[2]);
  }
  void save(int32_t* state) const {
    int32_t w[4][4];
    L::store(w[0], s0);
    L::store(w[1], s1);
    L::store(w[2], s2);
    L::store(w[3], s3);
    for (int k = 0; k < 4; ++k)
      if (at[k] >= 0)
        for (int q = 0; q < 4; ++q) state[at[k] + q] = w[q][k];
  }

  // Sections 2 and 3: the difference shifted by 14, plus one where it is negative
  // (x >> 31 is -1 exactly there, and the shifted value is negative exactly then).
  static L::i32x4 shift_up_neg(L::i32x4 x) { return L::sub(L::shr<14>(x), L::shr<31>(x)); }

  // Section 1 rounds: (t - s1 + 8192) >> 14, with the offset added to t first so
  // that only one subtraction waits for the previous step.
  L::i32x4 step(L::i32x4 t) {
    L::i32x4 u = L::mla(s0, L::shr<14>(L::sub(L::add(t, L::dup(int32_t{8192})), s1)), c0);
    s0 = t;
    L::i32x4 v = L::mla(s1, shift_up_neg(L::sub(u, s2)), c1);
    s1 = u;
    L::i32x4 w = L::mla(s2, shift_up_neg(L::sub(v, s3)), c2);
    s2 = v;
    s3 = w;
    return w;
  }
};

inline L::i32x4 lanes_of(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t v[4] = {a, b, c, d};
  return L::load(v);
}

// A 16-bit sample on the chains' scale, with half the unit that the final >> 15 drops.
inline int32_t lift(int16_t x) { return x * 32768 + 16384; }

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
