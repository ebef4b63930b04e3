// Date texts in a zone at UTC and in one with daylight saving, short texts against
// an inaccessible page, ASCII lower-casing and decimal digits.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "dyx_utils.h"
#include "testing/huge_span.h"

namespace {

void set_zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// A copy of a text whose NUL is the last byte before an inaccessible page.
struct AtPageEnd {
  HugeSpan mem;
  char* text;
  explicit AtPageEnd(const std::string& s)
      : mem(s.size() + 1, HugeSpan::Kind::kSparse), text(mem.put_text_back(s.c_str(), s.size())) {}
};

TEST(Utils, DatesAsStandardTime) {
  struct Case {
    const char* tz;
    const char* text;
    time_t want;
  } cases[] = {
      {"UTC0", "1970-01-01 00:00:00", 0},
      {"UTC0", "1970/01/01T00.00.00", 0},
      {"UTC0", "2024-02-30 12:00:00", 1709294400},  // normalised to 1 March
      {"UTC0", "2024-07-01 11:00:", 1719831600},    // 17 characters: the second is 0
      {"UTC0", "2024-07-01 11:00:00 and more", 1719831600},
      {"UTC0", "2024-07-01", 1719792000},            // short: the time fields are 0
      // Central Europe: the summer date is read as standard time, UTC+1, an hour
      // off the daylight-saving reading (1719828000).
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-07-01 12:00:00", 1719831600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2024-01-15 12:00:00", 1705316400},
  };
  for (const auto& c : cases) {
    set_zone(c.tz);
    AtPageEnd t(c.text);
    EXPECT_EQ(dyx_datestr2sec(t.text), c.want) << c.tz << " " << c.text;
  }
  set_zone("UTC0");
}

// A text shorter than the layout reads as the same text with its missing fields
// holding no digits, and nothing past its NUL is read.
TEST(Utils, ShortDatesStopAtTheirEnd) {
  set_zone("UTC0");
  const std::string full = "2031-11-05 07:08:09";
  for (size_t n = 0; n <= full.size(); ++n) {
    std::string padded = full.substr(0, n);
    padded.resize(full.size(), '-');
    AtPageEnd t(full.substr(0, n));
    EXPECT_EQ(dyx_datestr2sec(t.text), dyx_datestr2sec(padded.c_str())) << n;
  }
}

TEST(Utils, Lowercase) {
  char s[] = "Hello WORLD 123 @[`{ \x80\xC1\xFF Z";
  EXPECT_EQ(dyx_strlwr(s), s);
  EXPECT_STREQ(s, "hello world 123 @[`{ \x80\xC1\xFF z");
  char empty[] = "";
  EXPECT_EQ(dyx_strlwr(empty), empty);
}

TEST(Utils, Digits) {
  struct Case {
    int v;
    const char* want;  // the bytes written; every later byte keeps its fill
  } cases[] = {
      {0, "0"}, {7, "7"}, {9, "9"}, {10, "10"}, {1200, "1200"}, {1000000000, "1000000000"},
      {2147483647, "2147483647"}, {-1, ""}, {-10, ""}, {INT32_MIN, ""},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    dyx_itoa(c.v, buf);
    const size_t n = std::strlen(c.want);
    EXPECT_EQ(std::string(buf, n), c.want);
    for (size_t i = n; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << c.v;
  }
  char z[8] = {};
  dyx_itoa(1200, z);
  EXPECT_STREQ(z, "1200");
}

}  // namespace
