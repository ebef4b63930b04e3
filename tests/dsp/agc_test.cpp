// Automatic gain control: the float core against a scalar model of its steps, the
// 16-bit wrapper against the core, diagnostics, refusals and allocation behaviour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/agc_model.h"
#include "dyx_numeric.h"
#include "platform/arith.h"
#include "tambrel_agc.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"
#include "testing/guarded.h"
#include "testing/huge_span.h"
#include "testing/stderr_capture.h"

using dyxtest::bits;
using dyxtest::Guarded;
using dyxtest::same_bits;

namespace {

using agc_model::FrameInfo;
using agc_model::base_param;
using agc_model::Model;
using agc_model::kNearFloor;
using agc_model::kNormal;
using agc_model::kPeak;
using agc_model::kQuiet;
using agc_model::model_fast_exp;

// Rebuilds one line of the library's stderr log. The number is part of the compared text, so a
// test using it pins that number along with the wording, and msg has to bring its own newlines.
std::string log_line(const char* func, int num, const std::string& msg) {
  return "LOG (" + std::string(func) + "(): ," + std::to_string(num) + "), " + msg;
}

// unique_ptr skips its deleter for a null pointer, so a CorePtr can hold the result of a refused
// init as it is.
struct CoreDeleter {
  void operator()(tambrelAgcCoreSt* s) const { tambrel_agc_destroy(s); }
};
using CorePtr = std::unique_ptr<tambrelAgcCoreSt, CoreDeleter>;

// Compares what init derives from the parameters. Floats go through bits(), so a difference in the
// last place or in the sign of a zero counts as a mismatch. The three arrays are left to
// run_and_compare.
void expect_state_matches(const tambrelAgcCoreSt* st, const Model& m) {
  EXPECT_EQ(st->frame_len, m.N);
  EXPECT_EQ(st->maxval, m.maxval);
  EXPECT_EQ(st->frm_num, m.F);
  EXPECT_EQ(st->subframe_len, m.S);
  // A failure prints only the position in this list, counted from 0 row by row: field 4 is k_low
  // and field 16 is log10_maxval. Inserting a pair shifts the numbers after it.
  const std::pair<float, float> fields[] = {
      {st->max_gain, m.max_gain},         {st->fRth2, m.th2},
      {st->k_high, m.kh},                 {st->fRth1, m.th1},
      {st->k_low, m.kl},                  {st->fRth0, m.th0},
      {st->last_gain, m.last_gain},       {st->max_gain_lin, m.mgl},
      {st->startup_count, m.startup_count}, {st->startup_level, m.startup_level},
      {st->attack_frame, m.attack_frame}, {st->attack_sub, m.attack_sub},
      {st->attack_sub12, m.attack_sub12}, {st->release_sub12, m.release_sub12},
      {st->release_sub, m.release_sub},   {st->release_frame, m.release_frame},
      {st->log10_maxval, m.log10_maxval}};
  for (size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(bits(fields[i].first), bits(fields[i].second)) << "field " << i;
  // The library's flags must be exactly 0 or 1; another nonzero value would fail here.
  EXPECT_EQ(st->near_floor_on, m.near_floor_on ? 1 : 0);
  EXPECT_EQ(st->first_drop_on, m.first_drop_on ? 1 : 0);
}

// Runs one frame through the library (into a guarded output) and the model, and
// compares output, gain track and carried state bit for bit.
void run_and_compare(tambrelAgcCoreSt* st, Model& m, const std::vector<float>& in,
                     int32_t slow, int32_t caut, int32_t fast, bool in_place) {
  const int32_t N = m.N;
  Guarded<float> out(N);
  // For an in-place run the guarded buffer is both input and output, so a sample overwritten
  // before its last read would show up as a difference from the model.
  if (in_place) std::copy(in.begin(), in.end(), out.data());
  std::vector<float> want(N);
  // The model reads the untouched input vector, so its result is the same for in-place and
  // separate runs.
  m.process(in.data(), want.data(), slow, caut, fast);
  // An ASSERT leaves just this helper. A caller that loops over frames has to test
  // HasFatalFailure() itself, or it goes on with a state and a model that have already parted.
  ASSERT_EQ(tambrel_agc_process(in_place ? out.data() : in.data(), out.data(), st, 1, slow, caut,
                                fast),
            1);
  ASSERT_TRUE(same_bits(out.elements(), want));
  ASSERT_TRUE(out.guards_intact());
  // The gain track has one entry more than the targets: F subframes have F + 1 boundary gains, and
  // the last entry is the gain at the end of the frame.
  ASSERT_TRUE(same_bits(st->gain_track, m.gt.data(), m.F + 1));
  ASSERT_TRUE(same_bits(st->rms_target, m.rms.data(), m.F));
  ASSERT_TRUE(same_bits(st->peak_target, m.peak.data(), m.F));
  // These two values carry over to the next call, so checking them on each frame pins a divergence
  // to the frame that caused it.
  ASSERT_EQ(bits(st->last_gain), bits(m.last_gain));
  ASSERT_EQ(bits(st->startup_count), bits(m.startup_count));
}

// ---- Records ----------------------------------------------------------------------
TEST(AgcLayout, RecordsKeepTheirFieldOrder) {
  // Seventeen four-byte fields without padding: swSmL2 starts at 64 and ends the record at 68.
  // Callers fill this record directly, so inserting or reordering a field breaks the layout they
  // were built with.
  EXPECT_EQ(sizeof(tambrelAgcParam), 68u);
  EXPECT_EQ(offsetof(tambrelAgcParam, fRth1), 24u);
  EXPECT_EQ(offsetof(tambrelAgcParam, bit_rate), 28u);
  EXPECT_EQ(offsetof(tambrelAgcParam, frm_num), 32u);
  EXPECT_EQ(offsetof(tambrelAgcParam, fRth2), 40u);
  EXPECT_EQ(offsetof(tambrelAgcParam, startup_level), 52u);
  EXPECT_EQ(offsetof(tambrelAgcParam, swSmL2), 64u);

  // These offsets assume eight-byte pointers. last_gain ends at 44 and gain_track starts at 48,
  // which leaves four bytes of padding between them.
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, subframe_len), 12u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, k_high), 24u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, last_gain), 40u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, gain_track), 48u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, peak_target), 64u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, max_gain_lin), 72u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, attack_frame), 84u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, release_frame), 104u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, log10_maxval), 108u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, near_floor_on), 112u);
  EXPECT_EQ(offsetof(tambrelAgcCoreSt, first_drop_on), 113u);
  // The last flag ends at 114, and the alignment of the pointers rounds the size up to 120.
  EXPECT_EQ(sizeof(tambrelAgcCoreSt), 120u);

  // The channel pointer takes the first eight bytes. frame_len ends at 20, so four bytes of
  // padding come before in_float at 24.
  EXPECT_EQ(offsetof(tambrelAgcSt, sample_rate), 8u);
  EXPECT_EQ(offsetof(tambrelAgcSt, channels), 12u);
  EXPECT_EQ(offsetof(tambrelAgcSt, frame_len), 16u);
  EXPECT_EQ(offsetof(tambrelAgcSt, in_float), 24u);
  EXPECT_EQ(offsetof(tambrelAgcSt, out_float), 32u);
  EXPECT_EQ(sizeof(tambrelAgcSt), 40u);
}

// ---- Init ---------------------------------------------------------------------------
TEST(AgcInit, SizesAreCheckedWithTheirMessages) {
  const std::string m68 = "Error in agc init frm_num must > 1 && < ";
  // This message prints the frame length as the upper bound. It does not refuse by itself: the
  // cases with an empty frame log it and still get a state.
  auto msg68 = [&](int fl) { return log_line("tambrel_agc_init", 68, m68 + std::to_string(fl) + "\n"); };
  // Every refused case in the table ends with this message. The frame length appears in it twice,
  // and sub is the truncated quotient frame_len / frm_num.
  auto msg75 = [](int fl, int sub) {
    return log_line("tambrel_agc_init", 75,
                    "wrong input size for agc, input size[" + std::to_string(fl) +
                        "] must be a multiple of 16 and frame_len [" + std::to_string(fl) +
                        "], subframe_len [" + std::to_string(sub) + "] = 0\n");
  };
  struct Case {
    int32_t frame_len, frm_num;
    bool accepted;
    std::string log;
  };
  // The accepted sizes have a frm_num that divides the frame into subframes of a multiple of four
  // samples: 260 / 5 = 52 passes. 256 / 3 gives 85, and 3 * 85 = 255 misses a sample; 255 / 1
  // divides but is no multiple of four. INT32_MIN / -1 does not fit in 32 bits, and the expected
  // quotient is the wrapped INT32_MIN.
  const Case cases[] = {
      {256, 4, true, ""},
      {260, 5, true, ""},
      {4, 1, true, ""},
      {256, 3, false, msg75(256, 85)},
      {255, 1, false, msg75(255, 255)},
      {256, 0, false, msg68(256) + msg75(256, 0)},
      {256, 300, false, msg68(256) + msg75(256, 0)},
      {256, 256, false, msg75(256, 1)},
      // Negative sizes whose quotient divides are refused too.
      {-256, 4, false, msg68(-256) + msg75(-256, -64)},
      {256, -4, false, msg68(256) + msg75(256, -64)},
      {INT32_MIN, -1, false, msg68(INT32_MIN) + msg75(INT32_MIN, INT32_MIN)},
      // An empty frame divides into any number of empty subframes.
      {0, 0, true, msg68(0)},
      {0, 2, true, msg68(0)},
  };
  for (const Case& c : cases) {
    tambrelAgcParam p = base_param();
    p.frm_num = c.frm_num;
    // The capture has to be in place before init runs, since the messages are written during that
    // call.
    StderrCapture cap;
    CorePtr st(tambrel_agc_init(c.frame_len, 16000, &p));
    std::string log = cap.take();
    SCOPED_TRACE(std::to_string(c.frame_len) + " / " + std::to_string(c.frm_num));
    EXPECT_EQ(st != nullptr, c.accepted);
    EXPECT_EQ(log, c.log);
    if (st) {
      // The test guards its own division: with frm_num 0 the expected subframe length is 0.
      EXPECT_EQ(st->subframe_len, c.frm_num ? c.frame_len / c.frm_num : 0);
      // Every accepted state has its arrays, even an empty one.
      ASSERT_NE(st->gain_track, nullptr);
      ASSERT_NE(st->rms_target, nullptr);
      ASSERT_NE(st->peak_target, nullptr);
      // An empty frame reads and writes nothing.
      std::vector<float> buf(c.frame_len + 4, 1.0f);
      EXPECT_EQ(tambrel_agc_process(buf.data(), buf.data(), st.get(), 1, 0, 0, 0), 1);
      // The sample just past the frame keeps its 1.0, so a write beyond frame_len shows. For an
      // empty frame this is the first sample of the buffer.
      EXPECT_EQ(bits(buf[c.frame_len]), bits(1.0f));
    }
  }
}

TEST(AgcInit, BitWidthSetsTheScale) {
  struct Case { int32_t bit_rate, maxval; };
  // 24 and 32 bits get their own full scale, 2^23 - 1 and 2^31 - 1. The other widths tried, 0 and
  // 20 among them, get the 16-bit scale.
  const Case cases[] = {{16, 32767}, {20, 32767}, {0, 32767}, {24, 8388607}, {32, 2147483647}};
  for (const Case& c : cases) {
    tambrelAgcParam p = base_param();
    p.bit_rate = c.bit_rate;
    CorePtr st(tambrel_agc_init(256, 16000, &p));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->maxval, c.maxval);
    // The integer is turned into a float before the logarithm. For 32 bits that rounds 2147483647
    // up to 2^31, and the state must hold the logarithm of the rounded value.
    EXPECT_EQ(bits(st->log10_maxval), bits(log10f(static_cast<float>(c.maxval))));
  }
  // 32 bits saturate at float(2147483647) = 2^31.
  tambrelAgcParam p = base_param();
  // With frm_num 1 a frame of four samples is the smallest non-empty one that init accepts here.
  p.bit_rate = 32;
  p.frm_num = 1;
  CorePtr st(tambrel_agc_init(4, 16000, &p));
  float x[4] = {3e9f, -3e9f, 1.0f, 0.0f};
  float y[4];
  tambrel_agc_process(x, y, st.get(), 1, 0, 0, 0);
  EXPECT_EQ(y[0], 2147483648.0f);
  EXPECT_EQ(y[1], -2147483648.0f);
}

TEST(AgcInit, ThresholdsOutOfOrderAreRefused) {
  const std::string msg = log_line("tambrel_agc_init", 87, "Error,fRth2 + max_gain < 0dB && < max_peak\n\n");
  // base_param() supplies max_gain 12, so with fRth2 = -20 the lowest accepted max_peak is 12 - 20
  // = -8. The thresholds must not decrease from fRth0 to fRth2.
  struct Case { float max_peak, th0, th1, th2; bool accepted; };
  const float nan = std::nanf("");
  const Case cases[] = {
      {-8.0f, -60, -40, -20, true},    // max_peak equal to max_gain + fRth2
      {-8.5f, -60, -40, -20, false},   // below it
      {-3.0f, -30, -40, -20, false},   // fRth1 below fRth0
      {-3.0f, -60, -40, -50, false},   // fRth2 below fRth1
      {nan, -60, -40, -20, true},      // no comparison with a NaN holds
      {-3.0f, -60, nan, -20, true},
  };
  for (const Case& c : cases) {
    tambrelAgcParam p = base_param();
    p.max_peak = c.max_peak;
    p.fRth0 = c.th0;
    p.fRth1 = c.th1;
    p.fRth2 = c.th2;
    StderrCapture cap;
    CorePtr st(tambrel_agc_init(256, 16000, &p));
    // The message appears exactly when the record is refused, and an accepted record logs nothing.
    EXPECT_EQ(cap.take(), c.accepted ? "" : msg);
    EXPECT_EQ(st != nullptr, c.accepted);
  }
}

TEST(AgcInit, StateMatchesTheModel) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int t = 0; t < 50; ++t) {
    tambrelAgcParam p = base_param();
    p.attack_time = 0.5f + 50.0f * u(rng);
    p.release_time = 10.0f + 2000.0f * u(rng);
    p.max_gain = -6.0f + 36.0f * u(rng);
    // Adding a non-negative amount to max_gain + fRth2 keeps max_peak at or above the limit that
    // init enforces, so no random record is refused.
    p.max_peak = p.max_gain + p.fRth2 + 5.0f * u(rng);
    // The width cycles with period three and the sample rate with period two, so six successive
    // rounds meet every pairing of the two.
    p.bit_rate = (t % 3 == 0) ? 24 : (t % 3 == 1 ? 32 : 16);
    p.frm_num = 1 + t % 8;
    p.startup_time = 200.0f * u(rng);
    int32_t rate = t % 2 ? 48000 : 16000;
    // The frame length is built as frm_num times a multiple of four, from 4 to 64 samples per
    // subframe, which init accepts for each frm_num from 1 to 8.
    int32_t N = p.frm_num * 4 * (1 + t % 16);
    CorePtr st(tambrel_agc_init(N, rate, &p));
    ASSERT_NE(st, nullptr);
    Model m(N, rate, p);
    expect_state_matches(st.get(), m);
  }
}

// ---- Gain curve ---------------------------------------------------------------------
TEST(AgcCurve, MatchesTheModelOverEveryRegion) {
  struct Case { float max_gain, max_peak, th0, th1, th2; };
  // The columns are max_gain, max_peak, fRth0, fRth1 and fRth2. In the last three cases fRth1
  // equals fRth0, or fRth2 is 0, or both.
  const Case cases[] = {
      {12, -3, -60, -40, -20}, {0, 0, -70, -50, -10}, {30, 10, -90, -35, -25},
      {-6, -20, -80, -79, -30},
      // Slopes with a zero divisor are taken as unity.
      {12, -3, -40, -40, -20}, {12, 12, -60, -40, 0}, {0, 0, -40, -40, 0},
  };
  for (const Case& c : cases) {
    tambrelAgcParam p = base_param();
    p.max_gain = c.max_gain;
    p.max_peak = c.max_peak;
    p.fRth0 = c.th0;
    p.fRth1 = c.th1;
    p.fRth2 = c.th2;
    CorePtr st(tambrel_agc_init(256, 16000, &p));
    ASSERT_NE(st, nullptr);
    Model m(256, 16000, p);
    expect_state_matches(st.get(), m);
    // Both zeros, tiny values, both infinities and a NaN come first, since a chain of range tests
    // can send each of them down an unexpected branch.
    std::vector<float> levels = {0.0f, -0.0f, 1e-30f, -1e-30f, INFINITY, -INFINITY, std::nanf("")};
    for (float d : {-3.0f, 3.0f, 0.0f})
      for (float th : {c.th1, c.th2}) {
        // Each threshold is probed at its own level and 3 dB to either side. The neighbouring
        // floats below and above tell a < from a <= at the edge.
        float b = th + d;
        levels.push_back(b);
        levels.push_back(std::nextafter(b, -INFINITY));
        levels.push_back(std::nextafter(b, INFINITY));
      }
    // The step of 1/8 dB is exact in binary, so the sum gathers no rounding error and the loop
    // visits 3521 levels, both ends included.
    for (float x = -400.0f; x <= 40.0f; x += 0.125f) levels.push_back(x);
    for (float x : levels) {
      float got = gainCal_new(st.get(), x);
      ASSERT_EQ(bits(got), bits(m.curve(x))) << "level " << x;
      // A comparison with NaN is false, so this also demands a real gain of at least 0.001 for the
      // NaN level and for the infinities.
      ASSERT_GE(got, 0.001f) << "level " << x;
    }
  }
}

// The expected values repeat the conversion from dB with the same fast logarithm and fast
// exponential and in the same order of operations. powf would give slightly different bits. The
// fast exponential of 0 is about 0.971, not 1, which is why a curve that adds nothing still gives
// that number.
TEST(AgcCurve, PinnedValues) {
  tambrelAgcParam p = base_param();
  CorePtr st(tambrel_agc_init(256, 16000, &p));
  // Between the knees the curve adds nothing: the fast exponential of 0.
  EXPECT_EQ(bits(gainCal_new(st.get(), -30.0f)), bits(0.97100830078125f));
  // Far below the expansion floor the gain stops at 0.001.
  EXPECT_EQ(bits(gainCal_new(st.get(), -300.0f)), bits(0.001f));
  // At 0 dB the compressor line gives max_peak in total: y = 0.25 * 20 - 20 = -15.
  EXPECT_EQ(bits(gainCal_new(st.get(), 0.0f)), bits(static_cast<float>(model_fast_exp(
                                                   dyx_fast_log2(10.0f) * 0.6931472f * -15.0f / 20.0f))));
  // Above 0 dB the total output level is -x: y = -(max_gain + x).
  EXPECT_EQ(bits(gainCal_new(st.get(), 2.0f)), bits(static_cast<float>(model_fast_exp(
                                                   dyx_fast_log2(10.0f) * 0.6931472f * -16.0f / 20.0f))));
  // A zero divisor gives a unity slope: the curve adds nothing below fRth1 either.
  p.fRth0 = p.fRth1;
  CorePtr flat(tambrel_agc_init(256, 16000, &p));
  // With fRth0 = fRth1 the width of the expander region is zero, and the slope must come out as
  // exactly 1 rather than as an infinity.
  EXPECT_EQ(bits(flat->k_low), bits(1.0f));
  EXPECT_EQ(bits(gainCal_new(flat.get(), -90.0f)), bits(0.97100830078125f));
}

// ---- Frame processing against the model ---------------------------------------------
enum Signal { kSilence, kBurst, kClip, kRamp, kNoise, kSpike, kSignals };

// Each kind draws a different number of values from the shared generator, so a change to one kind
// also changes the signals made after it. The result depends on the seed and the order of calls.
std::vector<float> make_signal(std::mt19937& rng, Signal kind, int32_t N, int32_t maxval) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const float A = static_cast<float>(maxval);
  // Picks an amplitude evenly in dB relative to full scale: -20 dB at maxval 32767 gives 3276.7,
  // and a positive level lies above full scale.
  auto db = [&](float lo, float hi) { return A * powf(10.0f, (lo + (hi - lo) * u(rng)) / 20.0f); };
  std::vector<float> x(N, 0.0f);
  switch (kind) {
    case kSilence:
      break;
    case kBurst: {
      // Declarators in one declaration are evaluated from left to right, so the amplitude is drawn
      // before the frequency and the sequence stays repeatable.
      float amp = db(-70.0f, 3.0f), w = 0.05f + 0.5f * u(rng);
      int32_t onset = static_cast<int32_t>(u(rng) * static_cast<float>(N));
      // The samples before the onset keep the zeros from the vector's construction, so the burst
      // starts out of silence inside the frame.
      for (int32_t n = onset; n < N; ++n) x[n] = amp * sinf(w * static_cast<float>(n));
      break;
    }
    case kClip: {
      // From 0.8 to 3 times full scale, so that some frames clip before any make-up gain and
      // others just miss it.
      float amp = A * (0.8f + 2.2f * u(rng));
      // A square wave that changes sign every eight samples, where peak and mean level agree.
      for (int32_t n = 0; n < N; ++n) x[n] = (n / 8) % 2 ? amp : -amp;
      break;
    }
    case kRamp: {
      // The two ranges overlap between -40 and -20 dB, so the ramp can fall as well as rise.
      float a0 = db(-90.0f, -20.0f), a1 = db(-40.0f, 0.0f);
      for (int32_t n = 0; n < N; ++n)
        x[n] = (a0 + (a1 - a0) * static_cast<float>(n) / static_cast<float>(N)) * (n % 2 ? 1.0f : -1.0f);
      break;
    }
    case kNoise: {
      float amp = db(-95.0f, 0.0f);
      for (int32_t n = 0; n < N; ++n) x[n] = amp * (2.0f * u(rng) - 1.0f);
      break;
    }
    default: {
      float amp = db(-60.0f, -30.0f);
      for (int32_t n = 0; n < N; ++n) x[n] = amp * (2.0f * u(rng) - 1.0f);
      // The factor N - 1 keeps the index inside the frame whatever the generator returns. The
      // spike lies far above the noise around it and may exceed full scale.
      x[static_cast<size_t>(u(rng) * static_cast<float>(N - 1))] = db(-6.0f, 6.0f);
      break;
    }
  }
  // For the 16-bit scale the samples become whole numbers in the int16_t range, with -32768
  // allowed. At the wider scales they stay fractional and may exceed full scale, which exercises
  // the core's own limit.
  if (maxval == 32767)
    for (float& v : x) v = std::nearbyint(std::fmin(std::fmax(v, -32768.0f), 32767.0f));
  return x;
}

TEST(AgcProcess, RandomRecordsAndSignalsMatchTheModel) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // An unset flag is passed as 0, 2 or -1 rather than just 0, so library and model must also agree
  // on how values other than 1 are read.
  const int32_t clear_values[] = {0, 2, -1};
  // Which paths the random runs reached, so that a change of the generator cannot
  // leave one of them untested.
  int modes[4] = {}, clip_mid = 0, clip_first = 0, clip_none = 0, instant = 0;
  int pull_slow = 0, pull_fast = 0, startup_pull = 0;
  for (int trial = 0; trial < 72; ++trial) {
    // The braces zero the fields that are not drawn below, swSmL1 and swSmL2.
    tambrelAgcParam p{};
    p.attack_time = 0.5f + 30.0f * u(rng);
    p.release_time = 5.0f + 500.0f * u(rng);
    p.max_gain = -6.0f + 30.0f * u(rng);
    // The thresholds are stacked upwards with gaps of at least 0.5 dB, and max_peak starts from
    // max_gain + fRth2, so init accepts every random record.
    p.fRth0 = -95.0f + 45.0f * u(rng);
    p.fRth1 = p.fRth0 + 0.5f + 30.0f * u(rng);
    p.fRth2 = p.fRth1 + 0.5f + 40.0f * u(rng);
    p.max_peak = p.max_gain + p.fRth2 + 20.0f * u(rng);
    p.fRk0 = u(rng);
    p.bit_rate = trial % 3 == 0 ? 16 : (trial % 3 == 1 ? 24 : 32);
    p.frm_num = 1 + trial % 8;
    // Every fourth trial has no startup phase at all.
    p.startup_time = trial % 4 == 0 ? 0.0f : 120.0f * u(rng);
    p.startup_level = -70.0f + 60.0f * u(rng);
    p.swSmL0 = static_cast<int32_t>(rng() % 8);
    // Subframes of 4 to 80 samples, in steps of four. The frame length follows from this, so it
    // always divides by frm_num.
    const int32_t S = 4 * (1 + static_cast<int32_t>(rng() % 20));
    const int32_t N = p.frm_num * S;
    const int32_t rate = trial % 2 ? 16000 : 48000;
    const int32_t maxval = p.bit_rate == 16 ? 32767 : (p.bit_rate == 24 ? 8388607 : 2147483647);

    // The frames are made once per trial, so all eight flag combinations process the same audio,
    // each with a fresh state and model.
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < 8; ++f)
      frames.push_back(make_signal(rng, static_cast<Signal>(rng() % kSignals), N, maxval));

    for (int combo = 0; combo < 8; ++combo) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " flags " + std::to_string(combo));
      CorePtr st(tambrel_agc_init(N, rate, &p));
      ASSERT_NE(st, nullptr);
      Model m(N, rate, p);
      for (size_t f = 0; f < frames.size(); ++f) {
        // The bit of combo decides whether the flag is 1. For a clear bit the generator picks the
        // value anew on each frame.
        auto flag = [&](int bit) { return (combo >> bit) & 1 ? 1 : clear_values[rng() % 3]; };
        int32_t slow = flag(0), caut = flag(1), fast = flag(2);
        // Adding the frame number alternates in-place and separate buffers inside one run, and
        // each combination starts with the other kind than the one before.
        run_and_compare(st.get(), m, frames[f], slow, caut, fast, (combo + f) % 2 == 1);
        // The fatal failure left just the helper, so the loop has to stop here. Going on would
        // report every later frame too.
        if (HasFatalFailure()) return;
        modes[m.info.mode]++;
        // The clip index is read only when the model marked the frame: 0 means the first sample
        // clips, N means none does, and a value between them is a ramp cut short.
        if (m.info.marked) {
          int32_t M = m.info.clip_index;
          (M == 0 ? clip_first : (M == N ? clip_none : clip_mid))++;
        }
        instant += m.info.instant_drop;
        pull_slow += m.info.pull_slow;
        pull_fast += m.info.pull_fast;
        startup_pull += m.info.startup_pull;
      }
    }
  }
  // These checks test the generator, not the library: a zero means that the random frames no
  // longer reach that path.
  for (int k = 0; k < 4; ++k) EXPECT_GT(modes[k], 0) << "mode " << k;
  EXPECT_GT(clip_mid, 0);
  EXPECT_GT(clip_first, 0);
  EXPECT_GT(clip_none, 0);
  EXPECT_GT(instant, 0);
  EXPECT_GT(pull_slow, 0);
  EXPECT_GT(pull_fast, 0);
  EXPECT_GT(startup_pull, 0);
}

// The curve quantises its input, so the mean square's last bits show only where the
// curve is steep: the knee of an expander of slope 51, under quiet noise.
TEST(AgcProcess, MeanSquareSumsFourLanesInOrder) {
  tambrelAgcParam p = base_param();
  // The expander region is just 0.5 dB wide here, which makes its slope so steep. max_peak 10
  // stays above max_gain + fRth2 = 25 - 20 = 5, so init accepts the record.
  p.max_gain = 25.0f;
  p.max_peak = 10.0f;
  p.fRth0 = -60.0f;
  p.fRth1 = -59.5f;
  p.frm_num = 4;
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  // 12, 20 and 44 samples are 3, 5 and 11 groups of four, all odd counts, so a sum over wider
  // groups would have a remainder to handle.
  for (int32_t S : {12, 20, 44}) {
    CorePtr st(tambrel_agc_init(4 * S, 16000, &p));
    Model m(4 * S, 16000, p);
    for (int f = 0; f < 200; ++f) {
      std::vector<float> x(4 * S);
      // Mean-square levels in the lower knee from -60.2 to -57 dB, where the curve's
      // gain climbs from -60 dB by about 25 dB per dB.
      float amp = 32767.0f * 1.7320508f * powf(10.0f, (-58.6f + 1.6f * u(rng)) / 20.0f);
      // Uniform noise in [-amp, amp] has a mean square of amp * amp / 3. The factor 1.7320508, the
      // square root of 3, in amp cancels that, so the level lands on the intended dB value.
      for (float& v : x) v = amp * u(rng);
      run_and_compare(st.get(), m, x, 0, 0, 0, false);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(AgcProcess, NullStateReadsAndWritesNothing) {
  Guarded<float> out(4);
  StderrCapture cap;
  // The return value 0 tells a missing state from a processed frame, which returns 1. The null
  // input proves that no sample is read.
  EXPECT_EQ(tambrel_agc_process(nullptr, out.data(), nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(cap.take(), "");
  // A fresh Guarded of the same size holds the same fill, so comparing all bytes covers the
  // samples as well as the guards.
  EXPECT_TRUE(out.same_bytes(Guarded<float>(4).v));
}

TEST(AgcProcess, SilenceIsQuiet) {
  tambrelAgcParam p = base_param();
  CorePtr st(tambrel_agc_init(256, 16000, &p));
  Model m(256, 16000, p);
  std::vector<float> zeros(256, 0.0f);
  run_and_compare(st.get(), m, zeros, 0, 0, 0, false);
  // The mode comes from the model; the library's side is covered by the comparison just above and
  // by the target gain below.
  EXPECT_EQ(m.info.mode, kQuiet);
  // Level -20 log10(32767), about -90.3 dB.
  EXPECT_EQ(bits(st->rms_target[0]), bits(gainCal_new(st.get(), (log10f(1.0f) - 2.0f * st->log10_maxval) * 10.0f)));
}

TEST(AgcProcess, StartupCountFallsBy16PerCall) {
  tambrelAgcParam p = base_param();
  // A frame of 256 samples at 16 kHz lasts 16 ms, so the count goes from 100 to 84 in the first
  // call.
  p.startup_time = 100.0f;
  p.startup_level = -10.0f;  // every frame below it pulls fast while the count lasts
  CorePtr st(tambrel_agc_init(256, 16000, &p));
  Model m(256, 16000, p);
  std::mt19937 rng(3);
  const float counts[] = {84, 68, 52, 36, 20, 4, -12, -28};
  for (float c : counts) {
    run_and_compare(st.get(), m, make_signal(rng, kNoise, 256, 32767), 0, 0, 0, false);
    EXPECT_EQ(st->startup_count, c);
    // The count is lowered before it is tested: the sixth frame leaves 4 and still pulls fast, and
    // the seventh starts with 4, ends at -12 and no longer does. After that the count keeps
    // falling below zero.
    EXPECT_EQ(m.info.pull_fast, c > 0.0f);
  }
  // A null state leaves the count alone.
  tambrel_agc_process(nullptr, nullptr, nullptr, 1, 0, 0, 0);
  EXPECT_EQ(st->startup_count, -28.0f);
}

// A peak-mode frame whose gain falls: the frame-long ramp stops before the first
// sample that would clip and holds from there.
TEST(AgcProcess, WholeFrameRampStopsAtTheFirstClip) {
  // The three positions are a clip in mid-frame, on the first sample, where no ramp is left, and
  // on the last sample, where nothing follows to hold.
  for (int32_t clip_at : {100, 0, 255}) {
    SCOPED_TRACE(clip_at);
    tambrelAgcParam p = base_param();
    CorePtr st(tambrel_agc_init(256, 16000, &p));
    Model m(256, 16000, p);
    std::vector<float> x(256);
    for (int n = 0; n < 256; ++n) x[n] = n % 2 ? 1000.0f : -1000.0f;
    x[clip_at] = 30000.0f;
    // A second loud sample follows the first, and the clip index must still name the first. At
    // position 255 it would fall outside the frame and is left out.
    if (clip_at + 7 < 256) x[clip_at + 7] = -25000.0f;
    // The library call below works in place, so the input is saved for the gain checks.
    const std::vector<float> orig = x;
    std::vector<float> out(256);
    m.process(x.data(), out.data(), 0, 0, 0);
    ASSERT_EQ(m.info.mode, kPeak);
    ASSERT_TRUE(m.info.marked);
    ASSERT_EQ(m.info.clip_index, clip_at);
    ASSERT_EQ(tambrel_agc_process(x.data(), x.data(), st.get(), 1, 0, 0, 0), 1);
    for (int n = 0; n < 256; ++n) ASSERT_EQ(bits(x[n]), bits(out[n])) << n;
    // With four subframes, entry 4 of the gain track is the gain at the end of the frame.
    const float gF = st->gain_track[4], mgl = st->max_gain_lin;
    // The marked sample itself still saturates; holding the gain does not pull it below full
    // scale.
    EXPECT_EQ(bits(x[clip_at]), bits(32767.0f));
    // Sample 0 was checked just above, so the loop starts at 1. It repeats the core's order of
    // multiplication, gain first and make-up gain second, because the other order can round
    // differently.
    if (clip_at == 0) {
      // Every sample gets the frame's end gain.
      for (int n = 1; n < 256; ++n) ASSERT_EQ(bits(x[n]), bits(m.sat((gF * orig[n]) * mgl))) << n;
    } else if (clip_at + 1 < 256) {
      // From the clipping sample on, the gain holds close to the end gain.
      EXPECT_NEAR(x[clip_at + 1] / (orig[clip_at + 1] * mgl), gF, 1e-5f);
    }
  }
}

TEST(AgcProcess, PeakAtFullScaleIsAboveZeroDb) {
  tambrelAgcParam p = base_param();
  p.frm_num = 1;
  // The level is taken from peak + 1. For 32766 that is 32767, exactly full scale and 0 dB. For
  // 32767 it is 32768, slightly above 0 dB, which takes the curve into its branch for positive
  // levels.
  for (float peak : {32766.0f, 32767.0f}) {
    CorePtr st(tambrel_agc_init(4, 16000, &p));
    float x[4] = {peak, 0, 0, 0};
    float y[4];
    tambrel_agc_process(x, y, st.get(), 1, 0, 0, 0);
    float level = (log10f(peak + 1.0f) - st->log10_maxval) * 20.0f;
    if (peak == 32766.0f) EXPECT_EQ(bits(level), bits(0.0f));
    else EXPECT_GT(level, 0.0f);
    EXPECT_EQ(bits(st->peak_target[0]), bits(gainCal_new(st.get(), level)));
  }
}

TEST(AgcProcess, ProcessAllocatesNothing) {
  tambrelAgcParam p = base_param();
  // Smoothing and a startup phase are switched on so that their code runs inside the counted
  // region too.
  p.swSmL0 = 3;
  p.startup_time = 50.0f;
  CorePtr st(tambrel_agc_init(256, 16000, &p));
  std::mt19937 rng(11);
  std::vector<std::vector<float>> frames;
  for (int k = 0; k < kSignals; ++k) frames.push_back(make_signal(rng, static_cast<Signal>(k), 256, 32767));
  std::vector<float> out(256);
  // Counting starts after all vectors are built, because their allocations would otherwise be
  // counted with the library's.
  alloc_hook::Scope scope;
  for (auto& f : frames)
    for (int flags = 0; flags < 8; ++flags)
      tambrel_agc_process(f.data(), out.data(), st.get(), 1, flags & 1, (flags >> 1) & 1, flags >> 2);
  EXPECT_EQ(alloc_hook::calls, 0);
}

TEST(AgcInit, AllocationFailureReleasesEverything) {
  // The expected count below is the number of allocations in init. An extra array in the state
  // changes it, and destroy then has to release that array as well.
  tambrelAgcParam p = base_param();
  EXPECT_EQ(alloc_hook::check_each_failure([&] { return tambrel_agc_init(256, 16000, &p); },
                                           tambrel_agc_destroy),
            4);  // state and three arrays
}

// ---- Smaller functions ---------------------------------------------------------------
TEST(AgcParamPrintf, PrintsTwoLines) {
  tambrelAgcParam p = base_param();
  p.release_time = 200.5f;
  // Three different values, one of them negative, show an argument printed under the wrong name or
  // as unsigned.
  p.swSmL0 = 3;
  p.swSmL1 = 7;
  p.swSmL2 = -1;
  StderrCapture cap;
  tambrel_agc_param_printf(&p);
  EXPECT_EQ(cap.take(),
            "LOG (tambrel_agc_param_printf(): ,143), In AGC: attack_time: 10.00 release_time: 200.50 "
            "max_gain: 12.00 max_peak: -3.00 frm_num: 4 bit_rate: 16\n"
            "LOG (tambrel_agc_param_printf(): ,145),         fRth0: -60.00 fRth1: -40.00 fRth2: -20.00  "
            "fRk0: 1.25 swSmL0: 3 swSmL1: 7 swSmL2: -1\n");
}

TEST(AgcBufferSum, WrapsModulo2To32) {
  std::vector<int32_t> v(1000);
  std::mt19937 rng(5);
  for (auto& x : v) x = static_cast<int32_t>(rng());
  // These counts cover all four remainders of a division by four, and also the sizes below four,
  // where the four-at-a-time loop does not run at all.
  for (int32_t n : {0, 1, 2, 3, 4, 5, 7, 8, 999, 1000}) {
    // The reference adds in uint32_t because wrapping is defined there, while overflow of int32_t
    // is undefined behaviour.
    uint32_t want = 0;
    for (int32_t i = 0; i < n; ++i) want += static_cast<uint32_t>(v[i]);
    EXPECT_EQ(buffer_sum(v.data(), n), static_cast<int32_t>(want)) << n;
  }
  // The first two values wrap to INT32_MIN. Adding INT32_MIN gives 0, adding -1 gives -1, and the
  // last INT32_MIN wraps that to INT32_MAX.
  const int32_t edge[] = {INT32_MAX, 1, INT32_MIN, -1, INT32_MIN};
  EXPECT_EQ(buffer_sum(edge, 2), INT32_MIN);
  EXPECT_EQ(buffer_sum(edge, 5), INT32_MAX);
  // A negative count is treated as empty and not as a large unsigned one.
  EXPECT_EQ(buffer_sum(edge, -3), 0);
  EXPECT_EQ(buffer_sum(nullptr, 0), 0);
}

// The largest count: the four-at-a-time loop must stop before the last three values
// rather than let its bound wrap past INT32_MAX and read beyond them.
TEST(AgcBufferSum, LargestCountReadsNoFurther) {
  // The size is computed in size_t, since 4 * INT32_MAX overflows an int. The count is 4 *
  // 536870911 + 3, so three values remain after the last full group of four.
  HugeSpan zeros(size_t{INT32_MAX} * 4, HugeSpan::Kind::kReadOnly);
  ASSERT_TRUE(zeros.ok());
  zeros.seal();
  EXPECT_EQ(buffer_sum(zeros.data<int32_t>(), INT32_MAX), 0);
}

// ---- 16-bit wrapper ------------------------------------------------------------------
struct ShortDeleter {
  void operator()(tambrelAgcSt* s) const { tambrel_agc_short_destroy(s); }
};
using ShortPtr = std::unique_ptr<tambrelAgcSt, ShortDeleter>;

// The limits are strict: exactly 32767 and -32767 pass through, while anything beyond becomes
// 32766 or -32766. The rest is cut towards zero, so -0.9 gives 0.
int16_t expected_short(float v) {
  if (v > 32767.0f) return 32766;
  if (v < -32767.0f) return -32766;
  return static_cast<int16_t>(dyx::f2i_trunc_sat(v));
}

// The wrapper's output for interleaved input, computed with one core state per channel.
std::vector<int16_t> through_cores(const std::vector<int16_t>& in, int32_t N, int32_t C,
                                   const tambrelAgcParam& p, int frames) {
  // The cores live across all frames, since each channel's gain history has to carry over just as
  // in the wrapper. The rate of 16000 must match the one given to the wrapper.
  std::vector<CorePtr> cores;
  for (int32_t c = 0; c < C; ++c) cores.emplace_back(tambrel_agc_init(N, 16000, &p));
  std::vector<int16_t> out(in.size());
  std::vector<float> x(N), y(N);
  for (int f = 0; f < frames; ++f)
    for (int32_t c = 0; c < C; ++c) {
      // The cast makes the product size_t. With N = 256 and C = 2, sample 3 of channel 1 in frame
      // 1 is at 512 + 3 * 2 + 1 = 519.
      const size_t base = static_cast<size_t>(f) * N * C;
      for (int32_t j = 0; j < N; ++j) x[j] = in[base + j * C + c];
      // All three flags are 0, which is what the wrapper's output has to correspond to.
      tambrel_agc_process(x.data(), y.data(), cores[c].get(), 1, 0, 0, 0);
      for (int32_t j = 0; j < N; ++j) out[base + j * C + c] = expected_short(y[j]);
    }
  return out;
}

TEST(AgcShort, InterleavedChannelsGoThroughTheirOwnCore) {
  const int32_t N = 256, frames = 6;
  std::mt19937 rng(9);
  for (int32_t C : {1, 2, 3}) {
    // At 16 bits the core already limits to the short range. At 24 bits its limit is 8388607, so
    // loud samples reach the wrapper's own conversion limits.
    for (int32_t bitw : {16, 24}) {
      SCOPED_TRACE(std::to_string(C) + " channels, " + std::to_string(bitw) + " bits");
      tambrelAgcParam p = base_param();
      p.bit_rate = bitw;
      p.max_gain = 20.0f;
      p.max_peak = 10.0f;
      std::vector<int16_t> in(static_cast<size_t>(N) * C * frames);
      for (int f = 0; f < frames; ++f)
        for (int32_t c = 0; c < C; ++c) {
          // Shifting the kind by the channel number gives neighbouring channels different signals,
          // so a mix-up of channels cannot go unnoticed.
          auto sig = make_signal(rng, static_cast<Signal>((f + c) % kSignals), N, 32767);
          for (int32_t j = 0; j < N; ++j)
            in[(static_cast<size_t>(f) * N + j) * C + c] = static_cast<int16_t>(std::fmax(sig[j], -32768.0f));
        }
      std::vector<int16_t> want = through_cores(in, N, C, p, frames);
      ShortPtr st(tambrel_agc_short_init(N, 16000, C, &p));
      // The in-place run needs a state of its own, because each call changes the gain history and
      // a shared state would process every frame twice.
      ShortPtr st_in_place(tambrel_agc_short_init(N, 16000, C, &p));
      ASSERT_NE(st, nullptr);
      std::vector<int16_t> work = in;
      const size_t F = static_cast<size_t>(N) * C;
      Guarded<int16_t> out(static_cast<ptrdiff_t>(F));
      for (int f = 0; f < frames; ++f) {
        // Refilling removes the previous frame's results, so a sample the wrapper fails to write
        // cannot pass on an old value.
        out.refill();
        // The return value counts samples per channel, not the N * C values in the buffer.
        ASSERT_EQ(tambrel_agc_short_process(st.get(), in.data() + f * F, out.data()), N);
        ASSERT_EQ(tambrel_agc_short_process(st_in_place.get(), work.data() + f * F, work.data() + f * F), N);
        for (size_t i = 0; i < F; ++i) {
          ASSERT_EQ(out[i], want[f * F + i]) << "frame " << f << " index " << i;
          ASSERT_EQ(work[f * F + i], want[f * F + i]) << "in place, frame " << f << " index " << i;
        }
        ASSERT_TRUE(out.guards_intact());
      }
    }
  }
}

TEST(AgcShort, OutputConversionKeeps32767ForItself) {
  // With time constants so long that the gain track never leaves 1.0, each output
  // sample is x times the make-up gain, whatever the curve says.
  struct Case { float target; int16_t x; int16_t want; float lo, hi; };
  const Case cases[] = {
      {32767.4f, 32767, 32766, 32767.0f, 32768.0f},   {32767.0f, 32767, 32767, 32767.0f, 32767.0f},
      {1.9f, 1, 1, 1.5f, 2.0f},                       {-0.9f, -1, 0, -1.0f, -0.5f},
      {-32767.0f, -32767, -32767, -32767.0f, -32767.0f}, {-32767.5f, -32767, -32766, -32768.0f, -32767.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    tambrelAgcParam p = base_param();
    // At the 16-bit scale the core would limit to 32767 first, and the values beyond it would not
    // reach the conversion under test.
    p.bit_rate = 24;
    p.frm_num = 1;
    p.attack_time = p.release_time = 1e30f;
    // The make-up gain is chosen so that x times it is the target: for 32767.4 it is 32767.4 /
    // 32767, and for a target equal to x it is 0 dB.
    p.max_gain = 20.0f * log10f(c.target / static_cast<float>(c.x));
    p.max_peak = 40.0f;
    ShortPtr st(tambrel_agc_short_init(4, 16000, 1, &p));
    ASSERT_NE(st->channel_st[0], nullptr);
    // Rounding in the logarithm and back can move the product, so the value really used is checked
    // against its window before the result is judged.
    const float v = static_cast<float>(c.x) * st->channel_st[0]->max_gain_lin;
    ASSERT_GE(v, c.lo);
    ASSERT_LE(v, c.hi);
    int16_t frame[4] = {c.x, c.x, c.x, c.x};
    ASSERT_EQ(tambrel_agc_short_process(st.get(), frame, frame), 4);
    for (int16_t s : frame) EXPECT_EQ(s, c.want);
  }
}

TEST(AgcShort, NullRecordAndNullFrames) {
  tambrelAgcParam p = base_param();
  ShortPtr st(tambrel_agc_short_init(256, 16000, 2, &p));
  std::vector<int16_t> buf(512, 7);
  const std::string m550 = log_line("tambrel_agc_short_process", 550, "Error: tambrelAgcSt is null!\n");
  const std::string m555 = log_line("tambrel_agc_short_process", 555, "Error: input audio data is null!\n");
  struct Case { tambrelAgcSt* st; const int16_t* in; int16_t* out; std::string log; };
  // The record is tested before the frames: with everything null just the first message appears.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, m550},
      {nullptr, buf.data(), buf.data(), m550},
      {st.get(), buf.data(), nullptr, m555},
      {st.get(), nullptr, buf.data(), m555},
  };
  for (const Case& c : cases) {
    StderrCapture cap;
    EXPECT_EQ(tambrel_agc_short_process(c.st, c.in, c.out), -1);
    EXPECT_EQ(cap.take(), c.log);
  }
  // The refused calls must leave the buffer as it was, whether it was passed as input or as
  // output.
  for (int16_t v : buf) EXPECT_EQ(v, 7);
  // Both destroy functions accept null; the test passes by not crashing.
  tambrel_agc_short_destroy(nullptr);
  tambrel_agc_destroy(nullptr);
}

TEST(AgcShort, RefusedRecordGivesZeros) {
  tambrelAgcParam p = base_param();
  p.fRth1 = -70.0f;  // below fRth0
  StderrCapture cap;
  ShortPtr st(tambrel_agc_short_init(64, 16000, 2, &p));
  const std::string m87 = log_line("tambrel_agc_init", 87, "Error,fRth2 + max_gain < 0dB && < max_peak\n\n");
  // Each channel starts its own core and is refused separately, so the message comes twice.
  EXPECT_EQ(cap.take(), m87 + m87);
  // The wrapper's record exists even though both of its cores are null, so a caller that checks
  // just the record does not notice the refusal.
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->channel_st[0], nullptr);
  EXPECT_EQ(st->channel_st[1], nullptr);
  std::vector<int16_t> in(128, 1234);
  Guarded<int16_t> out(128);
  // A core call with a null state writes nothing, so the zeros have to come from the wrapper. The
  // frame still counts as processed and returns 64.
  EXPECT_EQ(tambrel_agc_short_process(st.get(), in.data(), out.data()), 64);
  EXPECT_EQ(out.elements(), std::vector<int16_t>(128, 0));
  EXPECT_TRUE(out.guards_intact());
}

TEST(AgcShort, NoChannelsOrNoSamplesTouchNothing) {
  tambrelAgcParam p = base_param();
  // The arrays hold four samples while the frame length is 256, so touching a frame would run past
  // their ends.
  int16_t in[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
  for (int32_t C : {0, -3}) {
    ShortPtr st(tambrel_agc_short_init(256, 16000, C, &p));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->channel_st, nullptr);
    EXPECT_EQ(tambrel_agc_short_process(st.get(), in, out), 256);
  }
  // A frame length of 0 with no subframes is accepted by the core, but each of the two channels
  // logs the message about frm_num.
  p.frm_num = 0;
  StderrCapture cap;
  ShortPtr empty(tambrel_agc_short_init(0, 16000, 2, &p));
  const std::string m68 = log_line("tambrel_agc_init", 68, "Error in agc init frm_num must > 1 && < 0\n");
  EXPECT_EQ(cap.take(), m68 + m68);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->in_float, nullptr);
  EXPECT_EQ(tambrel_agc_short_process(empty.get(), in, out), 0);
  for (int16_t v : out) EXPECT_EQ(v, 9);
}

TEST(AgcShort, ProcessAllocatesNothing) {
  tambrelAgcParam p = base_param();
  ShortPtr st(tambrel_agc_short_init(256, 16000, 2, &p));
  std::vector<int16_t> buf(512);
  // A fixed pattern spread over -15000 to 14999; the largest product, 511 * 7919, fits easily in
  // an int.
  for (int i = 0; i < 512; ++i) buf[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
  alloc_hook::Scope scope;
  // Each call works on the output of the one before, so the level changes from call to call.
  for (int k = 0; k < 8; ++k) tambrel_agc_short_process(st.get(), buf.data(), buf.data());
  EXPECT_EQ(alloc_hook::calls, 0);
}

TEST(AgcShort, AllocationFailureReleasesEverything) {
  // The total includes four allocations for each channel's core, the number that the core's own
  // failure test expects, so a change there changes both counts.
  tambrelAgcParam p = base_param();
  EXPECT_EQ(alloc_hook::check_each_failure([&] { return tambrel_agc_short_init(256, 16000, 2, &p); },
                                           tambrel_agc_short_destroy),
            12);  // record, pointer array, 2 x (state + 3 arrays), 2 frames
}

}  // namespace
