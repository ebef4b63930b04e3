// Helpers shared by the PCM converter tests: guarded channel arrays, inputs that
// reach the edges, and the container arithmetic of the models.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/arith.h"
#include "testing/guarded.h"

namespace pcmtest {

using dyx::bits;
using dyx::from_bits;

using dyxtest::Guarded;

// Guarded arrays of n floats, one per channel, and the pointers to them; at least
// one array, so that a count of zero or less has something to leave alone.
struct Channels {
  std::vector<Guarded<float>> arr;
  std::vector<float*> ptr;
  Channels(int ch, int n) : arr(size_t(ch > 0 ? ch : 1), Guarded<float>(n)) { point(); }
  Channels(const Channels& o) : arr(o.arr) { point(); }
  void point() {
    ptr.clear();
    for (auto& a : arr) ptr.push_back(a.data());
  }
  // Every element still holds the fill pattern.
  bool untouched() const {
    const Guarded<float> fresh(arr[0].size());
    for (const auto& a : arr)
      if (!a.same_bytes(fresh.v)) return false;
    return true;
  }
  bool intact() const {
    for (const auto& a : arr)
      if (!a.guards_intact()) return false;
    return true;
  }
};

inline std::vector<uint8_t> random_bytes(std::mt19937& rng, int n) {
  std::vector<uint8_t> b(size_t(n > 0 ? n : 0));
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Floats that reach the converters' edges, then random ones around the clamp range
// and random bit patterns.
inline std::vector<float> edge_floats(std::mt19937& rng, int n_random) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> x = {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 0.0f),
                          std::nextafter(-1.0f, 0.0f), std::nextafter(1.0f, 2.0f),
                          std::nextafter(-1.0f, -2.0f), inf, -inf,
                          std::numeric_limits<float>::quiet_NaN(), from_bits(0xFFC00001u),
                          from_bits(1u), 0.5f, -0.5f, 2.0f, -2.0f, 0.25f,
                          std::ldexp(5.0f, -32), std::ldexp(-5.0f, -32),
                          0.5f / 32767.0f, 1.5f / 32767.0f, -2.5f / 8388607.0f};
  std::uniform_real_distribution<float> u(-1.25f, 1.25f);
  for (int i = 0; i < n_random; ++i) x.push_back(i % 4 == 3 ? from_bits(uint32_t(rng())) : u(rng));
  return x;
}

// Container bytes of the depths 16, 24 and 32; 0 for the others.
inline int width(int bits) { return bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0; }

// Container value of the W bytes at p, and the bytes of a code, by plain arithmetic.
inline int64_t container_value(const uint8_t* p, int w, bool be) {
  int64_t u = 0;
  for (int k = 0; k < w; ++k) u = u * 256 + p[be ? k : w - 1 - k];
  return u;
}
inline int64_t signed_value(int64_t u, int w) {
  const int64_t top = int64_t(1) << (8 * w);
  return u >= top / 2 ? u - top : u;
}
inline void code_bytes(int64_t code, int w, bool be, uint8_t* p) {
  uint64_t u = uint64_t(code);
  for (int k = 0; k < w; ++k) p[be ? w - 1 - k : k] = uint8_t(u >> (8 * k));
}

inline bool same_float(float a, float b) { return bits(a) == bits(b); }

}  // namespace pcmtest
