// Random inputs and float comparisons for the numeric families' tests.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "testing/bits.h"
#include "testing/guarded.h"

namespace numeric_testing {

using dyx::bits;
using dyx::from_bits;
using dyxtest::Guarded;

// Equal bit patterns, or both NaN: the payload a NaN carries through a sum depends
// on the operand order that the compiler picks, which the results do not promise.
inline bool same(float a, float b) { return bits(a) == bits(b) || (a != a && b != b); }

// Floats that reach the edges: mostly ordinary values of mixed signs and magnitudes
// (so that sums round), now and then a zero, a subnormal, an infinity or a NaN when
// specials is set.
class Floats {
 public:
  explicit Floats(uint32_t seed, bool specials = false) : rng_(seed), specials_(specials) {}
  float operator()() {
    const uint32_t pick = rng_() % 64;
    if (specials_ && pick < 6) {
      static const float kSpecial[] = {0.0f, -0.0f, 1e-40f, -3e-39f,
                                       std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
      return kSpecial[pick];
    }
    if (pick < 16) {
      // Any exponent in a wide but finite band, either sign.
      const uint32_t e = 100 + rng_() % 56;
      return from_bits((rng_() & 0x807FFFFFu) | (e << 23));
    }
    return std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng_);
  }
  std::vector<float> vec(int64_t n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = (*this)();
    return v;
  }
  uint32_t raw() { return rng_(); }

 private:
  std::mt19937 rng_;
  bool specials_;
};

// The count of the calls near the top of the int range, on arrays that end at an
// inaccessible page. The emulated runs walk shorter arrays of the same shape: a walk
// over 2^31 elements takes minutes under qemu.
#ifdef DYX_TESTS_EMULATED
constexpr int kTopCount = (1 << 25) + 3;
#else
constexpr int kTopCount = INT_MAX;
#endif

// The lengths every bulk function is run over: 0 to 40 and a long one.
inline std::vector<int> lengths() {
  std::vector<int> n;
  for (int i = 0; i <= 40; ++i) n.push_back(i);
  n.push_back(1031);
  return n;
}

}  // namespace numeric_testing
