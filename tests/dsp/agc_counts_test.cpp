// The gain control at counts near INT32_MAX: init refuses states whose blocks would
// pass INT32_MAX bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tambrel_agc.h"
#include "testing/stderr_capture.h"

namespace {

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

}  // namespace
