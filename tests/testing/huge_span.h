// Buffers of many GiB for calls with counts near INT32_MAX, costing almost no memory.
// A read-only span is untouched MAP_NORESERVE memory: it reads as zeros, and only the
// pages given values are committed. A writable span maps one small shared tile over
// and over, so that all its writes land in the same few pages; what it holds after a
// call is the last write to each tile offset. A sparse span is private MAP_NORESERVE
// memory for calls that write a few scattered values: each page written is
// committed. Each span ends exactly at an inaccessible page and has several GiB of
// inaccessible pages in front of it, so that an access past the end, or one whose
// offset wrapped below the start, faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class HugeSpan {
 public:
  enum class Kind { kReadOnly, kWritable, kSparse };

  // bytes bytes; ok() is false where the address space cannot be reserved.
  HugeSpan(size_t bytes, Kind kind) : bytes_(bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = (bytes + page - 1) / page * page;
    total_ = kFront + span + kBack;
    void* r = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (r == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(r);
    uint8_t* first = base_ + kFront;  // first page of the span
    uint8_t* end = first + span;
    begin_ = end - bytes;
    if (kind != Kind::kWritable) {
      if (span && mmap(first, span, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED) {
        release();
        return;
      }
      read_only_ = kind == Kind::kReadOnly;
      // Reads of untouched pages then map the huge zero page where the kernel has one.
      if (read_only_) madvise(first, span, MADV_HUGEPAGE);
    } else {
      fd_ = memfd_create("huge_span_tile", 0);
      if (fd_ < 0 || ftruncate(fd_, kTile) != 0) {
        release();
        return;
      }
      // From the end down, so that the end sits on a tile boundary; the lowest
      // mapping takes the tail of the tile.
      for (uint8_t* hi = end; hi > first;) {
        size_t len = static_cast<size_t>(hi - first) < kTile ? static_cast<size_t>(hi - first) : kTile;
        if (mmap(hi - len, len, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd_,
                 static_cast<off_t>(kTile - len)) == MAP_FAILED) {
          release();
          return;
        }
        hi -= len;
      }
    }
    ok_ = true;
  }
  ~HugeSpan() { release(); }
  HugeSpan(const HugeSpan&) = delete;
  HugeSpan& operator=(const HugeSpan&) = delete;

  bool ok() const { return ok_; }
  size_t bytes() const { return bytes_; }
  template <class T = uint8_t>
  T* data() const {
    return reinterpret_cast<T*>(begin_);
  }

  // Copies n bytes to byte offset at of the span (only the pages written are
  // committed); for a read-only span, before seal().
  void put(size_t at, const void* src, size_t n) { std::memcpy(begin_ + at, src, n); }
  void put_back(const void* src, size_t n) { put(bytes_ - n, src, n); }
  // Makes a read-only span read-only: a write to it faults from here on.
  void seal() {
    if (read_only_) mprotect(base_ + kFront, total_ - kFront - kBack, PROT_READ);
  }

 private:
  static constexpr size_t kFront = size_t{9} << 30;  // an int32 index wrap stays in here
  static constexpr size_t kBack = size_t{1} << 16;
  static constexpr size_t kTile = size_t{1} << 21;

  void release() {
    if (base_) munmap(base_, total_);
    if (fd_ >= 0) close(fd_);
    base_ = nullptr;
    fd_ = -1;
    ok_ = false;
  }

  size_t bytes_ = 0;
  size_t total_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* begin_ = nullptr;
  int fd_ = -1;
  bool ok_ = false;
  bool read_only_ = false;
};

// True when the tests run under an emulator (CTest sets DYX_TEST_EMULATED there).
inline bool emulated() { return std::getenv("DYX_TEST_EMULATED") != nullptr; }

// True in the AddressSanitizer build, whose checks make a pass over GiB slow.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// Skips the current test when the span could not be made.
#define REQUIRE_SPAN(span)                                                              \
  do {                                                                                  \
    if (!(span).ok()) GTEST_SKIP() << "cannot reserve " << (span).bytes() << " bytes"; \
  } while (0)

// Skips the current test under an emulator and in the AddressSanitizer build: for
// calls that must pass over 2^29 or more elements before an offset could wrap, which
// takes tens of seconds there. The native run makes them; the guard pages, not the
// sanitizer, are what catch an access outside the span.
#define LONG_PASS()                                                                      \
  do {                                                                                   \
    if (emulated()) GTEST_SKIP() << "a pass over 2^29 or more elements: not under emulation"; \
    if (kAddressSanitizer)                                                               \
      GTEST_SKIP() << "a pass over 2^29 or more elements: not in the sanitizer build";   \
  } while (0)
