// The gain control at counts near INT32_MAX: init refuses states whose blocks would
// pass INT32_MAX bytes, and the longest frame is processed exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tambrel_agc.h"
#include "testing/bits.h"
#include "testing/huge_span.h"
#include "testing/stderr_capture.h"

namespace {

using dyxtest::bits;

tambrelAgcParam param(int32_t frm_num) {
  tambrelAgcParam p{};
  p.attack_time = 10.0f;
  p.release_time = 200.0f;
  p.max_gain = 12.0f;
  p.max_peak = -3.0f;
  p.fRth0 = -60.0f;
  p.fRth1 = -40.0f;
  p.fRth2 = -20.0f;
  p.bit_rate = 16;
  p.frm_num = frm_num;
  return p;
}

// The three arrays of a state hold 4 * (3 * frm_num + 1) bytes; init refuses a state
// whose arrays would pass INT32_MAX bytes, an empty frame with a huge subframe count
// among them, with no message of its own.
TEST(AgcCounts, InitRefusesArraysPastInt32Max) {
  constexpr int32_t kMost = 178956970;  // 4 * (3 * kMost + 1) = INT32_MAX - 3
  const std::string m68 =
      "LOG (tambrel_agc_init(): ,68), Error in agc init frm_num must > 1 && < 0\n";
  struct Case {
    int32_t frame_len, frm_num;
    std::string log;
  };
  const Case cases[] = {
      {0, INT32_MAX, m68},
      {0, kMost + 1, m68},
      {4 * (kMost + 1), kMost + 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame_len) + " / " + std::to_string(c.frm_num));
    const tambrelAgcParam p = param(c.frm_num);
    StderrCapture cap;
    EXPECT_EQ(tambrel_agc_init(c.frame_len, 16000, &p), nullptr);
    EXPECT_EQ(cap.take(), c.log);
  }
  // At the limit the state is made (its arrays reserved, never touched here).
  const tambrelAgcParam p = param(kMost);
  StderrCapture cap;
  tambrelAgcCoreSt* st = tambrel_agc_init(0, 16000, &p);
  EXPECT_EQ(cap.take(), m68);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->frm_num, kMost);
  tambrel_agc_destroy(st);
}

// The wrapper's two float frames and its pointer array hold 8 * (frame_len +
// channels) bytes; past INT32_MAX the wrapper is refused before any channel state is
// made.
TEST(AgcCounts, WrapperRefusesBlocksPastInt32Max) {
  const tambrelAgcParam p = param(4);
  struct Case {
    int32_t frame_len, channels;
  };
  const Case cases[] = {{1 << 28, 1}, {256, 1 << 28}, {1 << 27, 1 << 27}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame_len) + " x " + std::to_string(c.channels));
    StderrCapture cap;
    EXPECT_EQ(tambrel_agc_short_init(c.frame_len, 16000, c.channels, &p), nullptr);
    EXPECT_EQ(cap.take(), "");
  }
}

// The longest frame init accepts as one subframe, 0x7FFFFFFC samples: the loops stop
// at its end, four at a time and one at a time. Zeros but the last sample, whose peak
// sets the subframe's peak gain and whose output saturates (the make-up gain is 100);
// input and output end at an inaccessible page.
TEST(AgcCounts, LongestFrameReadsAndWritesExactlyIt) {
  LONG_PASS();
  constexpr int32_t kLen = 0x7FFFFFFC;
  tambrelAgcParam p = param(1);
  p.max_gain = 40.0f;
  p.max_peak = 30.0f;
  StderrCapture cap;
  tambrelAgcCoreSt* st = tambrel_agc_init(kLen, 16000, &p);
  ASSERT_NE(st, nullptr);
  HugeSpan in(size_t{kLen} * 4, HugeSpan::Kind::kReadOnly);
  HugeSpan out(size_t{kLen} * 4, HugeSpan::Kind::kWritable);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  const float x = 1000.0f;  // -30 dB: normal mode, the subframe ramp
  in.put_back(&x, sizeof x);
  in.seal();
  out.fill(-1.0f);
  EXPECT_EQ(tambrel_agc_process(in.data<float>(), out.data<float>(), st, 1, 0, 0, 0), 1);
  EXPECT_EQ(cap.take(), "");
  const float* y = out.data<float>();
  EXPECT_EQ(bits(y[kLen - 1]), bits(32767.0f));
  EXPECT_EQ(bits(y[kLen - 2]), bits(0.0f));
  EXPECT_EQ(bits(y[0]), bits(0.0f));
  // The peak and the mean square of the frame are those of its last sample.
  const float level = (log10f(x + 1.0f) - st->log10_maxval) * 20.0f;
  EXPECT_EQ(bits(st->peak_target[0]), bits(gainCal_new(st, level)));
  const float ms = (x * x) * (1.0f / static_cast<float>(kLen));
  const float ms_level = (log10f(ms + 1.0f) - 2.0f * st->log10_maxval) * 10.0f;
  EXPECT_EQ(bits(st->rms_target[0]), bits(gainCal_new(st, ms_level)));
  tambrel_agc_destroy(st);
}

}  // namespace
