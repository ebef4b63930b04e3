// Fixed-point FFT front end: the range maximisation, the transform and the rounding
// back, bit for bit against the same steps written out on the fixed-point FFT.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "dyx_fft.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"
#include "testing/guarded.h"

using dyxtest::Guarded;
using dyxtest::same_bits;

namespace {

struct Frame {
  const char* what;
  int n;
  int32_t peak;      // the largest |x|, placed at one sample (negated when below 0)
  int32_t other;     // the other samples lie within +-other
  int shift;         // the doublings the front end must apply
  bool restorable;   // every sample survives the shift
};

const Frame kFrames[] = {
    {"peak 1000", 512, 1000, 1000, 5, true},
    {"peak -1000", 512, -1000, 999, 5, true},
    {"peak 20000", 512, 20000, 20000, 0, true},
    {"peak 16000", 512, 16000, 16000, 1, true},
    {"peak 16001", 512, 16001, 16001, 0, true},
    {"peak 1", 512, 1, 1, 14, true},
    {"all zero", 512, 0, 0, 0, true},
    {"full scale", 512, 32767, 32767, 0, true},
    {"short", 2, 300, 300, 6, true},
    {"4k+2", 6, -77, 77, 8, true},
    {"length 8", 8, 5000, 5000, 2, true},
    {"no tail", 40, 2500, 2500, 3, true},
    {"tail", 42, 2500, 2500, 3, true},
    // -2147483648 stays negative in 32 bits and is never the peak.
    {"INT32_MIN", 16, INT32_MIN, 1000, 5, false},
};

std::vector<int32_t> frame(const Frame& f) {
  std::mt19937 rng(f.n * 31 + f.shift);
  std::uniform_int_distribution<int32_t> d(-f.other, f.other);
  std::vector<int32_t> x(f.n);
  for (auto& v : x) v = d(rng);
  x[f.n / 3] = f.peak;
  if (f.peak == INT32_MIN) x[1] = 1000;
  return x;
}

// The spectrum S that the fixed-point FFT gives for x scaled by 2^shift.
std::vector<int32_t> scaled_spectrum(const std::vector<int32_t>& x, int shift) {
  std::vector<int32_t> s(x.size()), S(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    s[i] = static_cast<int32_t>(static_cast<uint32_t>(x[i]) << shift);
  fix_kiss_fftr_state* st = fix_kiss_fftr_alloc(static_cast<int>(x.size()), 0, nullptr, nullptr);
  fix_kiss_fftr2(st, s.data(), S.data());
  free(st);
  return S;
}

int32_t round_back(int32_t v, int shift) { return (v + ((1 << shift) >> 1)) >> shift; }

TEST(FftFixFront, InitAndDestroy) {
  for (int n : {0, -2, 1, 7, 511, 40000}) EXPECT_EQ(dyx_fft_fix_init(n), nullptr) << n;
  dyx_fft_fix_table* t = dyx_fft_fix_init(512);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->n, 512);
  EXPECT_NE(t->forward, nullptr);
  EXPECT_NE(t->backward, nullptr);
  EXPECT_EQ(t->forward->half_state->inverse, 0);
  EXPECT_NE(t->backward->half_state->inverse, 0);
  dyx_fft_fix_destroy(t);
  dyx_fft_fix_destroy(nullptr);
  EXPECT_EQ(offsetof(dyx_fft_fix_table, forward), 0u);
  EXPECT_EQ(offsetof(dyx_fft_fix_table, backward), 8u);
  EXPECT_EQ(offsetof(dyx_fft_fix_table, n), 16u);
  // The record and both states; any of them refused gives null, nothing kept.
  EXPECT_EQ(alloc_hook::check_each_failure([] { return dyx_fft_fix_init(512); },
                                           dyx_fft_fix_destroy), 3);
}

TEST(FftFixFront, ForwardAgainstItsSteps) {
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.what);
    dyx_fft_fix_table* t = dyx_fft_fix_init(f.n);
    ASSERT_NE(t, nullptr);
    const std::vector<int32_t> x = frame(f);
    const std::vector<int32_t> S = scaled_spectrum(x, f.shift);

    // dyx_fft_fix: the spectrum rounded back half up, the input restored.
    std::vector<int32_t> in = x;
    Guarded<int32_t> out(f.n);
    dyx_fft_fix(t, in.data(), out.data());
    std::vector<int32_t> want(f.n), restored(f.n);
    for (int i = 0; i < f.n; ++i) {
      want[i] = f.shift ? round_back(S[i], f.shift) : S[i];
      restored[i] = f.shift ? round_back(static_cast<int32_t>(static_cast<uint32_t>(x[i]) << f.shift), f.shift) : x[i];
    }
    EXPECT_TRUE(same_bits(out.elements(), want));
    EXPECT_TRUE(out.guards_intact());
    EXPECT_TRUE(same_bits(in, restored));
    if (f.restorable) EXPECT_TRUE(same_bits(in, x));

    // dyx_fft_fix_float: S / 2^shift as floats, S left in the input.
    in = x;
    Guarded<float> fout(f.n);
    dyx_fft_fix_float(t, in.data(), fout.data());
    const float scale = 1.0f / static_cast<float>(1 << f.shift);
    std::vector<float> fwant(f.n);
    for (int i = 0; i < f.n; ++i) fwant[i] = static_cast<float>(S[i]) * scale;
    EXPECT_TRUE(same_bits(fout.elements(), fwant));
    EXPECT_TRUE(fout.guards_intact());
    EXPECT_TRUE(same_bits(in, S));
    dyx_fft_fix_destroy(t);
  }
}

// The inverse is fix_kiss_fftri2 on the backward state; after the forward transform
// it gives the frame back within the fixed-point rounding.
TEST(FftFixFront, Inverse) {
  const int n = 512;
  dyx_fft_fix_table* t = dyx_fft_fix_init(n);
  std::vector<int32_t> x = frame(kFrames[0]), spec(n);
  dyx_fft_fix(t, x.data(), spec.data());
  std::vector<int32_t> copy = spec, want(n);
  fix_kiss_fftr_state* inv = fix_kiss_fftr_alloc(n, 1, nullptr, nullptr);
  fix_kiss_fftri2(inv, copy.data(), want.data());
  free(inv);
  Guarded<int32_t> back(n);
  dyx_ifft_fix(t, spec.data(), back.data());
  EXPECT_TRUE(same_bits(back.elements(), want));
  EXPECT_TRUE(back.guards_intact());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(back[i], x[i], 40) << i;
  dyx_fft_fix_destroy(t);
}

}  // namespace
