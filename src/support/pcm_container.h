// Sample containers of 2, 3 or 4 bytes, shared by the PCM converters.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/arith.h"

namespace dyx::pcm {

// Bytes in a container for bit depths 16, 24 and 32; 0 for every other depth.
inline int container_bytes(int bits) {
  return bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
}

// The W bytes at p as an unsigned value, least significant byte first unless BE.
// Written out byte by byte so that the compiler merges them into one access.
template <int W, bool BE = false>
inline uint32_t load(const uint8_t* p) {
  const auto b = [p](int k) { return uint32_t(p[BE ? W - 1 - k : k]) << (8 * k); };
  if constexpr (W == 2) {
    return b(0) | b(1);
  } else if constexpr (W == 3) {
    return b(0) | b(1) | b(2);
  } else {
    return b(0) | b(1) | b(2) | b(3);
  }
}

// The low W bytes of u at p, least significant byte first unless BE.
template <int W, bool BE = false>
inline void store(uint8_t* p, uint32_t u) {
  const auto b = [p, u](int k) { p[BE ? W - 1 - k : k] = uint8_t(u >> (8 * k)); };
  b(0);
  b(1);
  if constexpr (W >= 3) b(2);
  if constexpr (W == 4) b(3);
}

// The low 8*W bits of u as a signed value, sign-extended to 32 bits.
template <int W>
inline int32_t sign_extend(uint32_t u) {
  return int32_t(u << (32 - 8 * W)) >> (32 - 8 * W);
}

// Calls fn.template operator()<W, BE>() for the container of bits (16, 24 or 32) in
// the byte order of mode (0 little-endian, 1 big-endian). Returns false, calling
// nothing, for any other depth or mode.
template <class Fn>
inline bool with_container(int bits, int mode, Fn&& fn) {
  if (mode != 0 && mode != 1) return false;
  const bool be = mode == 1;
  switch (bits) {
    case 16: be ? fn.template operator()<2, true>() : fn.template operator()<2, false>(); return true;
    case 24: be ? fn.template operator()<3, true>() : fn.template operator()<3, false>(); return true;
    case 32: be ? fn.template operator()<4, true>() : fn.template operator()<4, false>(); return true;
    default: return false;
  }
}

}  // namespace dyx::pcm
