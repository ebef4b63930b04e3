// Fixed-point mel filterbank: the tables and both compute paths against a scalar model
// of their steps, the sample tables, the modes, refusals and diagnostic lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/htk_filterbank_model.h"
#include "dyx_numeric.h"
#include "filterbank.h"
#include "platform/arith.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"
#include "testing/guarded.h"
#include "testing/stderr_capture.h"

using dyx::bits;

namespace {

// Checks the fixed-point filterbank by building an instance and the model's tables from the same
// channel count and rate, feeding both the same input and comparing bits, including the
// intermediate block and power spectrum that the instance keeps after a call. An instance serves
// either sample frames or ready spectra, chosen at init, so most behaviour is tested once per
// mode. Further tests pin fixed sample values, the exact diagnostic text, the limits of what init
// accepts and its behaviour when allocation fails. Random input comes from fixed seeds, so a
// failure repeats. This constant marks outputs that a refused call must leave alone.
constexpr float kGuard = -1234.5f;

// Builds the whole diagnostic, which the tests compare with the captured stderr character for
// character. The number is part of the expected text, so each caller passes the one its function
// prints.
std::string log_line(const char* func, int num, const std::string& msg) {
  return "LOG (" + std::string(func) + "(): ," + std::to_string(num) + "), " + msg;
}

struct Config {
  int nc;
  float fs;
};
// One channel is the smallest bank, where a bin can lie only below or above the single centre. At
// 44100 Hz the sample period is not a whole number, so truncation shows in the tables.
const Config kConfigs[] = {{1, 8000.0f},  {23, 8000.0f},  {40, 8000.0f},
                           {1, 16000.0f}, {23, 16000.0f}, {40, 16000.0f},
                           {1, 44100.0f}, {23, 44100.0f}, {40, 44100.0f}};

// Floats are compared as bits, so a last-place rounding difference fails. The centres run to j =
// nc inclusive because the top edge is stored after the channels. The window is left to the
// caller, as an instance for spectra has none.
void expect_tables(const htk_qfixed_filterbank_t* f, const htk_model::Tables& t) {
  EXPECT_EQ(f->sample_period, t.sample_period);
  EXPECT_EQ(bits(f->freq_resolution), bits(t.freq_resolution));
  for (int j = 0; j <= t.nc; ++j) EXPECT_EQ(bits(f->centre_mels[j]), bits(t.centre_mels[j])) << j;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(f->lower_channel[i], t.lower_channel[i]) << i;
    EXPECT_EQ(f->lower_weight[i], t.lower_weight[i]) << i;
  }
}

using Out = dyxtest::Guarded<float>;

// Offsets are written in terms of the pointer size p. With 8-byte pointers centre_mels lies at 48,
// window at 104, with_fft at 116, and the record takes 120 bytes.
TEST(HtkFilterbank, RecordLayout) {
  using T = htk_qfixed_filterbank_t;
  const size_t p = sizeof(void*);
  EXPECT_EQ(offsetof(T, half_size), 0u);
  EXPECT_EQ(offsetof(T, fft_size), 4u);
  EXPECT_EQ(offsetof(T, num_channels), 8u);
  EXPECT_EQ(offsetof(T, sample_rate), 12u);
  EXPECT_EQ(offsetof(T, sample_period), 16u);
  EXPECT_EQ(offsetof(T, low_bin), 24u);
  EXPECT_EQ(offsetof(T, high_bin), 28u);
  EXPECT_EQ(offsetof(T, use_power), 32u);
  EXPECT_EQ(offsetof(T, take_logs), 36u);
  EXPECT_EQ(offsetof(T, freq_resolution), 40u);
  EXPECT_EQ(offsetof(T, centre_mels), 48u);
  EXPECT_EQ(offsetof(T, lower_channel), 48u + p);
  EXPECT_EQ(offsetof(T, lower_weight), 48u + 2 * p);
  EXPECT_EQ(offsetof(T, fft), 48u + 3 * p);
  EXPECT_EQ(offsetof(T, frame_buffer), 48u + 4 * p);
  EXPECT_EQ(offsetof(T, spectrum), 48u + 5 * p);
  EXPECT_EQ(offsetof(T, power), 48u + 6 * p);
  EXPECT_EQ(offsetof(T, window), 48u + 7 * p);
  EXPECT_EQ(offsetof(T, preemphasis), 48u + 8 * p);
  EXPECT_EQ(offsetof(T, with_fft), 52u + 8 * p);
  EXPECT_EQ(sizeof(T), 56u + 8 * p);
}

// The fields of both modes, and the sample tables at 16000 Hz.
TEST(HtkFilterbank, Tables) {
  // The same bank in both modes: f takes sample frames, g takes spectra. The loop below checks
  // what the mode must not change.
  htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(40, 256, 1, 16000.0f);
  htk_qfixed_filterbank_t* g = htk_qfixed_filterbank_init(40, 256, 0, 16000.0f);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  for (auto* x : {f, g}) {
    EXPECT_EQ(x->half_size, 256);
    EXPECT_EQ(x->fft_size, 512);
    EXPECT_EQ(x->num_channels, 40);
    EXPECT_EQ(x->sample_rate, 16000);
    // 10000000 / 16000 = 625, and 625 * 512 = 320000 is the divisor expected for freq_resolution
    // below.
    EXPECT_EQ(x->sample_period, 625);
    EXPECT_EQ(x->low_bin, 2);
    EXPECT_EQ(x->high_bin, 256);
    EXPECT_EQ(x->use_power, 1);
    EXPECT_EQ(x->take_logs, 1);
    EXPECT_EQ(x->preemphasis, 248);
    EXPECT_NE(x->power, nullptr);
    // 31.25 Hz bins, over 700 Hz.
    EXPECT_EQ(bits(x->freq_resolution), bits(10000000.0f / (320000.0f * 700.0f)));
    EXPECT_EQ(bits(x->centre_mels[0]), bits(69.254395f));
    // Entry 40 is the top edge after the 40 channels; the centres are evenly spaced below it, so
    // entry 0 is 2839.43 / 41 = 69.25.
    EXPECT_EQ(bits(x->centre_mels[40]), bits(2839.4304f));
    // The first entry has no channel and weight 0. Accumulation starts at bin 2, which reads entry
    // 1, so this -1 never becomes an index.
    EXPECT_EQ(x->lower_channel[0], -1);
    EXPECT_EQ(x->lower_weight[0], 0);
    EXPECT_EQ(x->lower_channel[1], 0);
    // A weight of 77 stands for 77/256, about 0.30. No centre lies below this entry, so that share
    // is dropped and only the rest reaches channel 0.
    EXPECT_EQ(x->lower_weight[1], 77);
    EXPECT_EQ(x->lower_channel[2], 1);
    EXPECT_EQ(x->lower_weight[2], 157);
    // All 40 centres lie below the last entry, so there is no upper channel to receive the
    // remainder.
    EXPECT_EQ(x->lower_channel[255], 40);
    EXPECT_EQ(x->lower_weight[255], 13);
  }
  EXPECT_EQ(f->with_fft, 1);
  EXPECT_NE(f->fft, nullptr);
  EXPECT_NE(f->frame_buffer, nullptr);
  EXPECT_NE(f->spectrum, nullptr);
  EXPECT_EQ(f->window[0], 20);
  EXPECT_EQ(f->window[511], 20);
  // The peak lies between the two middle samples and scales to more than 255, so both are held at
  // the largest uint8_t.
  EXPECT_EQ(f->window[255], 255);
  EXPECT_EQ(f->window[256], 255);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(f->window[i], f->window[511 - i]) << i;
  // Without the FFT the instance holds no transform, no buffers for it and no window, which is why
  // the frame function has to refuse it.
  EXPECT_EQ(g->with_fft, 0);
  EXPECT_EQ(g->fft, nullptr);
  EXPECT_EQ(g->frame_buffer, nullptr);
  EXPECT_EQ(g->spectrum, nullptr);
  EXPECT_EQ(g->window, nullptr);
  htk_qfixed_filterbank_destroy(f);
  htk_qfixed_filterbank_destroy(g);

  // With one channel the centre sits halfway up the mel range: the low entry is just above 0 mel,
  // so its weight is near 256, and the last is just under the top edge, so its weight is near 0.
  htk_qfixed_filterbank_t* one = htk_qfixed_filterbank_init(1, 256, 0, 16000.0f);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->lower_channel[1], 0);
  EXPECT_EQ(one->lower_weight[1], 247);
  EXPECT_EQ(one->lower_channel[255], 1);
  EXPECT_EQ(one->lower_weight[255], 1);
  htk_qfixed_filterbank_destroy(one);

  // The period is truncated: the tables follow 10000000/226 Hz, not 44100 Hz.
  htk_qfixed_filterbank_t* cd = htk_qfixed_filterbank_init(23, 256, 0, 44100.0f);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->sample_period, 226);
  // 115712 is the truncated period times the FFT length, 226 * 512.
  EXPECT_EQ(bits(cd->freq_resolution), bits(10000000.0f / (115712.0f * 700.0f)));
  htk_qfixed_filterbank_destroy(cd);
}

TEST(HtkFilterbank, TablesMatchModel) {
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.nc << " channels at " << c.fs);
    // Built for frames, since only that mode has a window to compare with the model's.
    htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(c.nc, 256, 1, c.fs);
    ASSERT_NE(f, nullptr);
    htk_model::Tables t = htk_model::tables(c.nc, c.fs);
    expect_tables(f, t);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(f->window[i], t.window[i]) << i;
    htk_qfixed_filterbank_destroy(f);
  }
}

// Frames of every kind: silent and constant (shift 13), quiet, speech-like, loud,
// full-scale noise and +-17000 alternation whose windowed values wrap, impulses at
// the edges, the int16 bounds.
std::vector<std::vector<int16_t>> test_frames(std::mt19937& rng, int random_per_kind) {
  std::vector<std::vector<int16_t>> frames;
  // Calls gen for i = 0 to 511 in order and at once, so generators may draw from rng and capture
  // locals of the loop below by reference.
  auto add = [&](auto gen) {
    std::vector<int16_t> f(512);
    for (int i = 0; i < 512; ++i) f[i] = (int16_t)gen(i);
    frames.push_back(f);
  };
  add([](int) { return 0; });
  // The mean is exactly -1234, so the block becomes all zeros, just as for silence.
  add([](int) { return -1234; });
  // The mean is truncated towards zero: 1/512, and 511/512 for the frame of ones two lines down,
  // give 0, so nothing is subtracted from these frames.
  add([](int i) { return i == 0 ? 1 : 0; });
  add([](int i) { return i == 511 ? -1 : 0; });
  add([](int i) { return i == 0 ? 0 : 1; });
  // Pre-emphasis turns the alternation into 17000 * (256 + 248) = 8568000; times the window's 255
  // that is 2184840000, above INT32_MAX, so the 32-bit product wraps.
  add([](int i) { return i % 2 ? 17000 : -17000; });
  add([](int i) { return i % 2 ? 32767 : -32768; });
  add([](int i) { return i < 256 ? 32767 : -32768; });
  for (int r = 0; r < random_per_kind; ++r) {
    std::uniform_int_distribution<int> tiny(-2, 2), full(-32768, 32767);
    std::uniform_real_distribution<double> ph(0.0, 6.283), fr(0.01, 1.5), amp(10.0, 20000.0);
    add([&](int) { return tiny(rng); });
    add([&](int) { return full(rng); });
    // Drawn once per round, so both sines below share one phase and frequency; the first has a
    // random amplitude and a little noise, the second runs at full scale.
    double p = ph(rng), w = fr(rng), a = amp(rng);
    add([&](int i) { return (int)std::lrint(a * std::sin(w * i + p)) + tiny(rng); });
    add([&](int i) { return (int)std::lrint(32767.0 * std::sin(w * i + p)); });
  }
  return frames;
}

// The frame path against the model, with and without the add and mul step: the block
// given to the FFT, the power spectrum and the energies, bit for bit.
TEST(HtkFilterbank, FramesMatchModel) {
  std::mt19937 rng(475);
  auto frames = test_frames(rng, 12);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  // Record which ways of normalising the block have occurred. The check at the end fails if a
  // change to the frames leaves the left shift, the right shift or the unshifted case untested.
  bool shifted_left = false, shifted_right = false, unshifted = false;
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.nc << " channels at " << c.fs);
    htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(c.nc, 256, 1, c.fs);
    ASSERT_NE(f, nullptr);
    htk_model::Tables t = htk_model::tables(c.nc, c.fs);
    std::vector<float> add(c.nc), mul(c.nc);
    // One instance serves all the frames in turn, so anything carried over from an earlier frame
    // would show as a mismatch.
    for (size_t n = 0; n < frames.size(); ++n) {
      SCOPED_TRACE(n);
      for (int j = 0; j < c.nc; ++j) add[j] = u(rng), mul[j] = u(rng);
      // Odd frames get the add and mul step. Even ones pass a null add with a valid mul, which
      // must then have no effect on the energies.
      const bool with_add = n % 2;
      // Kept to show that the call leaves the caller's samples unchanged.
      const std::vector<int16_t> copy = frames[n];
      Out out(c.nc);
      htk_qfixed_filterbank_compute_bank(f, with_add ? add.data() : nullptr, mul.data(),
                                         frames[n].data(), out.data());
      htk_model::Result want = htk_model::frame(t, frames[n].data(), with_add ? add.data() : nullptr,
                                                mul.data());
      ASSERT_EQ(frames[n], copy);
      // The instance's buffer must still hold the normalised block after the call, so the
      // transform may not overwrite its input.
      ASSERT_EQ(std::memcmp(f->frame_buffer, want.block, sizeof want.block), 0);
      ASSERT_EQ(std::memcmp(f->power, want.power, sizeof want.power), 0);
      ASSERT_TRUE(dyxtest::same_bits(out.elements(), want.out));
      ASSERT_TRUE(out.guards_intact());
      shifted_left |= want.shift > 0;
      shifted_right |= want.shift < 0;
      unshifted |= want.shift == 0;
    }
    htk_qfixed_filterbank_destroy(f);
  }
  EXPECT_TRUE(shifted_left && shifted_right && unshifted);
}

// Silence: every channel is below 3.0, so 0, and add and mul apply to those zeros.
TEST(HtkFilterbank, SilentFrame) {
  htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(40, 256, 1, 16000.0f);
  ASSERT_NE(f, nullptr);
  // A constant frame is silence once its mean is removed. out starts at 9, so a channel that is
  // not written shows up.
  std::vector<int16_t> frame(512, 777);
  std::vector<float> add(40, 1.5f), mul(40, -2.0f), out(40, 9.0f);
  htk_qfixed_filterbank_compute_bank(f, nullptr, nullptr, frame.data(), out.data());
  // Comparing bits asks for positive zero; -0.0 would fail.
  for (float v : out) EXPECT_EQ(bits(v), 0u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f->power[i], 0u);
  htk_qfixed_filterbank_compute_bank(f, add.data(), mul.data(), frame.data(), out.data());
  // (1.5 + 0) * -2 = -3: add is applied before mul.
  for (float v : out) EXPECT_EQ(v, -3.0f);
  htk_qfixed_filterbank_destroy(f);
}


TEST(HtkFilterbank, SpectraMatchModel) {
  std::mt19937 rng(512);
  // Values within 40000 become at most 10000 after the shift by 2, so a bin's power stays within
  // 200000000. Full-range values make the 32-bit squares wrap, and the model has to wrap in the
  // same way.
  std::uniform_int_distribution<int32_t> full(INT32_MIN, INT32_MAX), small(-40000, 40000);
  for (const Config& c : kConfigs) {
    SCOPED_TRACE(testing::Message() << c.nc << " channels at " << c.fs);
    htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(c.nc, 256, 0, c.fs);
    ASSERT_NE(f, nullptr);
    htk_model::Tables t = htk_model::tables(c.nc, c.fs);
    for (int round = 0; round < 16; ++round) {
      std::vector<int32_t> spec(512);
      for (int32_t& v : spec) v = round % 2 ? full(rng) : small(rng);
      // Rounds 0 and 2 replace the random spectrum with a constant one, but only after drawing it,
      // so the sequence for later rounds does not depend on them.
      if (round == 0) spec.assign(512, 0);
      // INT32_MIN >> 2 is -2^29, whose square 2^58 is 0 modulo 2^32: the largest magnitude gives
      // zero power.
      if (round == 2) spec.assign(512, INT32_MIN);
      uint32_t power[256];
      std::vector<float> want = htk_model::spectrum(t, spec.data(), power);
      Out out(c.nc);
      htk_qfixed_filterbank_compute_bank_fft(f, spec.data(), out.data());
      ASSERT_EQ(std::memcmp(f->power, power, sizeof power), 0);
      ASSERT_TRUE(dyxtest::same_bits(out.elements(), want));
      ASSERT_TRUE(out.guards_intact());
    }
    htk_qfixed_filterbank_destroy(f);
  }
}

// A channel whose total is exactly 3.0 takes the logarithm (ln 3 + 4 by the table
// logarithm), one of 2.0 gives 0: a single bin whose lower channel gets w/256 of 4e.
TEST(HtkFilterbank, LogarithmFloor) {
  htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(40, 256, 0, 16000.0f);
  ASSERT_NE(f, nullptr);
  // Looks for a bin with weight 1 that has a lower channel. With this weight the lower channel's
  // total is simply e >> 6, which can be set to exactly 2 or 3.
  int bin = -1;
  for (int k = 2; k < 256 && bin < 0; ++k)
    if (f->lower_channel[k - 1] > 0 && f->lower_weight[k - 1] == 1) bin = k;
  ASSERT_GE(bin, 0);
  // The map counts channels from 1, out from 0.
  const int lower = f->lower_channel[bin - 1] - 1;
  // e = 196 (14^2 after the shift by 2): t = 1 * (196 >> 6) = 3; e = 144 gives 2.
  for (int32_t re : {56, 48}) {
    std::vector<int32_t> spec(512, 0);
    // Only this real part is non-zero, so no other bin adds to the lower channel.
    spec[2 * bin] = re;
    std::vector<float> out(40);
    htk_qfixed_filterbank_compute_bank_fft(f, spec.data(), out.data());
    if (re == 56) {
      // 5.0986118 is ln 3 + 4. It is also the smallest result other than 0, since smaller totals
      // are cut off.
      EXPECT_EQ(bits(out[lower]), bits(5.0986118f));
    } else {
      EXPECT_EQ(bits(out[lower]), 0u);
    }
  }
  htk_qfixed_filterbank_destroy(f);
}

// Each compute function serves its own mode only; null arguments are refused with the
// line and leave the output alone.
TEST(HtkFilterbank, ModesAndLines) {
  htk_qfixed_filterbank_t* frames = htk_qfixed_filterbank_init(4, 256, 1, 16000.0f);
  htk_qfixed_filterbank_t* spectra = htk_qfixed_filterbank_init(4, 256, 0, 16000.0f);
  // Any mode other than 1 might be read as true; -1 must give an instance for spectra, as the
  // check of with_fft and the refused frame call below confirm.
  htk_qfixed_filterbank_t* negative = htk_qfixed_filterbank_init(4, 256, -1, 16000.0f);
  ASSERT_NE(frames, nullptr);
  ASSERT_NE(spectra, nullptr);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->with_fft, 0);
  std::vector<int16_t> frame(512, 5);
  std::vector<int32_t> spec(512, 99999);
  const std::string bank_line =
      log_line("htk_qfixed_filterbank_compute_bank", 475, "802 Error: htk_qfixed_filterbank_init Failed\n");
  const std::string fft_line = log_line("htk_qfixed_filterbank_compute_bank_fft", 512,
                                        "802 Error: htk_qfixed_filterbank_init Failed\n");
  // Each case has a single reason for refusal: a null instance, an instance of the other mode, a
  // null input or a null output. The instance and both pointers are otherwise valid.
  struct Case {
    htk_qfixed_filterbank_t* inst;
    bool bank;  // compute_bank, else compute_bank_fft
    bool null_input, null_out;
  } cases[] = {{spectra, true, false, false}, {negative, true, false, false},
               {nullptr, true, false, false}, {frames, true, true, false},
               {frames, true, false, true},   {frames, false, false, false},
               {nullptr, false, false, false}, {spectra, false, true, false},
               {spectra, false, false, true}};
  for (const Case& c : cases) {
    std::vector<float> out(4, kGuard);
    // A new capture for each case, so the text compared is that of one call and a second line
    // would fail the test.
    StderrCapture cap;
    if (c.bank) {
      htk_qfixed_filterbank_compute_bank(c.inst, nullptr, nullptr, c.null_input ? nullptr : frame.data(),
                                         c.null_out ? nullptr : out.data());
    } else {
      htk_qfixed_filterbank_compute_bank_fft(c.inst, c.null_input ? nullptr : spec.data(),
                                             c.null_out ? nullptr : out.data());
    }
    EXPECT_EQ(cap.take(), c.bank ? bank_line : fft_line);
    // Every element keeps its marker, so the refusal came before anything was cleared or
    // accumulated.
    for (float v : out) EXPECT_EQ(bits(v), bits(kGuard));
  }
  {
    StderrCapture cap;
    // Destroying null still returns 0; only the printed line tells it from a normal destroy, which
    // must print nothing, as checked below.
    EXPECT_EQ(htk_qfixed_filterbank_destroy(nullptr), 0);
    EXPECT_EQ(cap.take(), log_line("htk_qfixed_filterbank_destroy", 430,
                                   "802 Error: htk_qfixed_filterbank_destroy Failed\n"));
  }
  StderrCapture quiet;
  EXPECT_EQ(htk_qfixed_filterbank_destroy(frames), 0);
  EXPECT_EQ(htk_qfixed_filterbank_destroy(spectra), 0);
  EXPECT_EQ(htk_qfixed_filterbank_destroy(negative), 0);
  EXPECT_EQ(quiet.take(), "");
}


// Init refuses in two ways: a half size other than 256 prints a line, while a bad channel count or
// rate gives null silently.
TEST(HtkFilterbank, Refusals) {
  // 512 is the full FFT length, which is refused because the argument is half of it.
  for (int half : {255, 0, 512, -256}) {
    StderrCapture cap;
    EXPECT_EQ(htk_qfixed_filterbank_init(40, half, 1, 16000.0f), nullptr);
    EXPECT_EQ(cap.take(), log_line("htk_qfixed_filterbank_init", 292,
                                   "801 Error:htk_qfixed_filterbank_init Failed\n"));
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 32768 is one more than the int16_t channel map can hold. The rates cover both zeros, negative
  // values and NaN; positive infinity is absent because init accepts it.
  const Config refused[] = {{0, 16000.0f}, {-1, 16000.0f}, {32768, 16000.0f}, {INT32_MIN, 16000.0f},
                            {40, 0.0f},    {40, -0.0f},    {40, -16000.0f},   {40, nan},
                            {40, -inf}};
  for (const Config& c : refused) {
    StderrCapture cap;
    // Both modes run under one capture, so the empty text below covers the two calls together.
    for (int mode : {0, 1}) EXPECT_EQ(htk_qfixed_filterbank_init(c.nc, 256, mode, c.fs), nullptr);
    EXPECT_EQ(cap.take(), "") << c.nc << " " << c.fs;
  }
}

// At the edges of what init accepts the maps still name channels 0 ... num_channels
// only, so the accumulation stays within out: the most channels the maps hold, rates
// so high that the period is 0 and so low that it saturates.
TEST(HtkFilterbank, ExtremeInstances) {
  std::mt19937 rng(430);
  std::uniform_int_distribution<int32_t> full(INT32_MIN, INT32_MAX);
  // At 2e7 Hz the period 0.5 truncates to 0, as it does at an infinite rate. These cases are
  // checked for ranges and bounds only, not against the model.
  const Config cases[] = {{32767, 16000.0f}, {40, 2e7f}, {40, 1e-30f}, {3, 1.0f},
                          {40, std::numeric_limits<float>::infinity()}};
  for (const Config& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nc << " channels at " << c.fs);
    for (int mode : {0, 1}) {
      htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(c.nc, 256, mode, c.fs);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->lower_channel[0], -1);
      // Starts at 1 because entry 0 holds -1. The upper limit nc is allowed: such a bin feeds only
      // the lower channel, nc - 1 in out.
      for (int i = 1; i < 256; ++i) {
        ASSERT_GE(f->lower_channel[i], 0);
        ASSERT_LE(f->lower_channel[i], c.nc);
      }
      // The guard elements past the nc outputs reveal a write through a wrong map entry.
      Out out(c.nc);
      if (mode) {
        std::vector<int16_t> frame(512);
        for (auto& v : frame) v = (int16_t)full(rng);
        // With add null, mul is not needed and may be null too.
        htk_qfixed_filterbank_compute_bank(f, nullptr, nullptr, frame.data(), out.data());
      } else {
        std::vector<int32_t> spec(512);
        for (auto& v : spec) v = full(rng);
        htk_qfixed_filterbank_compute_bank_fft(f, spec.data(), out.data());
      }
      EXPECT_TRUE(out.guards_intact());
      htk_qfixed_filterbank_destroy(f);
    }
  }
}

// A failed allocation anywhere in init releases everything and gives null, in both
// modes; the compute functions allocate nothing.
TEST(HtkFilterbank, Allocation) {
  for (int mode : {0, 1}) {
    // Fails each allocation of init in turn; the second function releases an instance that was
    // built after all.
    long n = alloc_hook::check_each_failure(
        [mode] { return htk_qfixed_filterbank_init(23, 256, mode, 16000.0f); },
        [](htk_qfixed_filterbank_t* f) { htk_qfixed_filterbank_destroy(f); });
    // The exact count is fixed only for spectra; with the FFT, init makes further allocations that
    // are not counted here.
    if (mode == 0) {
      EXPECT_EQ(n, 5);  // the record, centre_mels, two maps, power
    }
  }
  htk_qfixed_filterbank_t* frames = htk_qfixed_filterbank_init(23, 256, 1, 16000.0f);
  htk_qfixed_filterbank_t* spectra = htk_qfixed_filterbank_init(23, 256, 0, 16000.0f);
  ASSERT_NE(frames, nullptr);
  ASSERT_NE(spectra, nullptr);
  std::vector<int16_t> frame(512, 3);
  // Without this spike the frame would be constant and its block all zeros, leaving most of the
  // path with nothing to work on.
  frame[100] = 20000;
  std::vector<int32_t> spec(512, 70000);
  std::vector<float> add(23, 1.0f), mul(23, 2.0f), out(23);
  {
    // Opened after the instances and vectors exist, so only allocations made by the two compute
    // calls are counted.
    alloc_hook::Scope scope;
    htk_qfixed_filterbank_compute_bank(frames, add.data(), mul.data(), frame.data(), out.data());
    htk_qfixed_filterbank_compute_bank_fft(spectra, spec.data(), out.data());
    EXPECT_EQ(alloc_hook::calls, 0);
  }
  htk_qfixed_filterbank_destroy(frames);
  htk_qfixed_filterbank_destroy(spectra);
}

}  // namespace
