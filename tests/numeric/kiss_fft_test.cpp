// Float KISS FFT: records and their memory rules, diagnostic lines, and the complex
// and real transforms against a double-precision DFT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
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
using fft_model::cd;

namespace {


// Tells whether n has no prime factor above 17. Each factor is divided out as it is found, so a p
// that still divides n is prime: 38 loses its 2 and then fails at 19, while 34 passes. A length of
// 1 never enters the loop and passes.
bool kiss_length(int n) {
  for (int p = 2; p <= n; ++p)
    while (n % p == 0) {
      if (p > 17) return false;
      n /= p;
    }
  return true;
}

TEST(KissRecord, Layout) {
  EXPECT_EQ(sizeof(kiss_fft_cpx), 8u);
  EXPECT_EQ(offsetof(kiss_fft_state, nfft), 0u);
  EXPECT_EQ(offsetof(kiss_fft_state, inverse), 4u);
  EXPECT_EQ(offsetof(kiss_fft_state, factors), 8u);
  // The 64 four-byte factors start at byte 8, which puts the twiddles at 8 + 256 = 264. The size
  // arithmetic in the tests below counts this header as 33 units of 8 bytes.
  EXPECT_EQ(offsetof(kiss_fft_state, twiddles), 264u);
  // Three pointers of 8 bytes each, so these numbers hold for a 64-bit build.
  EXPECT_EQ(sizeof(kiss_fftr_state), 24u);
  EXPECT_EQ(offsetof(kiss_fftr_state, tmpbuf), 8u);
  EXPECT_EQ(offsetof(kiss_fftr_state, super_twiddles), 16u);
}

TEST(KissRecord, FactorsAndTwiddles) {
  struct Case {
    int n;
    std::vector<int32_t> pairs;
  };
  // Each pair is a radix and the length left after dividing by it, down to 1. For 1000 that is 4
  // leaving 250, 2 leaving 125, then 5 three times. Radix 4 is used up before 2, and 2 before the
  // odd radices. Length 1 still stores one pair, 1 and 1.
  const Case cases[] = {
      {1, {1, 1}},
      {6, {2, 3, 3, 1}},
      {12, {4, 3, 3, 1}},
      {49, {7, 7, 7, 1}},
      {512, {4, 128, 4, 32, 4, 8, 4, 2, 2, 1}},
      {1000, {4, 250, 2, 125, 5, 25, 5, 5, 5, 1}},
  };
  for (const Case& c : cases) {
    for (int inv : {0, 1}) {
      kiss_fft_state* st = kiss_fft_alloc(c.n, inv, nullptr, nullptr);
      ASSERT_NE(st, nullptr);
      EXPECT_EQ(st->nfft, c.n);
      EXPECT_EQ(st->inverse, inv);
      // The whole table of 64 entries is compared, so the entries after the last pair must be
      // zero.
      std::vector<int32_t> want(64, 0);
      std::copy(c.pairs.begin(), c.pairs.end(), want.begin());
      EXPECT_EQ(std::vector<int32_t>(st->factors, st->factors + 64), want) << c.n;
      const double pi = 3.14159265358979323846264338327;
      for (int k = 0; k < c.n; ++k) {
        // The order of operations matters because the results are compared bit for bit: the step
        // -2 * pi / n is rounded first and then multiplied by k. Computing k / n first could round
        // differently.
        double phase = (-2.0 * pi / c.n) * k;
        if (inv) phase = -phase;
        EXPECT_EQ(bits(st->twiddles[k].r), bits(static_cast<float>(std::cos(phase)))) << k;
        EXPECT_EQ(bits(st->twiddles[k].i), bits(static_cast<float>(std::sin(phase)))) << k;
      }
      free(st);
    }
  }
  // The split twiddles of a real state, and where its parts lie.
  for (int inv : {0, 1}) {
    kiss_fftr_state* st = kiss_fftr_alloc(24, inv, nullptr, nullptr);
    ASSERT_NE(st, nullptr);
    char* base = reinterpret_cast<char*>(st);
    // A real state of 24 points works on 12 complex ones, all in a single block. The 24-byte
    // record comes first, then the complex state of 264 + 12 * 8 = 360 bytes, then 12 buffer
    // entries and 12 split twiddles. One free of st therefore releases everything.
    EXPECT_EQ(reinterpret_cast<char*>(st->substate), base + 24);
    EXPECT_EQ(reinterpret_cast<char*>(st->tmpbuf), base + 24 + 8 * (12 + 33));
    EXPECT_EQ(st->super_twiddles, st->tmpbuf + 12);
    EXPECT_EQ(st->substate->nfft, 12);
    EXPECT_EQ(st->substate->inverse, inv);
    const double pi = 3.14159265358979323846264338327;
    for (int k = 0; k < 12; ++k) {
      // The split twiddles start a quarter turn in: k = 0 has the phase -pi / 2, and k = 6 has
      // -pi. As above, the inverse state only changes the sign.
      double phase = -pi * (static_cast<double>(k) / 12 + 0.5);
      if (inv) phase = -phase;
      EXPECT_EQ(bits(st->super_twiddles[k].r), bits(static_cast<float>(std::cos(phase)))) << k;
      EXPECT_EQ(bits(st->super_twiddles[k].i), bits(static_cast<float>(std::sin(phase)))) << k;
    }
    free(st);
  }
}

// Size queries, building in caller memory, and the lengths both allocators refuse.
TEST(KissRecord, MemoryRules) {
  size_t len = 0;
  EXPECT_EQ(kiss_fft_alloc(256, 0, nullptr, &len), nullptr);
  // The header's 264 bytes plus 256 twiddles of 8 bytes.
  EXPECT_EQ(len, 2312u);
  len = 0;
  EXPECT_EQ(kiss_fftr_alloc(512, 0, nullptr, &len), nullptr);
  // 24 for the record, 2312 for the complex state of 256 points, and 2048 each for the buffer and
  // the split twiddles.
  EXPECT_EQ(len, 6432u);

  // Too small a block: null with the need stored; exactly the need: built there.
  std::vector<char> mem(6432 + 16, 0x5A);
  // One byte short of the need. The refused call must overwrite len with 6432, and the next call
  // relies on that stored value to succeed with the same block.
  len = 6431;
  EXPECT_EQ(kiss_fftr_alloc(512, 0, mem.data(), &len), nullptr);
  EXPECT_EQ(len, 6432u);
  EXPECT_EQ(mem[0], 0x5A);
  kiss_fftr_state* st = kiss_fftr_alloc(512, 0, mem.data(), &len);
  EXPECT_EQ(static_cast<void*>(st), mem.data());
  EXPECT_EQ(len, 6432u);
  // The 16 bytes behind the needed size keep their fill, which shows that the state was built
  // within the size it reported.
  for (size_t i = 6432; i < mem.size(); ++i) EXPECT_EQ(mem[i], 0x5A);
  len = 2312;
  // The block is larger than this state needs, but len states exactly the need, and the same
  // memory is simply built over.
  EXPECT_EQ(static_cast<void*>(kiss_fft_alloc(256, 1, mem.data(), &len)), mem.data());

  // Without caller memory: one block, null when it is refused.
  EXPECT_EQ(alloc_hook::check_each_failure([] { return kiss_fft_alloc(100, 0, nullptr, nullptr); },
                                           [](void* p) { free(p); }), 1);
  EXPECT_EQ(alloc_hook::check_each_failure([] { return kiss_fftr_alloc(100, 0, nullptr, nullptr); },
                                           [](void* p) { free(p); }), 1);

  // Refused without a line and with nothing stored: odd and non-positive lengths,
  // and needs past INT32_MAX (0x20000001 points need 0x100000108 bytes, which 32-bit
  // arithmetic would wrap to 264).
  struct Case {
    int n;
    bool real;
  };
  // The last entry sits just past the limit. Its half length is 0x05555555, and the need of 24
  // bytes per half point plus 288 is 2147483928, above INT32_MAX = 2147483647.
  const Case refused[] = {{0, false},          {-1, false}, {0x20000001, false}, {INT32_MAX, false},
                          {7, true},           {0, true},   {-2, true},          {1, true},
                          {0x20000002, true},  {0x0AAAAAAA, true}};
  for (const Case& c : refused) {
    StderrCapture cap;
    // An arbitrary mark: a refused length must leave it alone, unlike a size query or a block that
    // is too small, which both store the need.
    size_t q = 77;
    void* got = c.real ? static_cast<void*>(kiss_fftr_alloc(c.n, 0, nullptr, &q))
                       : static_cast<void*>(kiss_fft_alloc(c.n, 0, nullptr, &q));
    EXPECT_EQ(got, nullptr) << c.n;
    EXPECT_EQ(q, 77u) << c.n;
    // The same length again without a size pointer, which asks for a heap block instead of a size.
    // The capture covers both calls, so neither may print.
    got = c.real ? static_cast<void*>(kiss_fftr_alloc(c.n, 0, nullptr, nullptr))
                 : static_cast<void*>(kiss_fft_alloc(c.n, 0, nullptr, nullptr));
    EXPECT_EQ(got, nullptr) << c.n;
    EXPECT_EQ(cap.take(), "");
  }
}

// Complex transforms of every supported length in both directions, through strides
// 1 and 3, against the DFT; the state is only read.
TEST(KissFft, EveryLengthAgainstDft) {
  for (int n : fft_model::lengths()) {
    if (!kiss_length(n)) continue;
    for (int inv : {0, 1}) {
      kiss_fft_state* st = kiss_fft_alloc(n, inv, nullptr, nullptr);
      ASSERT_NE(st, nullptr);
      // The state's full size, with the 33 standing for the 264-byte header. The copy taken here
      // is compared after both strides have run.
      const size_t bytes = 8 * (static_cast<size_t>(n) + 33);
      std::vector<char> before(bytes);
      std::memcpy(before.data(), st, bytes);
      for (int stride : {1, 3}) {
        // The gaps between strided points hold random values too, so a transform that ignored the
        // stride would read wrong data and miss the error bound.
        std::vector<float> in = fft_model::random_floats(2 * n * stride, n * 7 + inv);
        std::vector<cd> x(n);
        for (int j = 0; j < n; ++j) x[j] = cd(in[2 * j * stride], in[2 * j * stride + 1]);
        std::vector<cd> X = fft_model::dft(x, inv ? +1 : -1);
        std::vector<double> want(2 * n);
        for (int k = 0; k < n; ++k) {
          want[2 * k] = X[k].real();
          want[2 * k + 1] = X[k].imag();
        }
        Guarded<float> out(2 * n);
        if (stride == 1)
          kiss_fft(st, in.data(), out.data());
        else
          kiss_fft_stride(st, in.data(), out.data(), stride);
        EXPECT_LE(fft_model::rel_error(out, want), fft_model::bound(n)) << n << " " << inv;
        EXPECT_TRUE(out.guards_intact());
      }
      EXPECT_EQ(std::memcmp(before.data(), st, bytes), 0) << n;
      free(st);
    }
  }
}

TEST(KissFft, InPlaceRefused) {
  kiss_fft_state* st = kiss_fft_alloc(16, 0, nullptr, nullptr);
  std::vector<float> buf(32, 1.5f);
  StderrCapture cap;
  // Both calls must report kiss_fft_stride, which is why the expected text has the same line
  // twice. The buffer keeps its 1.5 throughout.
  kiss_fft(st, buf.data(), buf.data());
  kiss_fft_stride(st, buf.data(), buf.data(), 2);
  EXPECT_EQ(cap.take(),
            "LOG (kiss_fft_stride(): ,513), In-place FFT not supported\n"
            "LOG (kiss_fft_stride(): ,513), In-place FFT not supported\n");
  for (float v : buf) EXPECT_EQ(v, 1.5f);
  free(st);
}

// A prime factor of 19 or more: one line per block of that stage, nothing written
// past the output.
TEST(KissFft, RadixAbove17) {
  const std::string line = "LOG (kf_bfly_generic(): ,294), KissFFT: max radix supported is 17\n";
  struct Case {
    int n, lines;
  };
  // The number of blocks is the product of the radices split off before the large prime: 19 has
  // one block, 38 = 2 * 19 has two and 92 = 4 * 23 has four. The output values are not compared,
  // only the guards around them.
  for (Case c : {Case{19, 1}, Case{38, 2}, Case{23 * 4, 4}}) {
    kiss_fft_state* st = kiss_fft_alloc(c.n, 0, nullptr, nullptr);
    std::vector<float> in = fft_model::random_floats(2 * c.n, 5);
    Guarded<float> out(2 * c.n);
    StderrCapture cap;
    kiss_fft(st, in.data(), out.data());
    std::string want;
    for (int i = 0; i < c.lines; ++i) want += line;
    EXPECT_EQ(cap.take(), want) << c.n;
    EXPECT_TRUE(out.guards_intact());
    free(st);
  }
}

// The four real transforms against the DFT, separate and shared arrays.
TEST(KissFftr, EveryEvenLengthAgainstDft) {
  for (int n : fft_model::lengths()) {
    // The real transform runs a complex one of half the length, so it is n / 2 that must have
    // supported factors.
    if (n % 2 || !kiss_length(n / 2)) continue;
    kiss_fftr_state* fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr_state* inv = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    ASSERT_NE(fwd, nullptr);
    ASSERT_NE(inv, nullptr);
    const double bound = fft_model::bound(n);
    std::vector<float> x = fft_model::random_floats(n, 300 + n);
    std::vector<cd> X = fft_model::real_dft(x);
    // n / 2 + 1 complex bins make n + 2 floats, two more than there are samples.
    std::vector<double> bins(n + 2);
    for (int k = 0; k <= n / 2; ++k) {
      bins[2 * k] = X[k].real();
      bins[2 * k + 1] = X[k].imag();
    }
    std::vector<double> half = fft_model::half_complex(X);

    Guarded<float> f(n + 2);
    kiss_fftr(fwd, x.data(), f.data());
    EXPECT_LE(fft_model::rel_error(f, bins), bound) << n;
    // The first and last bins of a real signal have no imaginary part. Comparing bits demands +0
    // exactly, since -0 would have the sign bit set.
    EXPECT_EQ(bits(f[1]), 0u);
    EXPECT_EQ(bits(f[n + 1]), 0u);
    EXPECT_TRUE(f.guards_intact());
    // The shared array must hold the larger side, the n + 2 floats of the spectrum, although only
    // n samples go in.
    std::vector<float> shared(n + 2);
    std::copy(x.begin(), x.end(), shared.begin());
    kiss_fftr(fwd, shared.data(), shared.data());
    EXPECT_TRUE(same_bits(shared.data(), f.data(), n + 2)) << n;

    Guarded<float> t(n);
    kiss_fftri(inv, f.data(), t.data());
    std::vector<double> nx(x.begin(), x.end());
    // The inverse does not divide by n, so a round trip returns the samples multiplied by n.
    for (double& v : nx) v *= n;
    EXPECT_LE(fft_model::rel_error(t, nx), bound) << n;
    EXPECT_TRUE(t.guards_intact());
    // shared still holds the spectrum written in place above, equal to f bit for bit, so this
    // result can be compared exactly with t.
    kiss_fftri(inv, shared.data(), shared.data());
    EXPECT_TRUE(same_bits(shared.data(), t.data(), n)) << n;

    Guarded<float> h(n);
    kiss_fftr2(fwd, x.data(), h.data());
    EXPECT_LE(fft_model::rel_error(h, half), bound) << n;
    EXPECT_TRUE(h.guards_intact());
    Guarded<float> t2(n);
    kiss_fftri2(inv, h.data(), t2.data());
    EXPECT_LE(fft_model::rel_error(t2, nx), bound) << n;
    EXPECT_TRUE(t2.guards_intact());
    // This also shrinks shared from n + 2 to n floats, which is enough here because the second
    // pair of transforms packs its spectrum into n values.
    shared.assign(x.begin(), x.end());
    kiss_fftr2(fwd, shared.data(), shared.data());
    EXPECT_TRUE(same_bits(shared.data(), h.data(), n)) << n;
    kiss_fftri2(inv, shared.data(), shared.data());
    EXPECT_TRUE(same_bits(shared.data(), t2.data(), n)) << n;
    free(fwd);
    free(inv);
  }
}

// A real transform on a state of the other direction: the line, then the transform
// in the state's own direction.
TEST(KissFftr, WrongDirectionReportedAndRun) {
  const int n = 16;
  kiss_fftr_state* fwd = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  kiss_fftr_state* inv = kiss_fftr_alloc(n, 1, nullptr, nullptr);
  // Two floats more than the samples, because the kiss_fftri calls below take x as n / 2 + 1 bins,
  // 18 floats for n = 16. The output arrays need the same room when kiss_fftr writes its bins.
  std::vector<float> x = fft_model::random_floats(n + 2, 9);
  std::vector<float> a(n + 2), b(n + 2);
  const std::string tail = "kiss fft usage error: improper alloc\n\n";
  struct Case {
    void (*wrong)(kiss_fftr_state*, const float*, float*);
    void (*right)(kiss_fftr_state*, const float*, float*);
    const char* line;
  };
  const Case cases[] = {
      {kiss_fftr, kiss_fftri, "LOG (kiss_fftr(): ,87), "},
      {kiss_fftr2, kiss_fftri2, "LOG (kiss_fftr2(): ,180), "},
      {kiss_fftri, kiss_fftr, "LOG (kiss_fftri(): ,141), "},
      {kiss_fftri2, kiss_fftr2, "LOG (kiss_fftri2(): ,267), "},
  };
  for (const Case& c : cases) {
    // The forward transforms misused on the inverse state, and the other way round.
    const bool forward = c.wrong == kiss_fftr || c.wrong == kiss_fftr2;
    kiss_fftr_state* st = forward ? inv : fwd;
    StderrCapture cap;
    c.wrong(st, x.data(), a.data());
    EXPECT_EQ(cap.take(), std::string(c.line) + tail);
    // The loop checks the printed line and that the transform produced a finite first value. The
    // values themselves are compared for kiss_fftr alone, below.
    EXPECT_TRUE(std::isfinite(a[0]));
  }
  // A forward transform on an inverse state runs the inverse's tables, which is the
  // conjugate of the forward transform of the samples with the odd ones negated,
  // bins 0 and N/2 exchanged.
  std::vector<float> y(x.begin(), x.begin() + n);
  for (int j = 1; j < n; j += 2) y[j] = -y[j];
  StderrCapture cap;
  kiss_fftr(inv, x.data(), a.data());
  // This call prints its usage line again; the text is dropped because the loop has already
  // compared it.
  cap.take();
  kiss_fftr(fwd, y.data(), b.data());
  // Negating the odd samples moves the spectrum by n / 2 bins. The last bin of y, whose real part
  // is b[16], is therefore the plain sum of x, and a[0] must equal it.
  EXPECT_NEAR(a[0], b[n], 1e-5);
  EXPECT_NEAR(a[n], b[0], 1e-5);
  for (int k = 1; k < n / 2; ++k) {
    EXPECT_NEAR(a[2 * k], b[2 * k], 1e-5) << k;
    EXPECT_NEAR(a[2 * k + 1], -b[2 * k + 1], 1e-5) << k;
  }
  free(fwd);
  free(inv);
}

}  // namespace
