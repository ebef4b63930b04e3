// Date text to seconds, ASCII lower-casing, decimal digits.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dyx_utils.h"

extern "C" {

DYX_API time_t dyx_datestr2sec(const char* text) {
  // The six fields start at fixed offsets; a text too short to reach one is not
  // read past its NUL, the field reading as one without digits.
  static constexpr size_t kOffset[6] = {0, 5, 8, 11, 14, 17};
  const size_t len = strnlen(text, kOffset[5] + 1);
  int f[6];
  for (int i = 0; i < 6; ++i)
    f[i] = kOffset[i] < len ? int(std::strtol(text + kOffset[i], nullptr, 10)) : 0;
  std::tm t{};
  t.tm_year = f[0] - 1900;
  t.tm_mon = f[1] - 1;
  t.tm_mday = f[2];
  t.tm_hour = f[3];
  t.tm_min = f[4];
  t.tm_sec = f[5];
  t.tm_isdst = 0;  // standard time, whatever the date
  return std::mktime(&t);
}

DYX_API char* dyx_strlwr(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p + 32);
  return s;
}

DYX_API void dyx_itoa(int v, char* buf) {
  if (v < 0) return;
  int n = 0;
  for (;;) {
    buf[n++] = char('0' + v % 10);
    if (v <= 9) break;
    v /= 10;
  }
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    const char c = buf[i];
    buf[i] = buf[j];
    buf[j] = c;
  }
}

}  // extern "C"
