// Resampler stages and chains whose element offsets pass 2^31: one channel at a
// stride of 2^29 + 1 elements, so that its fifth sample lies past index 2^31, and the
// fractional stages over more than 2 GiB. Each call must give what the same call
// gives on a plain array, read and write nothing else, and fault on no offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "rspl.h"
#include "testing/huge_span.h"

namespace {

using Kind = HugeSpan::Kind;

constexpr int kStride = (1 << 29) + 1;

std::vector<int16_t> samples(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int16_t> x(n);
  for (auto& v : x) v = static_cast<int16_t>(rng());
  return x;
}

// Bytes of a channel of n samples at the stride, ending at its last sample.
size_t strided_bytes(size_t n) { return ((n - 1) * size_t(kStride) + 1) * sizeof(int16_t); }

// x at the stride in a read-only span.
struct StridedIn : HugeSpan {
  explicit StridedIn(const std::vector<int16_t>& x)
      : HugeSpan(strided_bytes(x.size()), Kind::kReadOnly) {
    if (!ok()) return;
    for (size_t k = 0; k < x.size(); ++k) put(k * kStride * 2, &x[k], 2);
    seal();
  }
  const int16_t* at() const { return data<int16_t>(); }
};

// Room for n output samples at the stride; only the pages written are committed.
struct StridedOut : HugeSpan {
  explicit StridedOut(size_t n) : HugeSpan(strided_bytes(n), Kind::kSparse) {}
  int16_t* at() const { return data<int16_t>(); }
  // The first n samples, each set to 0 once read.
  std::vector<int16_t> take(size_t n) const {
    std::vector<int16_t> y(n);
    for (size_t k = 0; k < n; ++k) std::swap(y[k], at()[k * kStride]);
    return y;
  }
};

TEST(RsplCounts, StridedStagesPastIndexTwoToThe31) {
  const auto x = samples(6, 1);
  const StridedIn in(x);
  const StridedOut out(10);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  std::mt19937 rng(2);
  std::vector<int32_t> init(32);
  for (auto& v : init) v = static_cast<int32_t>(rng()) >> 4;

  // A call on (16-bit input, 16-bit output, 32-bit words, state, stride).
  using I = const int16_t*;
  using O = int16_t*;
  using W = int32_t*;
  struct Case {
    const char* name;
    size_t writes;  // strided output samples (the inputs: up to all six of x)
    size_t ints;    // 32-bit words on the plain side
    void (*call)(I in, O out, W ints, W state, int stride);
  };
  const Case cases[] = {
      {"up2short2int", 0, 10, [](I in, O, W w, W s, int st) { rspl_up2short2int(in, 5, w, s, st); }},
      {"up2int2short", 6, 3, [](I, O out, W w, W s, int st) { rspl_up2int2short(w, 3, out, s, st); }},
      {"upspl", 10, 0, [](I in, O out, W, W s, int st) { rspl_upspl(s, in, out, 10, st); }},
      {"lp2short2int", 0, 6, [](I in, O, W w, W s, int st) { rspl_lp2short2int(in, 6, w, s, st); }},
      {"lp2int2short", 6, 12, [](I, O out, W w, W s, int st) { rspl_lp2int2short(w, 12, out, s, st); }},
      {"downspl", 3, 0, [](I in, O out, W, W s, int st) { rspl_downspl(s, in, out, 3, st); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> ints(c.ints);
    for (auto& v : ints) v = static_cast<int32_t>(rng()) >> 2;
    std::vector<int32_t> ints_plain = ints, st = init, st_plain = init;
    std::vector<int16_t> out_plain(c.writes + 1);
    c.call(in.at(), out.at(), ints.data(), st.data(), kStride);
    c.call(x.data(), out_plain.data(), ints_plain.data(), st_plain.data(), 1);
    EXPECT_EQ(st, st_plain);
    EXPECT_EQ(ints, ints_plain);
    out_plain.resize(c.writes);
    EXPECT_EQ(out.take(c.writes), out_plain);
  }
}

TEST(RsplCounts, StridedChainsPastIndexTwoToThe31) {
  struct Case {
    bool up;
    int out_len;
  };
  // Up by 3 reads out_len / 3 samples, down by 3 reads 3 * out_len; both the fused
  // (out_len a multiple of 6, or even) and the stage-by-stage paths.
  const Case cases[] = {{true, 18}, {true, 15}, {false, 2}, {false, 3}};
  const auto x = samples(9, 3);
  const StridedIn in(x);
  const StridedOut out(18);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.up ? "up " : "down ") + std::to_string(c.out_len));
    std::mt19937 rng(4);
    std::vector<int32_t> st(32);
    for (auto& v : st) v = static_cast<int32_t>(rng()) >> 4;
    std::vector<int32_t> st_plain = st, work(3 * c.out_len + 16), work_plain = work;
    std::vector<int16_t> out_plain(c.out_len);
    auto chain = c.up ? rspl_16to48 : rspl_48to16;
    chain(st.data(), in.at(), out.at(), c.out_len, work.data(), kStride);
    chain(st_plain.data(), x.data(), out_plain.data(), c.out_len, work_plain.data(), 1);
    EXPECT_EQ(st, st_plain);
    EXPECT_EQ(out.take(size_t(c.out_len)), out_plain);
  }
}

// The fractional stages over inputs past 2 GiB, on the four-lane path: the last
// group, whose inputs are the only ones not zero, must come out as on its own.
template <int In, int Out, class Call>
void fractional_past_two_gib(size_t K, Call call) {
  const size_t n_in = In * K + 6, n_out = Out * K;
  HugeSpan in(n_in * 4, Kind::kReadOnly);
  HugeSpan out(n_out * 4, Kind::kWritable);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  std::mt19937 rng(5);
  int32_t tail[In + 6];
  for (auto& v : tail) v = static_cast<int32_t>(rng()) >> 8;
  in.put_back(tail, sizeof tail);
  in.seal();
  call(in.data<int32_t>(), out.data<int32_t>(), K);
  int32_t want[Out];
  call(tail, want, 1);
  int32_t got[Out];
  std::memcpy(got, out.data() + out.bytes() - sizeof got, sizeof got);
  for (int m = 0; m < Out; ++m) EXPECT_EQ(got[m], want[m]) << m;
}

TEST(RsplCounts, FractionalStagesPastTwoGiB) {
  LONG_PASS();
  fractional_past_two_gib<4, 3>((size_t{1} << 27) + 7, [](const int32_t* in, int32_t* out, size_t K) {
    rspl_32to24(in, out, static_cast<int>(K));
  });
  fractional_past_two_gib<3, 2>((size_t{1} << 31) / 12 + 7,
                                [](const int32_t* in, int32_t* out, size_t K) { rspl_48to32(in, out, K); });
}

// Down by 3 with out_len past INT32_MAX / 3, fused (even out_len): 3 * out_len input
// samples, and the history taken from past word INT32_MAX of the work buffer. Zeros
// from a state that zeros keep unchanged, then a random tail; the work buffer is a
// writable span, whose tile copies disturb the stages only far from the end. The
// tail's outputs and the state must come out as from the same tail after a few zeros.
TEST(RsplCounts, DownBy3PastInt32MaxOverThreeOutputs) {
  LONG_PASS();
  constexpr int kOutLen = INT32_MAX / 3 + 2;
  constexpr int kTailOut = 64, kTailIn = 3 * kTailOut, kShort = 1000;
  const size_t n_in = 3 * size_t(kOutLen);
  std::vector<int32_t> st(32), work(3 * kShort + 16);
  std::vector<int16_t> zeros(3 * kShort), short_out(kShort);
  rspl_48to16(st.data(), zeros.data(), short_out.data(), kShort, work.data(), 1);
  const std::vector<int32_t> steady = st;
  rspl_48to16(st.data(), zeros.data(), short_out.data(), kShort, work.data(), 1);
  ASSERT_EQ(st, steady);

  const std::vector<int16_t> tail = samples(kTailIn, 6);
  std::vector<int16_t> short_in(3 * kShort);
  std::copy(tail.begin(), tail.end(), short_in.end() - kTailIn);
  rspl_48to16(st.data(), short_in.data(), short_out.data(), kShort, work.data(), 1);

  HugeSpan in(n_in * 2, Kind::kReadOnly);
  HugeSpan out(size_t(kOutLen) * 2, Kind::kWritable);
  HugeSpan big_work((n_in + 16) * 4, Kind::kWritable);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  REQUIRE_SPAN(big_work);
  in.put_back(tail.data(), kTailIn * 2);
  in.seal();
  std::vector<int32_t> big_st = steady;
  rspl_48to16(big_st.data(), in.data<int16_t>(), out.data<int16_t>(), kOutLen,
              big_work.data<int32_t>(), 1);
  EXPECT_EQ(big_st, st);
  const int16_t* y = out.data<int16_t>() + (kOutLen - kTailOut);
  EXPECT_EQ(std::vector<int16_t>(y, y + kTailOut),
            std::vector<int16_t>(short_out.end() - kTailOut, short_out.end()));
}

}  // namespace
