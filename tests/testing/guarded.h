// Output buffers with guard elements on both sides, filled with a pattern (every byte
// 0xA5) that a test checks after the call: a write one element too far or too early
// fails on every build, not only under the sanitizer.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace dyxtest {

template <class T>
struct Guarded {
  static constexpr int kGuard = 8;
  std::vector<T> v;  // kGuard guards, the n elements, kGuard guards

  explicit Guarded(ptrdiff_t n, T pat = fill()) : v(size_t(n > 0 ? n : 0) + 2 * kGuard, pat) {
    for (int k = 0; k < kGuard; ++k) v[k] = v[v.size() - 1 - k] = fill();
  }
  static T fill() {
    T t;
    std::memset(&t, 0xA5, sizeof t);
    return t;
  }
  T* data() { return v.data() + kGuard; }
  const T* data() const { return v.data() + kGuard; }
  int size() const { return int(v.size()) - 2 * kGuard; }
  T& operator[](ptrdiff_t i) { return data()[i]; }
  const T& operator[](ptrdiff_t i) const { return data()[i]; }
  std::vector<T> elements() const { return std::vector<T>(data(), data() + size()); }
  // Every element and guard back to the pattern.
  void refill() {
    for (T& x : v) x = fill();
  }
  bool guards_intact() const {
    const T pat = fill();
    for (int k = 0; k < kGuard; ++k)
      if (std::memcmp(&v[k], &pat, sizeof pat) || std::memcmp(&v[v.size() - 1 - k], &pat, sizeof pat))
        return false;
    return true;
  }
  // Element bytes equal to another buffer's, guards included.
  bool same_bytes(const std::vector<T>& w) const {
    return w.size() == v.size() && std::memcmp(w.data(), v.data(), v.size() * sizeof(T)) == 0;
  }
  bool operator==(const Guarded&) const = default;
};

}  // namespace dyxtest
