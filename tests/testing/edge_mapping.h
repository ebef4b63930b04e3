// Arrays of up to a few billion elements that end exactly at an inaccessible page, for
// the calls with counts near INT32_MAX: one element too far faults on every build.
//
// The memory is one small shared block mapped again and again (4 MiB at a time), so
// that reading and writing the whole array costs no more memory than the block: every
// element aliases the elements 4 MiB before and after it. Fill the block (all zeros
// at first) with fill(); tests check the behaviour at the ends of the array, where
// the wrapped loop bounds and offsets would go wrong.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

template <class T>
class EdgeMapping {
 public:
  static constexpr size_t kBlock = size_t{1} << 22;

  explicit EdgeMapping(int64_t count) {
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    const size_t span = (bytes + kBlock - 1) / kBlock * kBlock;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* base =
        mmap(nullptr, span + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    map_len_ = span + page;
    fd_ = memfd_create("edge_mapping", 0);
    if (fd_ < 0 || ftruncate(fd_, kBlock) != 0) return;
    for (size_t off = 0; off < span; off += kBlock) {
      void* p = mmap(base_ + off, kBlock, PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_FIXED | MAP_POPULATE, fd_, 0);
      if (p == MAP_FAILED) return;
    }
    block_ = reinterpret_cast<T*>(base_);
    data_ = reinterpret_cast<T*>(base_ + span - bytes);
  }
  ~EdgeMapping() {
    if (base_) munmap(base_, map_len_);
    if (fd_ >= 0) close(fd_);
  }
  EdgeMapping(const EdgeMapping&) = delete;
  EdgeMapping& operator=(const EdgeMapping&) = delete;

  // Null when the machine could not make the mapping.
  T* data() const { return data_; }
  // Sets every element of the shared block (and so of the whole array) to v.
  void fill(T v) {
    for (size_t i = 0; i < kBlock / sizeof(T); ++i) block_[i] = v;
  }

 private:
  char* base_ = nullptr;
  size_t map_len_ = 0;
  int fd_ = -1;
  T* block_ = nullptr;
  T* data_ = nullptr;
};
