// Runs one piece of work on several threads at once and compares what each thread got
// with the same work done alone, byte for byte. The work of thread t is body(t); it
// returns every result it produced as bytes (see put()).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <type_traits>
#include <vector>

#include "testing/bits.h"

namespace together {

using Bytes = std::vector<unsigned char>;

constexpr int kThreads = 8;

// Repeats of the work on each thread: fewer where the program runs under emulation.
inline int repeats(int native) {
#ifdef DYX_TESTS_EMULATED
  const int r = native / 8;
  return r < 2 ? 2 : r;
#else
  return native;
#endif
}

// Appends the bytes of n values, or of one value.
template <class T>
void put(Bytes& out, const T* p, size_t n) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  out.insert(out.end(), b, b + n * sizeof(T));
}
template <class T>
void put(Bytes& out, const T& v) {
  put(out, &v, 1);
}

// body(t) alone for every t first (the references), then on kThreads threads released
// together, `reps` times on each; every run must give its thread's reference. Use as
// EXPECT_TRUE(same_together(reps, body)).
template <class Body>
::testing::AssertionResult same_together(int reps, Body body) {
  std::vector<Bytes> want(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    want[t] = body(t);
    if (want[t].empty()) return ::testing::AssertionFailure() << "thread " << t << " produced nothing";
  }
  std::vector<Bytes> first_bad(kThreads);
  std::vector<int> bad(kThreads, 0);
  std::latch start(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < reps; ++r) {
        Bytes got = body(t);
        if (got != want[t] && bad[t]++ == 0) first_bad[t] = std::move(got);
      }
    });
  for (auto& th : pool) th.join();
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (int t = 0; t < kThreads; ++t)
    if (bad[t]) {
      if (result) result = ::testing::AssertionFailure();
      result << "thread " << t << ": " << bad[t] << " of " << reps
             << " runs differed from the run alone; the first: "
             << dyxtest::same_bits(first_bad[t], want[t]).message() << "\n";
    }
  return result;
}

// body(t) on kThreads threads released together, nothing compared.
template <class Body>
void run_together(Body body) {
  std::latch start(kThreads);
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      start.arrive_and_wait();
      body(t);
    });
  for (auto& th : pool) th.join();
}

}  // namespace together
