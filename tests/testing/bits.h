// Bit patterns of floats and doubles, and comparisons of whole arrays by their bits:
// results that must be bit-exact are never compared with a tolerance, and +0/-0 or
// two NaNs with different payloads count as different.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/arith.h"

namespace dyxtest {

using dyx::bits;
using dyx::from_bits;
using dyx::from_bits64;

// The bytes of one element in hex, most significant first.
template <class T>
std::string hex_of(const T& x) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &x, sizeof x);
  std::string s = "0x";
  char buf[3];
  for (size_t k = sizeof(T); k-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", b[k]);
    s += buf;
  }
  return s;
}

// n elements of got against want, byte for byte; names the first that differs and
// counts the others.
template <class T>
::testing::AssertionResult same_bits(const T* got, const T* want, size_t n) {
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&got[i], &want[i], sizeof(T)) != 0 && bad++ == 0) first = i;
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " of " << n << " elements differ, the first at "
                                       << first << ": " << hex_of(got[first]) << ", want "
                                       << hex_of(want[first]);
}
template <class T>
::testing::AssertionResult same_bits(const std::vector<T>& got, const std::vector<T>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " elements, want " << want.size();
  return same_bits(got.data(), want.data(), got.size());
}

}  // namespace dyxtest
