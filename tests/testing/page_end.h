// Input buffers whose last byte sits just before an inaccessible page: a read one
// byte past the end faults on every build, not only under the sanitizer.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace dyxtest {

// Bytes placed so that the last one sits just before a PROT_NONE page: reading one
// byte too far faults on every build.
class PageEnd {
 public:
  explicit PageEnd(size_t capacity) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    span_ = (capacity + page - 1) / page * page + page;
    base_ = static_cast<char*>(mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + span_ - page, page, PROT_NONE);
    end_ = base_ + span_ - page;
  }
  ~PageEnd() { munmap(base_, span_); }
  PageEnd(const PageEnd&) = delete;
  PageEnd& operator=(const PageEnd&) = delete;

  // The n bytes at data, copied so that they end at the guard page.
  char* place(const void* data, size_t n) {
    char* p = end_ - n;
    memcpy(p, data, n);
    return p;
  }
  // A NUL-terminated copy of the first n bytes of data, the NUL last.
  char* place_text(const char* data, size_t n) {
    char* p = end_ - n - 1;
    memcpy(p, data, n);
    p[n] = '\0';
    return p;
  }

 private:
  char* base_ = nullptr;
  char* end_ = nullptr;
  size_t span_ = 0;
};

}  // namespace dyxtest
