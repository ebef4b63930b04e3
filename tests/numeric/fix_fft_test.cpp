// The fixed-point KISS FFT against its scalar model, bit for bit, with the records,
// the allocators' memory rules, the messages and the accuracy of the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dyx_fft.h"
#include "numeric/fix_fft_model.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"
#include "testing/guarded.h"
#include "testing/stderr_capture.h"

namespace {

namespace M = fixmodel;
using cpx = fix_kiss_fft_cpx;

using Out = dyxtest::Guarded<int32_t>;
using dyxtest::same_bits;
// Views interleaved 32-bit words as complex records without copying: word 2k is the real part of
// record k and word 2k + 1 the imaginary part. This holds only while the record is 8 bytes with i
// at offset 4, which RecordLayouts checks.
cpx* as_cpx(int32_t* p) { return reinterpret_cast<cpx*>(p); }
// Copies the first n words out of the guarded buffer, so a result can be compared with a vector
// from the model. It also cuts off trailing words when the buffer is longer than the result.
std::vector<int32_t> first(const Out& o, int n) { return {o.data(), o.data() + n}; }

// Deleter for states built with a null memory argument, which come from the C heap. A real state
// keeps its half-length state, scratch and twiddles in the same block, so one free releases
// everything. States built in a caller's buffer must not be given to it.
struct Free {
  void operator()(void* p) const { free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Random parts within +-limit (limit 0: any 32-bit value).
std::vector<int32_t> random_words(size_t n, int32_t limit, uint32_t seed) {
  // A fixed seed gives the same words on every run, so a failing length can be replayed.
  std::mt19937 rng(seed);
  std::vector<int32_t> v(n);
  for (auto& x : v) {
    // With limit 32767 the modulus is 65535, so the remainder 0 ... 65534 shifts to -32767 ...
    // 32767, and -32768 does not occur.
    if (limit)
      x = static_cast<int32_t>(rng() % (2u * limit + 1)) - limit;
    else
      x = static_cast<int32_t>(rng());
  }
  return v;
}

// Reads the (radix, remaining length) pairs up to and including the one whose remaining length is
// 1; length 12 gives 4, 3, 3, 1. Entries after that pair are not part of the plan and, in a
// caller's block, hold whatever was there, so the list has to stop here.
std::vector<int> factor_list(const fix_kiss_fft_state* st) {
  std::vector<int> f;
  for (int k = 0; k < 64; k += 2) {
    f.push_back(st->factors[k]);
    f.push_back(st->factors[k + 1]);
    if (st->factors[k + 1] == 1) break;
  }
  return f;
}

// Complex transform of length n, direction inv, input stride, compared with the model.
void expect_complex_matches(int n, bool inv, int stride, int32_t limit, uint32_t seed) {
  // Adds the parameters to every failure message below; the bin number alone would not tell which
  // of the many calls failed.
  SCOPED_TRACE(testing::Message() << "n " << n << (inv ? " inverse" : " forward") << " stride "
                                  << stride << " limit " << limit);
  Owned<fix_kiss_fft_state> st(fix_kiss_fft_alloc(n, inv, nullptr, nullptr));
  ASSERT_NE(st, nullptr);
  // Room for n * stride records. The transform takes every stride-th one, so the last it needs is
  // record (n - 1) * stride; the output is contiguous and takes n records.
  std::vector<int32_t> in = random_words(2 * static_cast<size_t>(n) * stride, limit, seed);
  Out out(2 * n);
  fix_kiss_fft_stride(st.get(), reinterpret_cast<const cpx*>(in.data()), as_cpx(out.data()), stride);
  M::Fft model(n, inv);
  std::vector<M::C> want(n);
  model.run(reinterpret_cast<const M::C*>(in.data()), want.data(), stride);
  // A failed ASSERT leaves this helper only, so the caller's loops go on to the next length.
  for (int k = 0; k < n; ++k) {
    ASSERT_EQ(out[2 * k], want[k].r) << "bin " << k;
    ASSERT_EQ(out[2 * k + 1], want[k].i) << "bin " << k;
  }
  // Catches writes just outside the 2 * n output words, which the comparison of the bins cannot
  // see.
  EXPECT_TRUE(out.guards_intact());
}

// ---- records ----

TEST(FixFft, RecordLayouts) {
  // These numbers fix the binary layout. 64 factor words of 4 bytes start at 8, so the twiddles
  // start at 8 + 256 = 264; the real state is three 8-byte pointers, 24 bytes in all.
  EXPECT_EQ(sizeof(fix_kiss_fft_cpx), 8u);
  EXPECT_EQ(offsetof(fix_kiss_fft_cpx, i), 4u);
  EXPECT_EQ(offsetof(fix_kiss_fft_state, nfft), 0u);
  EXPECT_EQ(offsetof(fix_kiss_fft_state, inverse), 4u);
  EXPECT_EQ(offsetof(fix_kiss_fft_state, factors), 8u);
  EXPECT_EQ(offsetof(fix_kiss_fft_state, twiddles), 264u);
  EXPECT_EQ(sizeof(fix_kiss_fftr_state), 24u);
  EXPECT_EQ(offsetof(fix_kiss_fftr_state, scratch), 8u);
  EXPECT_EQ(offsetof(fix_kiss_fftr_state, split_twiddles), 16u);
}

TEST(FixFft, FactorLists) {
  struct Case {
    int n;
    std::vector<int> f;
  };
  // Each pair is a radix and the length left after dividing by it. Radix 4 is taken as long as it
  // divides, then 2, 3, 5 and upwards: 1000 gives 4 leaving 250, which 4 does not divide, so 2
  // leaving 125, then 5 three times. Length 1 still has one stage, of radix 1.
  const Case cases[] = {
      {512, {4, 128, 4, 32, 4, 8, 4, 2, 2, 1}},
      {256, {4, 64, 4, 16, 4, 4, 4, 1}},
      {1000, {4, 250, 2, 125, 5, 25, 5, 5, 5, 1}},
      {6, {2, 3, 3, 1}},
      {12, {4, 3, 3, 1}},
      {9, {3, 3, 3, 1}},
      {49, {7, 7, 7, 1}},
      {38, {2, 19, 19, 1}},
      {1, {1, 1}},
      {2, {2, 1}},
      {16384, {4, 4096, 4, 1024, 4, 256, 4, 64, 4, 16, 4, 4, 4, 1}},
      {15015, {3, 5005, 5, 1001, 7, 143, 11, 13, 13, 1}},
  };
  for (const auto& c : cases) {
    Owned<fix_kiss_fft_state> st(fix_kiss_fft_alloc(c.n, 0, nullptr, nullptr));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(factor_list(st.get()), c.f) << c.n;
    // The literal lists pin the library and the model separately, so the two cannot drift together
    // unnoticed.
    EXPECT_EQ(factor_list(st.get()), M::factors(c.n)) << c.n;
  }
}

TEST(FixFft, TwiddlesMatchModel) {
  // The lengths include 1, whose table is a single entry, odd ones that have no exact quarter
  // turn, and the longest accepted one.
  for (int n : {1, 3, 4, 7, 60, 480, 1000, 16384})
    for (int inv : {0, 1}) {
      Owned<fix_kiss_fft_state> st(fix_kiss_fft_alloc(n, inv, nullptr, nullptr));
      ASSERT_NE(st, nullptr);
      EXPECT_EQ(st->nfft, n);
      EXPECT_EQ(st->inverse, inv);
      std::vector<M::C> want = M::twiddles(n, inv);
      for (int k = 0; k < n; ++k) {
        ASSERT_EQ(st->twiddles[k].r, want[k].r) << n << " " << k;
        ASSERT_EQ(st->twiddles[k].i, want[k].i) << n << " " << k;
      }
    }
  // Fixed points of the table: phase 0 and the quarter turns.
  Owned<fix_kiss_fft_state> st(fix_kiss_fft_alloc(4, 0, nullptr, nullptr));
  // The forward table runs clockwise: index 1 of 4 is -i, hence the imaginary part -32767. Full
  // scale is 32767 and not 32768.
  const int32_t want4[4][2] = {{32767, 0}, {0, -32767}, {-32767, 0}, {0, 32767}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(st->twiddles[k].r, want4[k][0]);
    EXPECT_EQ(st->twiddles[k].i, want4[k][1]);
  }
  // The quarter-turn polynomial never passes 32767: its largest value next to 0.
  EXPECT_EQ(M::COSN(1), 32767);
  // At the longest length one index step is phase 8, so a whole turn is 16384 * 8 = 131072 units.
  // Index 4096 is the quarter turn, and the inverse direction gives it +32767 where the forward
  // table of length 4 has -32767.
  Owned<fix_kiss_fft_state> inv(fix_kiss_fft_alloc(16384, 1, nullptr, nullptr));
  EXPECT_EQ(inv->twiddles[1].r, M::COSN(8));
  EXPECT_EQ(inv->twiddles[4096].r, 0);
  EXPECT_EQ(inv->twiddles[4096].i, 32767);
}

// ---- allocation ----

TEST(FixFft, SizeQueriesAndCallerMemory) {
  // A null block together with a length pointer is a size query: the result is null and the need
  // is stored. For 512 points that is 264 + 512 * 8 = 4360 bytes.
  size_t len = 0;
  EXPECT_EQ(fix_kiss_fft_alloc(512, 0, nullptr, &len), nullptr);
  EXPECT_EQ(len, 4360u);
  len = 0;
  EXPECT_EQ(fix_kiss_fftr_alloc(512, 0, nullptr, &len), nullptr);
  // The real state of 512 needs its 24-byte record, a complex state of 256 points (264 + 2048 =
  // 2312), 256 scratch records (2048) and 256 split twiddles (2048): 6432 in all.
  EXPECT_EQ(len, 6432u);

  // Too small a block: the need is stored, the memory is not touched.
  std::vector<unsigned char> mem(6432 + 64, 0xAB);
  // One byte under the need, the tightest size that must still be refused. The variable is input
  // and output at once: it goes in as the size of the block and comes back as the need.
  len = 4359;
  EXPECT_EQ(fix_kiss_fft_alloc(512, 0, mem.data(), &len), nullptr);
  EXPECT_EQ(len, 4360u);
  len = 6431;
  EXPECT_EQ(fix_kiss_fftr_alloc(512, 0, mem.data(), &len), nullptr);
  EXPECT_EQ(len, 6432u);
  for (unsigned char b : mem) ASSERT_EQ(b, 0xAB);
  // Large enough but no memory.
  len = 1 << 20;
  // The length pointer decides the mode: with it given, a null block is not replaced by one from
  // the heap, however large the stated size. Leaving the pointer null as well is what asks for a
  // heap block.
  EXPECT_EQ(fix_kiss_fftr_alloc(512, 0, nullptr, &len), nullptr);
  EXPECT_EQ(len, 6432u);

  // Built in the caller's block, which is not cleared: unused factor entries keep
  // what was there, nothing past the need is written.
  len = mem.size();
  auto* st = fix_kiss_fft_alloc(512, 0, mem.data(), &len);
  ASSERT_EQ(st, static_cast<void*>(mem.data()));
  EXPECT_EQ(len, 4360u);
  // Length 512 has five factor pairs in entries 0 to 9, so entry 10 is the first one that building
  // the state leaves alone.
  EXPECT_EQ(st->factors[10], static_cast<int32_t>(0xABABABAB));
  for (size_t k = 4360; k < mem.size(); ++k) ASSERT_EQ(mem[k], 0xAB);
  Owned<fix_kiss_fft_state> fresh(fix_kiss_fft_alloc(512, 0, nullptr, nullptr));
  // The twiddles must not depend on where the state lives or on what the memory held before.
  EXPECT_EQ(memcmp(st->twiddles, fresh->twiddles, 512 * sizeof(cpx)), 0);
  EXPECT_EQ(fresh->factors[10], 0);  // zero-filled

  // Restores the pattern over the bytes the complex state has written. That state lived in this
  // block, so st is not used from here on.
  std::fill(mem.begin(), mem.end(), 0xAB);
  len = mem.size();
  auto* rs = fix_kiss_fftr_alloc(512, 1, mem.data(), &len);
  ASSERT_EQ(rs, static_cast<void*>(mem.data()));
  EXPECT_EQ(len, 6432u);
  char* base = reinterpret_cast<char*>(mem.data());
  // The parts follow one another in the caller's block. The half state takes 8 * (256 + 33) bytes,
  // 33 being its 264 bytes ahead of the twiddles counted in 8-byte units; then come 256 scratch
  // records and the split twiddles.
  EXPECT_EQ(reinterpret_cast<char*>(rs->half_state), base + 24);
  EXPECT_EQ(reinterpret_cast<char*>(rs->scratch), base + 24 + 8 * (256 + 33));
  EXPECT_EQ(reinterpret_cast<char*>(rs->split_twiddles), base + 24 + 8 * (256 + 33) + 8 * 256);
  EXPECT_EQ(rs->half_state->nfft, 256);
  EXPECT_EQ(rs->half_state->inverse, 1);
  EXPECT_EQ(factor_list(rs->half_state), (std::vector<int>{4, 64, 4, 16, 4, 4, 4, 1}));
  for (size_t k = 6432; k < mem.size(); ++k) ASSERT_EQ(mem[k], 0xAB);
}

TEST(FixFft, RefusedLengths) {
  // Lengths outside 1 ... 16384 (complex) and 2 ... 32768 even (real): null, with the
  // length variable untouched; sizes that would wrap never give a short block.
  for (int n : {0, -1, -4, -33, -34, 16385, 16386, 65536, 0x20000001, 0x7FFFFFFF,
                static_cast<int>(0x80000000u), static_cast<int>(0xFFFFFFDFu)}) {
    // Several of these lengths make a 32-bit size look small. 0x20000001 * 8 wraps to 8, which
    // would ask for 272 bytes; -33 gives 264 - 264 = 0 and -34 a negative size. A check made on
    // the wrapped size would let them through.
    std::vector<unsigned char> mem(64);
    size_t len = 77;
    // Opened after the vector is built, so its storage cannot enter the count.
    alloc_hook::Scope scope;
    EXPECT_EQ(fix_kiss_fft_alloc(n, 0, nullptr, nullptr), nullptr) << n;
    EXPECT_EQ(fix_kiss_fft_alloc(n, 0, mem.data(), &len), nullptr) << n;
    EXPECT_EQ(len, 77u) << n;
    EXPECT_EQ(alloc_hook::calls, 0) << n;
  }
  // The same traps at twice the value, since the inner transform has half the length: 0x40000002 /
  // 2 is 0x20000001 and 0xFFFFFFBE is -66, whose half is -33. The odd lengths 7 and 1 are refused
  // as well.
  for (int n : {7, 1, -1, 0, -2, 32770, 65536, 0x40000002, 0x7FFFFFFE,
                static_cast<int>(0x80000000u), static_cast<int>(0xFFFFFFBEu)}) {
    StderrCapture cap;
    size_t len = 77;
    {
      // The counting scope ends before the captured text is taken, so allocations made for that
      // string do not count.
      alloc_hook::Scope scope;
      EXPECT_EQ(fix_kiss_fftr_alloc(n, 0, nullptr, nullptr), nullptr) << n;
      EXPECT_EQ(fix_kiss_fftr_alloc(n, 0, nullptr, &len), nullptr) << n;
      EXPECT_EQ(alloc_hook::calls, 0) << n;
    }
    EXPECT_EQ(len, 77u) << n;
    // A refused length, odd ones included, prints nothing; the null result is the only sign.
    EXPECT_EQ(cap.take(), "");
  }
  // The longest lengths are accepted.
  Owned<fix_kiss_fft_state> a(fix_kiss_fft_alloc(16384, 0, nullptr, nullptr));
  Owned<fix_kiss_fftr_state> b(fix_kiss_fftr_alloc(32768, 0, nullptr, nullptr));
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
}

TEST(FixFft, AllocationFailure) {
  auto release = [](void* p) { free(p); };
  // Runs each constructor with its allocation made to fail. The expected count is 1 for the real
  // state too, since its inner state, scratch and tables share one block.
  EXPECT_EQ(alloc_hook::check_each_failure([] { return fix_kiss_fft_alloc(480, 1, nullptr, nullptr); },
                                           release),
            1);
  EXPECT_EQ(alloc_hook::check_each_failure([] { return fix_kiss_fftr_alloc(512, 0, nullptr, nullptr); },
                                           release),
            1);
}

// ---- complex transform ----

TEST(FixFft, LengthOneAndConstantLengthFour) {
  // A forward stage of radix 1 still scales by 32767 / 32768 and rounds: 32767 becomes 32766,
  // while 1000 becomes 999.97 and rounds back to 1000. The inverse does not scale, so even
  // 0x7FFFFFFF passes unchanged.
  Owned<fix_kiss_fft_state> f1(fix_kiss_fft_alloc(1, 0, nullptr, nullptr));
  Owned<fix_kiss_fft_state> i1(fix_kiss_fft_alloc(1, 1, nullptr, nullptr));
  cpx in = {32767, 1000}, out{};
  fix_kiss_fft(f1.get(), &in, &out);
  EXPECT_EQ(out.r, 32766);
  EXPECT_EQ(out.i, 1000);
  in = {-123456, 0x7FFFFFFF};
  fix_kiss_fft(i1.get(), &in, &out);
  EXPECT_EQ(out.r, -123456);
  EXPECT_EQ(out.i, 0x7FFFFFFF);

  Owned<fix_kiss_fft_state> f4(fix_kiss_fft_alloc(4, 0, nullptr, nullptr));
  // The forward transform divides by its length: each of the four points adds 4000 / 4 = 1000 to
  // bin 0, which gives 4000 and not 16000. The other bins cancel exactly.
  cpx c[4] = {{4000, 0}, {4000, 0}, {4000, 0}, {4000, 0}}, o[4];
  fix_kiss_fft(f4.get(), c, o);
  EXPECT_EQ(o[0].r, 4000);
  EXPECT_EQ(o[0].i, 0);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(o[k].r, 0);
    EXPECT_EQ(o[k].i, 0);
  }
}

// Every length up to 64 (every radix up to 17, and 19 and above), longer lengths of
// every stage kind, both directions, contiguous and strided input, within +-32767
// and at full 32-bit scale.
TEST(FixFft, MatchesModel) {
  StderrCapture cap;  // the radix lines of lengths with a factor of 19 or more
  std::vector<int> lengths;
  for (int n = 1; n <= 64; ++n) lengths.push_back(n);
  for (int n : {60, 120, 128, 240, 256, 360, 480, 512, 1000, 1024, 2048, 2 * 3 * 5 * 7 * 11,
                13 * 17 * 4, 16384})
    lengths.push_back(n);
  // A new seed for each call, so no two cases share their input words.
  uint32_t seed = 1;
  for (int n : lengths)
    for (bool inv : {false, true})
      for (int32_t limit : {32767, 0}) {
        expect_complex_matches(n, inv, 1, limit, seed++);
        // The stride of 3 needs an input three times as long; 2048, 2310 and 16384 run contiguous
        // only.
        if (n <= 1024) expect_complex_matches(n, inv, 3, limit, seed++);
      }
  // The text is dropped here; its exact wording and number of lines are checked in Messages.
  cap.take();
}

TEST(FixFft, Messages) {
  // In place: reported, output untouched.
  Owned<fix_kiss_fft_state> st(fix_kiss_fft_alloc(8, 0, nullptr, nullptr));
  std::vector<int32_t> buf = random_words(16, 1000, 5), copy = buf;
  // Both entry points give the same text, naming the stride function, also when the call went
  // through fix_kiss_fft.
  for (int via_stride : {0, 1}) {
    StderrCapture cap;
    auto* p = reinterpret_cast<cpx*>(buf.data());
    // A stride of 2 over 8 points would reach record 14 of a buffer that holds 8, so this case
    // counts on the call returning before it reads.
    if (via_stride)
      fix_kiss_fft_stride(st.get(), p, p, 2);
    else
      fix_kiss_fft(st.get(), p, p);
    EXPECT_EQ(cap.take(), "LOG (fix_kiss_fft_stride(): ,498), In-place FFT not supported\n");
    EXPECT_EQ(buf, copy);
  }
  // A radix above 17: one line per block of its stage.
  const std::string radix = "LOG (kf_bfly_generic(): ,292), KissFFT: max radix supported is 17\n";
  struct Case {
    int n, lines;
  };
  // The line count follows from the plan. 38 is radix 2 and then 19, so the 19-point stage runs on
  // 2 blocks; 92 is 4 and then 23, so 4 blocks; 361 has one outer block of radix 19 and 19 inner
  // ones, 20 in all.
  for (const Case& c : {Case{19, 1}, Case{38, 2}, Case{23 * 4, 4}, Case{19 * 19, 20}}) {
    for (int inv : {0, 1}) {
      Owned<fix_kiss_fft_state> s(fix_kiss_fft_alloc(c.n, inv, nullptr, nullptr));
      std::vector<int32_t> in = random_words(2 * c.n, 30000, 7);
      Out out(2 * c.n);
      StderrCapture cap;
      fix_kiss_fft(s.get(), reinterpret_cast<const cpx*>(in.data()), as_cpx(out.data()));
      std::string want;
      for (int k = 0; k < c.lines; ++k) want += radix;
      EXPECT_EQ(cap.take(), want) << c.n;
      // The message does not stop the transform, so the output is still written and must stay
      // inside its bounds.
      EXPECT_TRUE(out.guards_intact());
    }
  }
}

// Forward then inverse gives the input back up to the rounding of the stages, and the
// forward transform is the DFT divided by N up to that rounding.
TEST(FixFft, RoundTripAndDft) {
  // round_trip bounds the largest error of a single real or imaginary part after both transforms;
  // dft bounds the forward error against the double sum. Both are in units of the last place.
  struct Case {
    int n;
    int32_t round_trip;
    double dft;
  };
  // The round-trip bounds grow with the length while the DFT bounds hardly do. The forward
  // transform rounds each bin to a whole unit after dividing by N, and the inverse adds up N such
  // errors without dividing.
  const Case cases[] = {{2, 2, 1},     {3, 3, 2.5},    {4, 4, 2},     {5, 5, 3},      {8, 4, 2},
                        {12, 8, 2.5},  {16, 8, 2},     {60, 25, 3},   {64, 16, 2.5},  {49, 30, 4},
                        {256, 60, 3},  {480, 110, 3},  {1000, 180, 3.5}, {1024, 240, 3}};
  for (const Case& c : cases) {
    Owned<fix_kiss_fft_state> f(fix_kiss_fft_alloc(c.n, 0, nullptr, nullptr));
    Owned<fix_kiss_fft_state> b(fix_kiss_fft_alloc(c.n, 1, nullptr, nullptr));
    std::vector<int32_t> x = random_words(2 * c.n, 32767, 11 + c.n);
    std::vector<int32_t> X(2 * c.n), y(2 * c.n);
    fix_kiss_fft(f.get(), reinterpret_cast<const cpx*>(x.data()), reinterpret_cast<cpx*>(X.data()));
    fix_kiss_fft(b.get(), reinterpret_cast<const cpx*>(X.data()), reinterpret_cast<cpx*>(y.data()));
    int32_t worst = 0;
    for (int k = 0; k < 2 * c.n; ++k) worst = std::max(worst, std::abs(y[k] - x[k]));
    EXPECT_LE(worst, c.round_trip) << c.n;
    double dworst = 0;
    for (int k = 0; k < c.n; ++k) {
      double re = 0, im = 0;
      for (int j = 0; j < c.n; ++j) {
        // Reducing j * k modulo n first keeps the angle within one turn, where cos and sin lose no
        // accuracy: for n = 8, j = 3, k = 5 the index 15 becomes 7. The minus sign is that of the
        // forward direction.
        double a = -2 * M_PI * (double)((long)j * k % c.n) / c.n;
        re += x[2 * j] * cos(a) - x[2 * j + 1] * sin(a);
        im += x[2 * j] * sin(a) + x[2 * j + 1] * cos(a);
      }
      // The reference sum is unscaled, so it is divided by n before it is set against the
      // library's result.
      dworst = std::max({dworst, std::fabs(re / c.n - X[2 * k]), std::fabs(im / c.n - X[2 * k + 1])});
    }
    EXPECT_LE(dworst, c.dft) << c.n;
  }
}

// ---- real transforms ----

TEST(FixFftr, SplitTwiddles) {
  Owned<fix_kiss_fftr_state> st(fix_kiss_fftr_alloc(8, 0, nullptr, nullptr));
  // Entry k lies a quarter turn plus k eighths of a turn clockwise from 1, so the first is -i and
  // the third -1. The diagonal value is 23171 where 32767 / sqrt(2) is 23169.8: the table comes
  // from an approximation, and the test pins its exact output.
  const int32_t want[4][2] = {{0, -32767}, {-23171, -23171}, {-32767, 0}, {-23171, 23171}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(st->split_twiddles[k].r, want[k][0]);
    EXPECT_EQ(st->split_twiddles[k].i, want[k][1]);
  }
  // 2, 6 and 10 have odd half lengths, for which the quarter turn is not a whole number of steps.
  for (int n : {2, 6, 10, 512, 1000, 32768})
    for (int inv : {0, 1}) {
      Owned<fix_kiss_fftr_state> s(fix_kiss_fftr_alloc(n, inv, nullptr, nullptr));
      M::Fftr m(n, inv);
      for (int k = 0; k < n / 2; ++k) {
        ASSERT_EQ(s->split_twiddles[k].r, m.super[k].r) << n << " " << k;
        ASSERT_EQ(s->split_twiddles[k].i, m.super[k].i) << n << " " << k;
      }
    }
}

// All four transforms against the model, bit for bit, with separate arrays and with
// input equal to output.
void expect_real_matches(int n, int32_t limit, uint32_t seed) {
  SCOPED_TRACE(testing::Message() << "n " << n << " limit " << limit);
  Owned<fix_kiss_fftr_state> f(fix_kiss_fftr_alloc(n, 0, nullptr, nullptr));
  Owned<fix_kiss_fftr_state> b(fix_kiss_fftr_alloc(n, 1, nullptr, nullptr));
  ASSERT_NE(f, nullptr);
  ASSERT_NE(b, nullptr);
  M::Fftr mf(n, false), mb(n, true);
  const int nc = n / 2;
  // n + 2 words serve both uses: the forward transforms take the first n as samples, and the
  // inverse takes them all as n / 2 + 1 complex bins.
  std::vector<int32_t> x = random_words(n + 2, limit, seed);
  {  // fix_kiss_fftr
    std::vector<M::C> want = mf.fftr(x.data());
    Out out(n + 2);
    fix_kiss_fftr(f.get(), x.data(), as_cpx(out.data()));
    for (int k = 0; k <= nc; ++k) {
      ASSERT_EQ(out[2 * k], want[k].r) << k;
      ASSERT_EQ(out[2 * k + 1], want[k].i) << k;
    }
    EXPECT_TRUE(out.guards_intact());
    // The buffer has to hold the larger output: n samples go in and n + 2 words come out. Unlike
    // the complex transform, which refuses equal pointers, the real ones must give the same words
    // in place.
    Out same(n + 2);
    std::copy(x.begin(), x.begin() + n, same.data());
    fix_kiss_fftr(f.get(), same.data(), as_cpx(same.data()));
    EXPECT_EQ(same, out);
  }
  {  // fix_kiss_fftr2
    std::vector<int32_t> want = mf.fftr2(x.data());
    // The packed form takes n words and not n + 2, because the imaginary parts of the first and
    // last bin are left out.
    Out out(n);
    fix_kiss_fftr2(f.get(), x.data(), out.data());
    ASSERT_EQ(first(out, n), want);
    EXPECT_TRUE(out.guards_intact());
    Out same(n);
    std::copy(x.begin(), x.begin() + n, same.data());
    fix_kiss_fftr2(f.get(), same.data(), same.data());
    EXPECT_EQ(same, out);
  }
  {  // fix_kiss_fftri; the imaginary parts of bins 0 and nc are not read
    std::vector<M::C> X(nc + 1);
    std::memcpy(X.data(), x.data(), sizeof(M::C) * (nc + 1));
    std::vector<int32_t> want = mb.fftri(X);
    std::vector<M::C> X2 = X;
    // want was computed from X before these two parts are changed in the copy, so any use of them
    // would show up as a difference.
    X2[0].i = 0x12345678;
    X2[nc].i = -99;
    Out out(n);
    fix_kiss_fftri(b.get(), reinterpret_cast<const cpx*>(X2.data()), out.data());
    ASSERT_EQ(first(out, n), want);
    EXPECT_TRUE(out.guards_intact());
    // Sized for the spectrum that goes in. Only the first n words become samples, so just those
    // are compared.
    Out same(n + 2);
    std::memcpy(same.data(), X.data(), sizeof(M::C) * (nc + 1));
    fix_kiss_fftri(b.get(), as_cpx(same.data()), same.data());
    EXPECT_EQ(first(same, n), want);
  }
  {  // fix_kiss_fftri2
    std::vector<int32_t> want = mb.fftri2(x.data());
    Out out(n);
    fix_kiss_fftri2(b.get(), x.data(), out.data());
    ASSERT_EQ(first(out, n), want);
    EXPECT_TRUE(out.guards_intact());
    Out same(n);
    std::copy(x.begin(), x.begin() + n, same.data());
    fix_kiss_fftri2(b.get(), same.data(), same.data());
    EXPECT_EQ(same, out);
  }
}

TEST(FixFftr, MatchesModel) {
  StderrCapture cap;  // half lengths with a factor of 19 or more
  std::vector<int> lengths;
  // Half lengths 1 to 64, so the inner complex transform meets the same short lengths as in the
  // complex test.
  for (int n = 2; n <= 128; n += 2) lengths.push_back(n);
  for (int n : {240, 256, 360, 480, 512, 960, 1000, 1024, 2048, 32768}) lengths.push_back(n);
  uint32_t seed = 100;
  for (int n : lengths)
    for (int32_t limit : {32767, 0}) expect_real_matches(n, limit, seed++);
  cap.take();
}

TEST(FixFftr, LengthTwo) {
  Owned<fix_kiss_fftr_state> st(fix_kiss_fftr_alloc(2, 0, nullptr, nullptr));
  int32_t x[2] = {30000, -10000}, y[2];
  fix_kiss_fftr2(st.get(), x, y);
  // The radix-1 inner transform gives R15(x * 32767); d is that halved.
  const int32_t dr = M::Fftr::HALF(M::R15(30000 * 32767)), di = M::Fftr::HALF(M::R15(-10000 * 32767));
  EXPECT_EQ(y[0], dr + di);
  EXPECT_EQ(y[1], dr - di);
  EXPECT_EQ(y[0], 9999);
  EXPECT_EQ(y[1], 19999);
}

TEST(FixFftr, WrongDirectionIsReportedAndRuns) {
  const int n = 16;
  Owned<fix_kiss_fftr_state> f(fix_kiss_fftr_alloc(n, 0, nullptr, nullptr));
  Owned<fix_kiss_fftr_state> b(fix_kiss_fftr_alloc(n, 1, nullptr, nullptr));
  M::Fftr mf(n, false), mb(n, true);
  std::vector<int32_t> x = random_words(n + 2, 20000, 3);
  // The end shared by the four messages; only the function name and the number before it differ.
  const std::string tail = "), kiss fft usage error: improper alloc\n\n";
  {
    StderrCapture cap;
    Out out(n + 2);
    fix_kiss_fftr(b.get(), x.data(), as_cpx(out.data()));
    EXPECT_EQ(cap.take(), "LOG (fix_kiss_fftr(): ,76" + tail);
    // The transform runs with the tables of the state it was given, so the reference is the model
    // built for that same wrong direction.
    std::vector<M::C> want = mb.fftr(x.data());
    EXPECT_EQ(memcmp(out.data(), want.data(), sizeof(M::C) * (n / 2 + 1)), 0);
  }
  {
    StderrCapture cap;
    Out out(n);
    fix_kiss_fftr2(b.get(), x.data(), out.data());
    EXPECT_EQ(cap.take(), "LOG (fix_kiss_fftr2(): ,169" + tail);
    EXPECT_EQ(first(out, n), mb.fftr2(x.data()));
    EXPECT_TRUE(out.guards_intact());
  }
  {
    StderrCapture cap;
    Out out(n);
    fix_kiss_fftri(f.get(), reinterpret_cast<const cpx*>(x.data()), out.data());
    EXPECT_EQ(cap.take(), "LOG (fix_kiss_fftri(): ,130" + tail);
    // The model takes its spectrum as a vector of records, so the words the library read through a
    // cast are copied into one.
    std::vector<M::C> X(n / 2 + 1);
    std::memcpy(X.data(), x.data(), sizeof(M::C) * (n / 2 + 1));
    EXPECT_EQ(first(out, n), mf.fftri(X));
  }
  {
    StderrCapture cap;
    Out out(n);
    fix_kiss_fftri2(f.get(), x.data(), out.data());
    EXPECT_EQ(cap.take(), "LOG (fix_kiss_fftri2(): ,247" + tail);
    EXPECT_EQ(first(out, n), mf.fftri2(x.data()));
  }
  {  // the right direction prints nothing
    StderrCapture cap;
    Out out(n);
    fix_kiss_fftr2(f.get(), x.data(), out.data());
    fix_kiss_fftri2(b.get(), x.data(), out.data());
    EXPECT_EQ(cap.take(), "");
  }
}

// fftri2 after fftr2 returns the samples up to rounding; fftr2 agrees with the DFT
// of the samples divided by N. Lengths 4k + 2 are not the DFT (their split phase is
// half a step short), but the inverse still undoes the forward transform.
TEST(FixFftr, RoundTripAndDft) {
  struct Case {
    int n;
    int32_t round_trip;
    double dft;  // < 0: not compared
  };
  const Case cases[] = {{4, 4, 2},       {8, 6, 2},     {16, 6, 1.5},  {64, 26, 2},
                        {512, 130, 2},   {1024, 250, 2.5}, {1000, 250, 2.5}, {6, 6, -1},
                        {10, 10, -1},    {30, 14, -1},  {510, 150, -1}};
  for (const Case& c : cases) {
    Owned<fix_kiss_fftr_state> f(fix_kiss_fftr_alloc(c.n, 0, nullptr, nullptr));
    Owned<fix_kiss_fftr_state> b(fix_kiss_fftr_alloc(c.n, 1, nullptr, nullptr));
    std::vector<int32_t> x = random_words(c.n, 32000, 21 + c.n), X(c.n), y(c.n);
    fix_kiss_fftr2(f.get(), x.data(), X.data());
    fix_kiss_fftri2(b.get(), X.data(), y.data());
    int32_t worst = 0;
    for (int k = 0; k < c.n; ++k) worst = std::max(worst, std::abs(y[k] - x[k]));
    EXPECT_LE(worst, c.round_trip) << c.n;
    // The round trip has been checked by now; lengths marked -1 skip just the comparison with the
    // DFT.
    if (c.dft < 0) continue;
    double dworst = 0;
    for (int k = 0; k <= c.n / 2; ++k) {
      double re = 0, im = 0;
      for (int j = 0; j < c.n; ++j) {
        double a = -2 * M_PI * (double)((long)j * k % c.n) / c.n;
        re += x[j] * cos(a);
        im += x[j] * sin(a);
      }
      // Unpacks the layout of fftr2: bin 0 is word 0, bin n / 2 is the last word, and bin k
      // between them is words 2k - 1 and 2k. For n = 8, bin 3 is words 5 and 6 and bin 4 is word
      // 7.
      double gr = k == 0 ? X[0] : k == c.n / 2 ? X[c.n - 1] : X[2 * k - 1];
      double gi = (k == 0 || k == c.n / 2) ? 0 : X[2 * k];
      dworst = std::max({dworst, std::fabs(re / c.n - gr), std::fabs(im / c.n - gi)});
    }
    EXPECT_LE(dworst, c.dft) << c.n;
  }
}

}  // namespace
