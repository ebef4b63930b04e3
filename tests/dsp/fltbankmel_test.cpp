// Float mel filterbank: the tables against a model that rebuilds every band's corners
// for every bin, the two mappings against their models, the sample tables, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/fltbankmel_model.h"
#include "filterbank.h"
#include "platform/arith.h"
#include "testing/alloc_hook.h"
#include "testing/guarded.h"
#include "testing/huge_span.h"

using dyx::bits;
using dyxtest::Guarded;

namespace {

struct Params {
  int fft_length, num_bands;
  float fs, fmin, fmax;
};

// Same sizes in tables and model, and every element bit for bit.
void expect_tables(const FltBankMelSt* st, const fltbankmel_model::Tables& t) {
  ASSERT_EQ(st->num_bins, t.num_bins);
  ASSERT_EQ(st->num_bands, t.num_bands);
  for (int i = 0; i < t.num_bins; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(st->fall_band[i], t.fall_band[i]);
    EXPECT_EQ(st->rise_band[i], t.rise_band[i]);
    EXPECT_EQ(bits(st->fall_weight[i]), bits(t.fall_weight[i]));
    EXPECT_EQ(bits(st->rise_weight[i]), bits(t.rise_weight[i]));
  }
}

TEST(FltBankMel, RecordLayout) {
  EXPECT_EQ(offsetof(FltBankMelSt, num_bins), 0u);
  EXPECT_EQ(offsetof(FltBankMelSt, num_bands), 4u);
  EXPECT_EQ(offsetof(FltBankMelSt, fall_band), 8u);
  EXPECT_EQ(offsetof(FltBankMelSt, rise_band), 8u + sizeof(void*));
  EXPECT_EQ(offsetof(FltBankMelSt, fall_weight), 8u + 2 * sizeof(void*));
  EXPECT_EQ(offsetof(FltBankMelSt, rise_weight), 8u + 3 * sizeof(void*));
  EXPECT_EQ(sizeof(FltBankMelSt), 8u + 4 * sizeof(void*));
}

// The tables at 512/40/16000: bin 0 uncovered, the first two bins' edges, the last
// bin's nearly vanishing falling edge, every other bin covered; fmax 0 is fs/2.
TEST(FltBankMel, SpeechTables) {
  FltBankMelSt* st = FltBankMel_init(512, 40, 16000.0f, 0.0f, 8000.0f);
  FltBankMelSt* by_default = FltBankMel_init(512, 40, 16000.0f, 0.0f, 0.0f);
  ASSERT_NE(st, nullptr);
  ASSERT_NE(by_default, nullptr);
  expect_tables(st, fltbankmel_model::tables(512, 40, 16000.0f, 0.0f, 8000.0f));
  fltbankmel_model::Tables t;
  t.num_bins = st->num_bins;
  t.num_bands = st->num_bands;
  t.fall_band.assign(st->fall_band, st->fall_band + 257);
  t.rise_band.assign(st->rise_band, st->rise_band + 257);
  t.fall_weight.assign(st->fall_weight, st->fall_weight + 257);
  t.rise_weight.assign(st->rise_weight, st->rise_weight + 257);
  expect_tables(by_default, t);

  EXPECT_EQ(st->num_bins, 257);
  EXPECT_EQ(st->fall_weight[0], 0.0f);
  EXPECT_EQ(st->rise_weight[0], 0.0f);
  EXPECT_EQ(st->rise_band[1], 0);
  EXPECT_NEAR(st->rise_weight[1], 0.7042f, 1e-4f);
  EXPECT_EQ(st->fall_weight[1], 0.0f);
  EXPECT_EQ(st->fall_band[2], 0);
  EXPECT_NEAR(st->fall_weight[2], 0.6159f, 1e-4f);
  EXPECT_EQ(st->rise_band[2], 1);
  EXPECT_NEAR(st->rise_weight[2], 0.3841f, 1e-4f);
  EXPECT_EQ(st->fall_band[256], 39);
  EXPECT_GT(st->fall_weight[256], 0.0f);
  EXPECT_LT(st->fall_weight[256], 1e-3f);
  for (int i = 1; i <= 256; ++i)
    EXPECT_TRUE(st->fall_weight[i] > 0.0f || st->rise_weight[i] > 0.0f) << i;
  FltBankMel_destroy(st);
  FltBankMel_destroy(by_default);
}

// Telephone band: bins below 300 Hz and above 3400 Hz end their scan at once.
TEST(FltBankMel, BandLimitedTables) {
  FltBankMelSt* st = FltBankMel_init(512, 40, 16000.0f, 300.0f, 3400.0f);
  ASSERT_NE(st, nullptr);
  expect_tables(st, fltbankmel_model::tables(512, 40, 16000.0f, 300.0f, 3400.0f));
  for (int i = 0; i < 257; ++i) {
    bool covered = st->fall_weight[i] != 0.0f || st->rise_weight[i] != 0.0f;
    EXPECT_EQ(covered, i >= 10 && i < 109) << i;
    if (!covered) {
      EXPECT_EQ(st->fall_band[i] | st->rise_band[i], 0) << i;
    }
  }
  FltBankMel_destroy(st);
}

// Sizes, rates and ranges where rounding decides edges: odd lengths, one band, many
// narrow bands (bins meeting two falling edges), the upper band edge above fs/2.
TEST(FltBankMel, TablesMatchModel) {
  const Params cases[] = {
      {512, 40, 16000.0f, 0.0f, 0.0f},     {256, 23, 8000.0f, 100.0f, 3800.0f},
      {1024, 64, 44100.0f, 20.0f, 0.0f},   {513, 1, 16000.0f, -5.0f, -1.0f},
      {2, 3, 48000.0f, 0.0f, 0.0f},        {4096, 128, 48000.0f, 0.0f, 30000.0f},
      {7, 2, 1000.0f, 0.0f, 0.0f},         {128, 200, 16000.0f, 0.0f, 0.0f},
      {320, 26, 11025.0f, 133.33f, 6855.5f},
  };
  for (const Params& p : cases) {
    SCOPED_TRACE(testing::Message() << p.fft_length << " " << p.num_bands << " " << p.fs);
    FltBankMelSt* st = FltBankMel_init(p.fft_length, p.num_bands, p.fs, p.fmin, p.fmax);
    ASSERT_NE(st, nullptr);
    expect_tables(st, fltbankmel_model::tables(p.fft_length, p.num_bands, p.fs, p.fmin, p.fmax));
    FltBankMel_destroy(st);
  }
}

// Both mappings over random spectra and band values, uncovered bins included, with
// guard elements past each output.
TEST(FltBankMel, MappingsMatchModels) {
  std::mt19937 rng(19);
  std::uniform_real_distribution<float> u(-2.0f, 10.0f);
  const Params cases[] = {{512, 40, 16000.0f, 300.0f, 3400.0f},
                          {512, 40, 16000.0f, 0.0f, 0.0f},
                          {1024, 64, 44100.0f, 20.0f, 0.0f},
                          {128, 200, 16000.0f, 0.0f, 0.0f}};
  for (const Params& p : cases) {
    FltBankMelSt* st = FltBankMel_init(p.fft_length, p.num_bands, p.fs, p.fmin, p.fmax);
    ASSERT_NE(st, nullptr);
    auto t = fltbankmel_model::tables(p.fft_length, p.num_bands, p.fs, p.fmin, p.fmax);
    for (int round = 0; round < 20; ++round) {
      std::vector<float> mag(t.num_bins), bank(t.num_bands);
      for (float& x : mag) x = u(rng);
      for (float& x : bank) x = u(rng);
      Guarded<float> got_bank(t.num_bands), got_mag(t.num_bins);
      FltBankMel_mag2bank(st, mag.data(), got_bank.data());
      FltBankMel_bank2mag(st, bank.data(), got_mag.data());
      auto want_bank = fltbankmel_model::mag2bank(t, mag);
      auto want_mag = fltbankmel_model::bank2mag(t, bank);
      for (int j = 0; j < t.num_bands; ++j) ASSERT_EQ(bits(got_bank[j]), bits(want_bank[j])) << j;
      for (int i = 0; i < t.num_bins; ++i) ASSERT_EQ(bits(got_mag[i]), bits(want_mag[i])) << i;
      EXPECT_TRUE(got_bank.guards_intact());
      EXPECT_TRUE(got_mag.guards_intact());
    }
    FltBankMel_destroy(st);
  }
}

// Uncovered bins pass through the fused steps into band 0 with weight 0.
TEST(FltBankMel, UncoveredBinsStillReachBandZero) {
  FltBankMelSt* st = FltBankMel_init(512, 40, 16000.0f, 300.0f, 3400.0f);
  ASSERT_NE(st, nullptr);
  std::vector<float> mag(257, 1.0f), bank(40);
  FltBankMel_mag2bank(st, mag.data(), bank.data());
  EXPECT_FALSE(std::isnan(bank[0]));
  mag[200] = std::numeric_limits<float>::infinity();
  FltBankMel_mag2bank(st, mag.data(), bank.data());
  EXPECT_TRUE(std::isnan(bank[0]));
  for (int j = 1; j < 40; ++j) EXPECT_FALSE(std::isnan(bank[j])) << j;
  FltBankMel_destroy(st);
}

// Lengths below 2 leave no spectrum: no arrays, bank cleared, mag untouched.
TEST(FltBankMel, EmptySpectrum) {
  for (int len : {-2, -7}) {
    FltBankMelSt* st = FltBankMel_init(len, 3, 16000.0f, 0.0f, 0.0f);
    ASSERT_NE(st, nullptr);
    EXPECT_LE(st->num_bins, 0);
    EXPECT_EQ(st->fall_band, nullptr);
    EXPECT_EQ(st->rise_weight, nullptr);
    float bank[3] = {5, 5, 5}, mag[1] = {9};
    FltBankMel_mag2bank(st, mag, bank);
    FltBankMel_bank2mag(st, bank, mag);
    EXPECT_EQ(bank[0] + bank[1] + bank[2], 0.0f);
    EXPECT_EQ(mag[0], 9.0f);
    FltBankMel_destroy(st);
  }
}

TEST(FltBankMel, Refusals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Params refused[] = {
      {512, 0, 16000.0f, 0.0f, 0.0f},       {512, -3, 16000.0f, 0.0f, 0.0f},
      {512, 32768, 16000.0f, 0.0f, 0.0f},   // band indices are int16
      {512, 40, 0.0f, 0.0f, 0.0f},          {512, 40, -16000.0f, 0.0f, 3000.0f},
      {512, 40, nan, 0.0f, 0.0f},           {512, 40, 16000.0f, 8000.0f, 0.0f},
      {512, 40, 16000.0f, 9000.0f, 0.0f},   {512, 40, 16000.0f, 500.0f, 400.0f},
      {512, 40, 16000.0f, 500.0f, 500.0f},  {1 << 30, 40, 16000.0f, 0.0f, 0.0f},
  };
  for (const Params& p : refused) {
    SCOPED_TRACE(testing::Message() << p.fft_length << " " << p.num_bands << " " << p.fs << " "
                                    << p.fmin << " " << p.fmax);
    EXPECT_EQ(FltBankMel_init(p.fft_length, p.num_bands, p.fs, p.fmin, p.fmax), nullptr);
  }
  // The edges of what is accepted.
  for (const Params& p : {Params{512, 32767, 16000.0f, 0.0f, 0.0f},
                          Params{512, 40, 16000.0f, 7999.0f, 0.0f},
                          Params{512, 40, 16000.0f, 0.0f, 1e-3f}}) {
    FltBankMelSt* st = FltBankMel_init(p.fft_length, p.num_bands, p.fs, p.fmin, p.fmax);
    EXPECT_NE(st, nullptr);
    FltBankMel_destroy(st);
  }
  EXPECT_EQ(FltBankMel_destroy(nullptr), 0);
}

// A failed allocation anywhere in init releases everything and gives null.
TEST(FltBankMel, AllocationFailure) {
  long n = alloc_hook::check_each_failure(
      [] { return FltBankMel_init(512, 40, 16000.0f, 0.0f, 0.0f); },
      [](FltBankMelSt* st) { FltBankMel_destroy(st); });
  EXPECT_EQ(n, 6);  // the record, four tables and the band corners
}

// The mappings index with the record's whole count: a record of the largest size init
// accepts, over zero-filled tables, reads mag up to the page that ends its span.
// Tables and spectrum share the one span of zeros.
TEST(FltBankMel, LargestSpectrum) {
  LONG_PASS();
  const size_t n = INT32_MAX / sizeof(float);
  HugeSpan zeros(n * sizeof(float), HugeSpan::Kind::kReadOnly);
  REQUIRE_SPAN(zeros);
  zeros.seal();
  int16_t* bands = zeros.data<int16_t>();
  float* weights = zeros.data<float>();
  FltBankMelSt st{(int32_t)n, 1, bands, bands, weights, weights};
  float bank[2] = {3.0f, -1.0f};
  FltBankMel_mag2bank(&st, weights, bank);
  EXPECT_EQ(bits(bank[0]), 0u);
  EXPECT_EQ(bank[1], -1.0f);
}

}  // namespace
