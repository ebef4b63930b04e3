// Scalar forms of the Arm FRECPE, FRECPS, FRSQRTE and FRSQRTS
// instructions, following the architecture's definitions for single precision
// with FPCR.FZ = 0, FPCR.DN = 0 and rounding to nearest.
#include <cmath>
#include <cstdint>

#include "platform/lanes.h"

namespace dyx::arm {
namespace {

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kDefaultNaN = 0x7FC00000u;

bool is_inf(uint32_t b) { return (b & 0x7FFFFFFFu) == 0x7F800000u; }
bool is_zero(uint32_t b) { return (b & 0x7FFFFFFFu) == 0; }

// The estimate functions of the definition, tabulated at compile time.
// RecipEstimate: 256 <= a < 512 in, 256 <= r < 512 out.
constexpr uint32_t recip_estimate(uint32_t a) {
  a = a * 2 + 1;
  uint32_t b = (1u << 19) / a;
  return (b + 1) / 2;
}

// RecipSqrtEstimate: 128 <= a < 512 in, 256 <= r < 512 out.
constexpr uint32_t recip_sqrt_estimate(uint32_t a) {
  if (a < 256) {
    a = a * 2 + 1;
  } else {
    a = (a >> 1) << 1;
    a = (a + 1) * 2;
  }
  uint32_t b = 512;
  while (a * (b + 1) * (b + 1) < (1u << 28)) ++b;
  return (b + 1) / 2;
}

struct Tables {
  uint16_t recip[256];
  uint16_t rsqrt[384];
};

constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) t.recip[i] = static_cast<uint16_t>(recip_estimate(256 + i));
  for (uint32_t i = 0; i < 384; ++i) t.rsqrt[i] = static_cast<uint16_t>(recip_sqrt_estimate(128 + i));
  return t;
}

constexpr Tables kTables = make_tables();

}  // namespace

float frecpe(float x) {
  uint32_t b = bits(x);
  uint32_t sign = b & kSign;
  if (is_nan(x)) return quiet(x);
  if (is_inf(b)) return from_bits(sign);
  if (is_zero(b)) return from_bits(sign | 0x7F800000u);
  if ((b & 0x7FFFFFFFu) < 0x00200000u) return from_bits(sign | 0x7F800000u);  // |x| < 2^-128
  // 52-bit fraction as in the double-precision form of the definition.
  uint64_t fraction = static_cast<uint64_t>(b & 0x007FFFFFu) << 29;
  int exp = static_cast<int>((b >> 23) & 0xFF);
  if (exp == 0) {
    if (!((fraction >> 51) & 1)) {
      exp = -1;
      fraction = (fraction << 2) & ((1ull << 52) - 1);
    } else {
      fraction = (fraction << 1) & ((1ull << 52) - 1);
    }
  }
  uint32_t scaled = 0x100u | static_cast<uint32_t>((fraction >> 44) & 0xFF);
  int result_exp = 253 - exp;
  uint64_t est = kTables.recip[scaled - 256];
  fraction = (est & 0xFF) << 44;
  if (result_exp == 0) {
    fraction = (1ull << 51) | (fraction >> 1);
  } else if (result_exp == -1) {
    fraction = (1ull << 50) | (fraction >> 2);
    result_exp = 0;
  }
  return from_bits(sign | (static_cast<uint32_t>(result_exp & 0xFF) << 23) |
                   static_cast<uint32_t>(fraction >> 29));
}

float frsqrte(float x) {
  uint32_t b = bits(x);
  if (is_nan(x)) return quiet(x);
  if (is_zero(b)) return from_bits((b & kSign) | 0x7F800000u);
  if (b & kSign) return from_bits(kDefaultNaN);
  if (is_inf(b)) return 0.0f;
  uint64_t fraction = static_cast<uint64_t>(b & 0x007FFFFFu) << 29;
  int exp = static_cast<int>((b >> 23) & 0xFF);
  if (exp == 0) {
    while (!((fraction >> 51) & 1)) {
      fraction <<= 1;
      --exp;
    }
    fraction = (fraction << 1) & ((1ull << 52) - 1);
  }
  // Scaled to [0.25, 1): an even exponent keeps the top eight fraction bits below a
  // leading one (256 ... 511), an odd one the top seven below '01' (128 ... 255).
  uint32_t scaled = (exp & 1) ? (0x80u | static_cast<uint32_t>((fraction >> 45) & 0x7F))
                              : (0x100u | static_cast<uint32_t>((fraction >> 44) & 0xFF));
  int result_exp = (380 - exp) / 2;  // 380 - exp > 0, so this is the floor
  uint32_t est = kTables.rsqrt[scaled - 128];
  return from_bits((static_cast<uint32_t>(result_exp & 0xFF) << 23) | ((est & 0xFF) << 15));
}

}  // namespace dyx::arm
