/*
 * Formats a prefix and a printf-style message into one buffer and hands it to stderr in a single
 * fwrite; no newline is added, and a line that cannot be formatted or allocated is dropped.
 */
#include "platform/diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace dyx {
namespace {

void write_line(const char* prefix, const char* func, int num, const char* fmt, va_list ap) {
  char small[512];
  int head = snprintf(small, sizeof small, prefix, func, num);
  if (head < 0) return;
  va_list again;
  // The measuring pass consumes its argument list, so it works on a copy and leaves ap for the
  // real formatting.
  va_copy(again, ap);
  int body = vsnprintf(nullptr, 0, fmt, again);
  va_end(again);
  if (body < 0) return;
  size_t len = static_cast<size_t>(head) + static_cast<size_t>(body);
  char* buf = small;
  // The extra byte holds the terminator: 511 characters still fit on the stack, 512 need the heap.
  if (len + 1 > sizeof small) {
    buf = static_cast<char*>(malloc(len + 1));
    if (!buf) return;
    snprintf(buf, len + 1, prefix, func, num);
  }
  vsnprintf(buf + head, len + 1 - static_cast<size_t>(head), fmt, ap);
  fwrite(buf, 1, len, stderr);
  if (buf != small) free(buf);
}

}  // namespace

void dyx_log(const char* func, int num, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write_line("LOG (%s(): ,%d), ", func, num, fmt, ap);
  va_end(ap);
}

void dyx_warn(const char* func, int num, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write_line("ERROR (%s(): ,%d), Warning: ", func, num, fmt, ap);
  va_end(ap);
}

}  // namespace dyx
