// Buffers that end exactly at an inaccessible page, from a few bytes to many GiB, for
// calls that must read or write nothing past their end, and for counts near INT32_MAX
// at almost no cost in memory. A read-only span is untouched MAP_NORESERVE memory: it
// reads as zeros, and only the pages given values are committed. A writable span maps
// one small shared tile over and over, so that all its writes land in the same few
// pages: every element aliases the elements a tile before and after it, and what the
// span holds after a call is the last write to each tile offset. A sparse span is
// private MAP_NORESERVE memory for calls that write a few scattered values, and for
// small inputs placed against the end: each page written is committed. Each span has
// inaccessible pages in front of it, several GiB of them for spans of 1 GiB or more,
// so that an access past the end, or one whose offset wrapped below the start, faults
// on every build.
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
  // The tile of a writable span; its end sits on a tile boundary.
  static constexpr size_t kTile = size_t{1} << 21;

  // bytes bytes; ok() is false where the address space cannot be reserved.
  HugeSpan(size_t bytes, Kind kind) : bytes_(bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = (bytes + page - 1) / page * page;
    front_ = bytes >= kLarge ? kWrapFront : kBack;
    total_ = front_ + span + kBack;
    void* r = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (r == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(r);
    uint8_t* first = base_ + front_;  // first page of the span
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
  // Copies n bytes so that they end the span; returns where the copy starts.
  char* put_back(const void* src, size_t n) {
    put(bytes_ - n, src, n);
    return reinterpret_cast<char*>(begin_ + (bytes_ - n));
  }
  // The first n bytes of text and a NUL, the NUL the span's last byte; returns the text.
  char* put_text_back(const char* text, size_t n) {
    begin_[bytes_ - 1] = '\0';
    put(bytes_ - n - 1, text, n);
    return reinterpret_cast<char*>(begin_ + (bytes_ - n - 1));
  }
  // Sets every element of a writable span to v: the whole tile holds v.
  template <class T>
  void fill(T v) {
    T* end = reinterpret_cast<T*>(begin_ + bytes_);
    const size_t n = (bytes_ < kTile ? bytes_ : kTile) / sizeof(T);
    for (T* p = end - n; p != end; ++p) *p = v;
  }
  // Makes a read-only span read-only: a write to it faults from here on.
  void seal() {
    if (read_only_) mprotect(base_ + front_, total_ - front_ - kBack, PROT_READ);
  }

 private:
  // In front of a span of kLarge bytes or more, where an int32 index can wrap, the
  // wrapped offsets stay in kWrapFront; smaller spans (and emulators, which pay for
  // every page reserved) get kBack.
  static constexpr size_t kLarge = size_t{1} << 30;
  static constexpr size_t kWrapFront = size_t{9} << 30;
  static constexpr size_t kBack = size_t{1} << 16;

  void release() {
    if (base_) munmap(base_, total_);
    if (fd_ >= 0) close(fd_);
    base_ = nullptr;
    fd_ = -1;
    ok_ = false;
  }

  size_t bytes_ = 0;
  size_t front_ = 0;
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
