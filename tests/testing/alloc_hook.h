// A counting, failure-injecting allocator. The library allocates through the
// process's malloc family, and the definitions below, in the test program, stand in
// front of the C library's for every caller (the library's calls included). While a
// Scope is alive they count calls and live blocks, and can fail the n-th call.
//
// Include this header in one source file of a test program (each test program is
// one file): it defines malloc, calloc, realloc and free.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>

namespace alloc_hook {

inline bool armed = false;
inline long calls = 0;     // allocation calls while armed
inline long live = 0;      // successful allocations minus frees while armed
inline long fail_at = -1;  // index of the armed call to fail, -1 for none

inline void* (*real_malloc)(size_t) = nullptr;
inline void* (*real_calloc)(size_t, size_t) = nullptr;
inline void* (*real_realloc)(void*, size_t) = nullptr;
inline void (*real_free)(void*) = nullptr;

// dlsym may allocate before the real functions are known.
alignas(16) inline char boot[4096];
inline size_t boot_used = 0;
inline bool resolving = false;

inline void* boot_alloc(size_t n) {
  n = (n + 15) & ~size_t{15};
  if (boot_used + n > sizeof boot) return nullptr;
  void* p = boot + boot_used;
  boot_used += n;
  return p;
}
inline bool from_boot(void* p) {
  return static_cast<char*>(p) >= boot && static_cast<char*>(p) < boot + sizeof boot;
}
inline void resolve() {
  resolving = true;
  real_malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(RTLD_NEXT, "malloc"));
  real_calloc = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(RTLD_NEXT, "calloc"));
  real_realloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(RTLD_NEXT, "realloc"));
  real_free = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_NEXT, "free"));
  resolving = false;
}
// True when this armed call is to fail.
inline bool enter() {
  if (!armed) return false;
  return calls++ == fail_at;
}
inline void* track(void* p) {
  if (armed && p) ++live;
  return p;
}

// Counts from zero while it lives; fails the armed call with index fail (none for -1).
struct Scope {
  explicit Scope(long fail = -1) {
    calls = 0;
    live = 0;
    fail_at = fail;
    armed = true;
  }
  ~Scope() { armed = false; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// The allocation-failure check of an init function: make() builds a record and
// returns it (null when refused), destroy(p) releases it. A first run counts the
// allocations of a successful make() and checks that destroy() frees them all; then
// each of those allocations fails in turn, and make() must return null with nothing
// left allocated. Returns the number of allocations, for the test to pin.
template <class Make, class Destroy>
long check_each_failure(Make make, Destroy destroy) {
  long needed;
  {
    Scope scope;
    auto* p = make();
    EXPECT_NE(p, nullptr) << "make() fails without an injected failure";
    destroy(p);
    needed = calls;
    EXPECT_EQ(live, 0) << "destroy() leaves blocks allocated";
  }
  for (long n = 0; n < needed; ++n) {
    Scope scope(n);
    auto* p = make();
    EXPECT_EQ(p, nullptr) << "allocation " << n << " failed";
    if (p) destroy(p);
    EXPECT_EQ(live, 0) << "allocation " << n << " failed";
  }
  return needed;
}

}  // namespace alloc_hook

extern "C" {
void* malloc(size_t n) {
  using namespace alloc_hook;
  if (!real_malloc) {
    if (resolving) return boot_alloc(n);
    resolve();
  }
  if (enter()) return nullptr;
  return track(real_malloc(n));
}
void* calloc(size_t n, size_t s) {
  using namespace alloc_hook;
  if (!real_calloc) {
    if (resolving) return boot_alloc(n * s);  // boot is zero-initialised static storage
    resolve();
  }
  if (enter()) return nullptr;
  return track(real_calloc(n, s));
}
void* realloc(void* p, size_t n) {
  using namespace alloc_hook;
  if (!real_realloc) resolve();
  if (enter()) return nullptr;
  void* q = real_realloc(p, n);
  if (armed && q && !p) ++live;
  return q;
}
void free(void* p) {
  using namespace alloc_hook;
  if (!p || from_boot(p)) return;
  if (!real_free) resolve();
  if (armed) --live;
  real_free(p);
}
}
