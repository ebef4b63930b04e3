// A mapping of n elements that ends where an inaccessible page begins, for calling a
// bulk function with a count near INT32_MAX: one element read or written past the
// end faults on every build. The pages are reserved, not committed (MAP_NORESERVE),
// and read as zeros; reading them costs no memory, writing commits what it writes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace dyxtest {

template <class T>
class EdgeMapping {
 public:
  explicit EdgeMapping(size_t n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = n * sizeof(T);
    const size_t data_pages = (bytes + page - 1) / page;
    size_ = (data_pages + 1) * page;
    void* m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (m == MAP_FAILED) {
      size_ = 0;
      return;
    }
    base_ = static_cast<char*>(m);
    char* guard = base_ + data_pages * page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
      munmap(base_, size_);
      base_ = nullptr;
      size_ = 0;
      return;
    }
    data_ = reinterpret_cast<T*>(guard - bytes);
  }
  ~EdgeMapping() {
    if (base_) munmap(base_, size_);
  }
  EdgeMapping(const EdgeMapping&) = delete;
  EdgeMapping& operator=(const EdgeMapping&) = delete;

  // The first of the n elements, or null when the mapping could not be made.
  T* data() const { return data_; }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  T* data_ = nullptr;
};

}  // namespace dyxtest
