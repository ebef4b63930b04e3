// The four-lane bank at its largest count, 32767 samples, on spans that end at an
// inaccessible page: both forms read exactly count inputs, write exactly their
// outputs and give what they give on plain arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "biquad.h"
#include "testing/bits.h"
#include "testing/huge_span.h"

namespace {

using Kind = HugeSpan::Kind;

// The count is passed as int16_t, so this is the largest possible. 32767 = 4 * 8191 + 3 also
// leaves a remainder for any loop that works in fours.
constexpr int16_t kCount = INT16_MAX;

// Sets up four different filters, so lanes swapped or mixed would change the output. Two banks
// built this way start with equal coefficients and state.
struct Bank {
  biquad4_state* b = biquad4_init();
  Bank() {
    if (!b) return;
    biquad4_setLPF_RBJ(b, 0, 0, 1000.0f, 1.0f, 16000.0f);
    biquad4_setHPF_RBJ(b, 0, 1, 200.0f, 1.0f, 16000.0f);
    biquad4_setBPF_RBJ(b, 0, 2, 3000.0f, 0.5f, 16000.0f);
    biquad4_setPeakEQ_RBJ(b, 3, 500.0f, 6.0f, 1.0f, 16000.0f);
  }
  ~Bank() { biquad4_destroy(b); }
};

TEST(Biquad4Counts, LargestCountReadsAndWritesExactlyItsSamples) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(kCount);
  for (auto& v : x) v = dist(rng);
  HugeSpan in(x.size() * sizeof(float), Kind::kReadOnly);
  REQUIRE_SPAN(in);
  in.put(0, x.data(), x.size() * sizeof(float));
  in.seal();

  for (int parallel = 0; parallel < 2; ++parallel) {
    SCOPED_TRACE(parallel ? "parallel" : "serial");
    // The parallel form writes four outputs per input, 4 * 32767 = 131068 floats; the serial form
    // writes one.
    const size_t n_out = parallel ? 4 * size_t(kCount) : size_t(kCount);
    HugeSpan out(n_out * sizeof(float), Kind::kSparse);
    REQUIRE_SPAN(out);
    // One bank runs on the spans and the other on plain vectors, because processing changes the
    // state.
    Bank edge, plain;
    ASSERT_NE(edge.b, nullptr);
    ASSERT_NE(plain.b, nullptr);
    std::vector<float> want(n_out);
    auto run = parallel ? biquad4_parallel_process : biquad4_serial_process;
    const float r = run(edge.b, in.data<float>(), out.data<float>(), kCount);
    const float r_plain = run(plain.b, x.data(), want.data(), kCount);
    EXPECT_EQ(dyxtest::bits(r), dyxtest::bits(r_plain));
    EXPECT_TRUE(dyxtest::same_bits(out.data<float>(), want.data(), n_out));
    // The state left behind must agree as well, or the next block would start differently.
    EXPECT_TRUE(dyxtest::same_bits(edge.b->w1, plain.b->w1, 4));
    EXPECT_TRUE(dyxtest::same_bits(edge.b->w2, plain.b->w2, 4));
    EXPECT_TRUE(dyxtest::same_bits(edge.b->pipe, plain.b->pipe, 4));
  }
}

}  // namespace
