// Schraudolph's fast exponential: e^y as the double whose high word is an affine
// function of y and whose low word is zero.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/arith.h"

namespace dyx {

constexpr float kExpMulF = std::bit_cast<float>(0x49B8AA3Bu);  // 1512775.375
constexpr float kExpAddF = std::bit_cast<float>(0x4E7FC000u);  // 1072693248.0
constexpr float kExpCorrF = std::bit_cast<float>(0x476D8100u); // 60801.0

inline double exp_from_high_word(int32_t hi) {
  return std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32);
}

// Single-precision form: v and w are each rounded to a float.
inline double fast_exp_f(float y) {
  float v = std::fma(y, kExpMulF, kExpAddF);
  float w = v - kExpCorrF;
  return exp_from_high_word(f2i_trunc_sat(w));
}

// Double-precision form, as the peaking-EQ designs use it.
inline double fast_exp_d(double y) {
  double v = std::fma(y, static_cast<double>(kExpMulF), static_cast<double>(kExpAddF));
  double w = v - static_cast<double>(kExpCorrF);
  return exp_from_high_word(f2i_trunc_sat(w));
}

}  // namespace dyx
