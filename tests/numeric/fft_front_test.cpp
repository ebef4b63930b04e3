// Float FFT front end: the scaling and packing steps bit for bit against the real
// FFT underneath, the in-place line, and the round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dyx_fft.h"
#include "numeric/fft_model.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"
#include "testing/guarded.h"
#include "testing/stderr_capture.h"

using dyxtest::bits;
using dyxtest::Guarded;
using dyxtest::same_bits;

namespace {

void expect_same_bits(const float* got, const float* want, int n, const char* what) {
  EXPECT_TRUE(same_bits(got, want, static_cast<size_t>(n))) << what;
}

// The transform underneath, on its own record.
std::vector<float> drft_forward(int n, std::vector<float> x) {
  dyx_fft_table t{};
  spx_drft_init(&t, n);
  spx_drft_forward(&t, x.data());
  spx_drft_clear(&t);
  return x;
}

TEST(FftFront, InitAndDestroy) {
  for (int n : {0, -1, -1000}) EXPECT_EQ(dyx_fft_init(n), nullptr) << n;
  EXPECT_EQ(dyx_fft_init(0x20000001), nullptr);  // 12n bytes of table pass INT32_MAX
  dyx_fft_table* t = dyx_fft_init(6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->n, 6);
  EXPECT_EQ(t->factor_table[0], 6);
  dyx_fft_destroy(t);
  dyx_fft_destroy(nullptr);
  // The record and its two tables; any of them refused gives null, nothing kept.
  EXPECT_EQ(alloc_hook::check_each_failure([] { return dyx_fft_init(480); }, dyx_fft_destroy), 3);
}

TEST(FftFront, FourPoints) {
  dyx_fft_table* t = dyx_fft_init(4);
  float in[4] = {1, 2, 3, 4}, out[4];
  dyx_fft(t, in, out);
  const float want[4] = {2.5f, -0.5f, 0.5f, -0.5f};
  expect_same_bits(out, want, 4, "dyx_fft");
  dyx_fft_destroy(t);
}

// out = spx_drft_forward of in[i] * (1.0f / n), float and 16-bit input; the in-place
// call prints its line once and gives the same bits.
TEST(FftFront, ForwardIsScaleThenRealFft) {
  std::mt19937 rng(11);
  for (int n : {1, 2, 3, 5, 7, 8, 30, 256, 257, 480, 512}) {
    dyx_fft_table* t = dyx_fft_init(n);
    ASSERT_NE(t, nullptr);
    std::vector<float> x = fft_model::random_floats(n, n);
    const float scale = 1.0f / static_cast<float>(n);
    std::vector<float> scaled(n);
    for (int i = 0; i < n; ++i) scaled[i] = x[i] * scale;
    std::vector<float> want = drft_forward(n, scaled);

    std::vector<float> in = x;
    Guarded<float> out(n);
    dyx_fft(t, in.data(), out.data());
    expect_same_bits(out.data(), want.data(), n, "dyx_fft");
    EXPECT_TRUE(out.guards_intact());
    expect_same_bits(in.data(), x.data(), n, "input");

    StderrCapture cap;
    dyx_fft(t, in.data(), in.data());
    EXPECT_EQ(cap.take(), "LOG (dyx_fft(): ,77), FFT should not be done in-place\n");
    expect_same_bits(in.data(), want.data(), n, "in place");

    std::vector<int16_t> s(n);
    std::uniform_int_distribution<int> d(-32768, 32767);
    for (auto& v : s) v = static_cast<int16_t>(d(rng));
    s[0] = -32768;
    const float sscale = static_cast<float>(1.0 / static_cast<double>(n));
    for (int i = 0; i < n; ++i) scaled[i] = static_cast<float>(s[i]) * sscale;
    want = drft_forward(n, scaled);
    Guarded<float> sout(n);
    StderrCapture quiet;
    dyx_fft_short(t, s.data(), sout.data());
    EXPECT_EQ(quiet.take(), "");
    expect_same_bits(sout.data(), want.data(), n, "dyx_fft_short");
    EXPECT_TRUE(sout.guards_intact());
    dyx_fft_destroy(t);
  }
}

// dyx_ifft is the unnormalised inverse: after dyx_fft it gives the samples back, on
// the unscaled spectrum n times them; in place and out of place agree.
TEST(FftFront, InverseRoundTrip) {
  for (int n : fft_model::lengths()) {
    dyx_fft_table* t = dyx_fft_init(n);
    std::vector<float> x = fft_model::random_floats(n, 50 + n);
    std::vector<float> f(n);
    Guarded<float> back(n);
    dyx_fft(t, x.data(), f.data());
    const std::vector<float> spectrum = f;
    dyx_ifft(t, f.data(), back.data());
    expect_same_bits(f.data(), spectrum.data(), n, "ifft input");
    EXPECT_TRUE(back.guards_intact());
    std::vector<double> want(x.begin(), x.end());
    EXPECT_LE(fft_model::rel_error(back, want), fft_model::bound(n)) << n;
    dyx_ifft(t, f.data(), f.data());
    expect_same_bits(f.data(), back.data(), n, "ifft in place");

    std::vector<float> raw = drft_forward(n, x), nx(n);
    dyx_ifft(t, raw.data(), nx.data());
    for (double& v : want) v *= n;
    EXPECT_LE(fft_model::rel_error(nx, want), fft_model::bound(n)) << n;
    dyx_fft_destroy(t);
  }
}

// fft_move: dyx_fft one float into out, then the DC/Nyquist packing; ifft_move
// undoes it and leaves the half-complex order in in[1 ... n].
TEST(FftFront, MovePacking) {
  for (int n : {2, 8, 64, 480}) {
    dyx_fft_table* t = dyx_fft_init(n);
    std::vector<float> x = fft_model::random_floats(n, 90 + n);
    std::vector<float> h(n);
    dyx_fft(t, x.data(), h.data());

    Guarded<float> packed(n + 1);
    fft_move(t, x.data(), packed.data(), n);
    EXPECT_EQ(bits(packed[0]), bits(h[0]));
    EXPECT_EQ(bits(packed[1]), bits(h[n - 1]));
    expect_same_bits(packed.data() + 2, h.data() + 1, n - 2, "pairs");
    EXPECT_EQ(bits(packed[n]), bits(h[n - 1]));
    EXPECT_TRUE(packed.guards_intact());

    Guarded<float> back(n);
    ifft_move(t, packed.data(), back.data(), n);
    expect_same_bits(packed.data() + 1, h.data(), n, "half-complex left in in");
    std::vector<double> want(x.begin(), x.end());
    EXPECT_LE(fft_model::rel_error(back, want), fft_model::bound(n)) << n;
    EXPECT_TRUE(back.guards_intact());

    // Another index copies that element into out[1].
    if (n > 3) {
      fft_move(t, x.data(), packed.data(), 3);
      EXPECT_EQ(bits(packed[1]), bits(h[2]));
    }
    dyx_fft_destroy(t);
  }
}

// fft_move runs the real FFT one float into the caller's array: the same bits as
// at the array's start.
TEST(FftFront, ResultDoesNotDependOnAlignment) {
  for (int n : {16, 100, 256, 1024}) {
    dyx_fft_table* t = dyx_fft_init(n);
    std::vector<float> x = fft_model::random_floats(n, n + 3);
    std::vector<float> buf(n + 4);
    std::vector<float> first(n);
    for (int off = 0; off < 4; ++off) {
      dyx_fft(t, x.data(), buf.data() + off);
      if (off == 0)
        std::memcpy(first.data(), buf.data(), sizeof(float) * n);
      else
        expect_same_bits(buf.data() + off, first.data(), n, "offset");
    }
    dyx_fft_destroy(t);
  }
}

}  // namespace
