// The four-lane biquad bank: record, designs per lane, the parallel form against the
// four-lane step, and the serial wavefront against its per-sample arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "biquad.h"
#include "testing/alloc_hook.h"
#include "testing/bits.h"
#include "testing/guarded.h"

namespace {

using dyxtest::bits;

constexpr float kRate = 16000.0f;

// One lane's section as the test sees it.
struct Section {
  // Model fills these by position. biquad_state puts a1 and a2 first, so an initializer list for
  // one type does not fit the other.
  float b0, b1, b2, a1, a2, w1, w2;

  // biquad_process's arithmetic.
  float single(float x) {
    // Two fused operations round w twice: x - a1*w1 first, then minus a2*w2. Swapping them can
    // change the last bit, which the bitwise comparisons would report.
    float w = std::fma(-a2, w2, std::fma(-a1, w1, x));
    float y = std::fma(w2, b2, std::fma(b0, w, w1 * b1));
    w2 = w1;
    w1 = w;
    return y;
  }
  // The bank's four-lane step for one lane.
  float lane4(float x) {
    // This product is rounded on its own, then g and w round again, so w takes three roundings
    // where single takes two. y uses the same steps in both forms; the difference enters through w
    // alone.
    float f = a2 * w2;
    float g = std::fma(a1, w1, f);
    float w = x - g;
    float y = std::fma(b2, w2, std::fma(b0, w, b1 * w1));
    // The shift follows y, which still needs the old w1 and w2, and w2 must take w1 before w1 is
    // overwritten.
    w2 = w1;
    w1 = w;
    return y;
  }
};

// Scalar copy of the bank's lanes. Build it before the call under test, because that call advances
// the bank's own delay lines. pipe is not copied.
struct Model {
  Section s[4];

  explicit Model(const biquad4_state* b) {
    for (int l = 0; l < 4; ++l)
      s[l] = {b->b0[l], b->b1[l], b->b2[l], b->a1[l], b->a2[l], b->w1[l], b->w2[l]};
  }
  void expect_delays(const biquad4_state* b) const {
    for (int l = 0; l < 4; ++l) {
      EXPECT_EQ(bits(b->w1[l]), bits(s[l].w1)) << "w1 lane " << l;
      EXPECT_EQ(bits(b->w2[l]), bits(s[l].w2)) << "w2 lane " << l;
    }
  }
};

// Which samples of a call of n samples a lane runs with biquad_process's arithmetic.
bool single_form(int lane, int i, int n) {
  if (n < 4) return true;
  // Sample i reaches lane l at step i + l, and all four lanes are occupied for steps 3 to n - 1.
  // Those pairs use lane4, the run-in and run-out use single. With n = 5, lane 0 uses lane4 for
  // samples 3 and 4, lane 3 for samples 0 and 1.
  switch (lane) {
    case 0:
      return i <= 2;
    case 1:
      return i <= 1 || i == n - 1;
    case 2:
      return i == 0 || i >= n - 2;
    default:
      return i >= n - 3;
  }
}

// Four distinct designs and a delay line that is not zero.
biquad4_state* designed_bank() {
  biquad4_state* b = biquad4_init();
  // Mode designs take the mode and then the lane, so this is mode 1 in lane 0. Gain designs take
  // the lane, then f0, gain and width. The caller must destroy the returned bank.
  biquad4_setLPF_RBJ(b, 1, 0, 3000.0f, 0.35f, kRate);
  biquad4_setPeakEQ_RBJ(b, 1, 1000.0f, 6.0f, 1.0f, kRate);
  biquad4_setHPF_RBJ(b, 0, 2, 120.0f, 1.0f, kRate);
  biquad4_setLSF_RBJ(b, 3, 300.0f, -4.0f, 0.8f, kRate);
  // The first four values go to w1 and the last four to w2, so lane 1 gets -0.2 and 0.4.
  const float w[8] = {0.3f, -0.2f, 0.11f, 0.7f, -0.05f, 0.4f, 0.9f, -0.6f};
  for (int l = 0; l < 4; ++l) {
    b->w1[l] = w[l];
    b->w2[l] = w[4 + l];
  }
  return b;
}

std::vector<float> noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

using Out = dyxtest::Guarded<float>;

// The bank's full contents, to show what a call left alone.
std::vector<uint32_t> snapshot(const biquad4_state* b) {
  std::vector<uint32_t> s;
  // Word 4 * k + l is lane l of array k in this order: 0 to 19 are coefficients, 20 to 27 the
  // delay lines, 28 to 31 pipe. The mute and design tests index by it, so reordering the list
  // breaks them.
  for (const float* a : {b->b0, b->b1, b->b2, b->a1, b->a2, b->w1, b->w2, b->pipe})
    for (int l = 0; l < 4; ++l) s.push_back(bits(a[l]));
  return s;
}

// ---- Record and life cycle. ----

TEST(Biquad4, RecordLayout) {
  EXPECT_EQ(sizeof(biquad4_state), 8 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, b0), 0 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, b1), 1 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, b2), 2 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, a1), 3 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, a2), 4 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, w1), 5 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, w2), 6 * sizeof(float*));
  EXPECT_EQ(offsetof(biquad4_state, pipe), 7 * sizeof(float*));
}

TEST(Biquad4, InitDestroyMute) {
  biquad4_state* b = biquad4_init();
  ASSERT_NE(b, nullptr);
  for (uint32_t x : snapshot(b)) EXPECT_EQ(x, 0u);
  // The bank reports 1 for a release and 0 for null, while biquad_destroy reports 0 and -1.
  EXPECT_EQ(biquad4_destroy(b), 1);
  EXPECT_EQ(biquad4_destroy(nullptr), 0);

  b = designed_bank();
  // designed_bank does not set pipe, so without this a mute that skipped pipe would still pass.
  for (int l = 0; l < 4; ++l) b->pipe[l] = 1.0f;
  std::vector<uint32_t> before = snapshot(b);
  biquad4_mute(b);
  std::vector<uint32_t> after = snapshot(b);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(after[i], i < 20 ? before[i] : 0u) << i;
  EXPECT_EQ(biquad4_destroy(b), 1);
}

TEST(Biquad4, AllocationFailureReleasesEverything) {
  EXPECT_EQ(alloc_hook::check_each_failure(biquad4_init, biquad4_destroy), 9);  // record, 8 arrays
}

TEST(Biquad4, NullBankIsIgnored) {
  float in[4] = {1, 2, 3, 4}, out[16] = {};
  biquad4_mute(nullptr);
  biquad4_setLPF_RBJ(nullptr, 0, 0, 1000.0f, 1.0f, kRate);
  biquad4_setPeakEQ_RBJ(nullptr, 0, 1000.0f, 6.0f, 1.0f, kRate);
  EXPECT_EQ(biquad4_parallel_process(nullptr, in, out, 4), 0.0f);
  EXPECT_EQ(biquad4_serial_process(nullptr, in, out, 4), 0.0f);
  for (float x : out) EXPECT_EQ(bits(x), 0u);
}

// ---- Designs. ----

using Mode4 = void (*)(biquad4_state*, int, int16_t, float, float, float);
using Gain4 = void (*)(biquad4_state*, int16_t, float, float, float, float);
using Mode1 = void (*)(biquad_state*, int, float, float, float);
using Gain1 = void (*)(biquad_state*, float, float, float, float);

// Each four-lane design gives its lane exactly the single design's coefficients and
// changes nothing else; a lane outside 0 to 3 changes nothing at all.
TEST(Biquad4, DesignsWriteOneLaneWithTheSingleDesign) {
  struct ModeCase {
    Mode4 bank;
    Mode1 single;
  };
  struct GainCase {
    Gain4 bank;
    Gain1 single;
  };
  const ModeCase modes[] = {
      {biquad4_setAPF_RBJ, biquad_setAPF_RBJ},   {biquad4_setLPF_RBJ, biquad_setLPF_RBJ},
      {biquad4_setHPF_RBJ, biquad_setHPF_RBJ},   {biquad4_setBPF_RBJ, biquad_setBPF_RBJ},
      {biquad4_setBPFP_RBJ, biquad_setBPFP_RBJ}, {biquad4_setBSF_RBJ, biquad_setBSF_RBJ}};
  const GainCase gains[] = {{biquad4_setPeakEQ_RBJ, biquad_setPeakEQ_RBJ},
                            {biquad4_setLSF_RBJ, biquad_setLSF_RBJ},
                            {biquad4_setHSF_RBJ, biquad_setHSF_RBJ}};
  struct Args {
    int mode;
    float f0, width, gain, fs;
  };
  // The third row lies below the lower clamps of the gain designs and the fourth above their upper
  // ones.
  const Args args[] = {{0, 1000.0f, 1.0f, 6.0f, 16000.0f},
                       {1, 250.0f, 0.3f, -9.0f, 48000.0f},
                       {3, 0.5f, 1e-5f, 2.0f, 8000.0f},
                       {0, 30000.0f, 8.0f, -1.0f, 44100.0f}};
  const int16_t lanes[] = {0, 1, 2, 3, -1, 4, 32767, -32768};

  biquad4_state* b = biquad4_init();
  for (int d = 0; d < 9; ++d)
    for (const Args& a : args)
      for (int16_t lane : lanes) {
        SCOPED_TRACE(testing::Message() << "design " << d << " lane " << lane << " f0 " << a.f0);
        // Distinct contents everywhere, so that a stray write shows.
        float* arrays[] = {b->b0, b->b1, b->b2, b->a1, b->a2, b->w1, b->w2, b->pipe};
        // Array k, lane l gets 100k + l + 0.5, so a1 in lane 2 holds 302.5 and no two slots agree.
        for (int k = 0; k < 8; ++k)
          for (int l = 0; l < 4; ++l) arrays[k][l] = static_cast<float>(100 * k + l) + 0.5f;
        std::vector<uint32_t> want = snapshot(b);
        biquad_state s{};
        if (d < 6) {
          modes[d].bank(b, a.mode, lane, a.f0, a.width, a.fs);
          modes[d].single(&s, a.mode, a.f0, a.width, a.fs);
        } else {
          gains[d - 6].bank(b, lane, a.f0, a.gain, a.width, a.fs);
          gains[d - 6].single(&s, a.f0, a.gain, a.width, a.fs);
        }
        if (lane >= 0 && lane < 4) {
          const float c[5] = {s.b0, s.b1, s.b2, s.a1, s.a2};
          // c follows the first five arrays of snapshot, so a1 (k = 3) in lane 2 is word 14. For a
          // lane out of range, want stays as filled.
          for (int k = 0; k < 5; ++k) want[4 * k + lane] = bits(c[k]);
        }
        ASSERT_EQ(snapshot(b), want);
      }
  biquad4_destroy(b);
}

// ---- Parallel form. ----

TEST(Biquad4, ParallelMatchesFourLaneStep) {
  const std::vector<float> in = noise(700, 3u);
  for (int n : {1, 2, 3, 4, 5, 7, 700}) {
    SCOPED_TRACE(n);
    biquad4_state* b = designed_bank();
    Model m(b);
    for (int l = 0; l < 4; ++l) b->pipe[l] = 9.0f;
    // Four outputs per input sample, interleaved by lane: sample 2 of lane 3 is out[11]. Even
    // counts below four are held to lane4 here, since this form has no run-in.
    Out out(4 * n);
    EXPECT_EQ(bits(biquad4_parallel_process(b, in.data(), out.data(), static_cast<int16_t>(n))),
              0u);
    for (int i = 0; i < n; ++i)
      for (int l = 0; l < 4; ++l) ASSERT_EQ(bits(out[4 * i + l]), bits(m.s[l].lane4(in[i]))) << i;
    EXPECT_TRUE(out.guards_intact());
    m.expect_delays(b);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(b->pipe[l], 9.0f);  // untouched
    biquad4_destroy(b);
  }
}

TEST(Biquad4, ParallelSameDesignGivesEqualColumns) {
  biquad4_state* b = biquad4_init();
  // A fresh bank has zero delay lines, so equal coefficients are enough to make the lanes
  // identical.
  for (int16_t l = 0; l < 4; ++l) biquad4_setBPF_RBJ(b, 0, l, 1200.0f, 0.7f, kRate);
  const std::vector<float> in = noise(300, 5u);
  Out out(4 * 300);
  biquad4_parallel_process(b, in.data(), out.data(), 300);
  for (int i = 0; i < 300; ++i)
    for (int l = 1; l < 4; ++l) ASSERT_EQ(bits(out[4 * i + l]), bits(out[4 * i])) << i;
  biquad4_destroy(b);
}

TEST(Biquad4, NonPositiveCountsChangeNothing) {
  const std::vector<float> in = noise(8, 1u);
  for (int16_t n : {0, -1, -32768}) {
    biquad4_state* b = designed_bank();
    std::vector<uint32_t> before = snapshot(b);
    Out out(0);
    EXPECT_EQ(bits(biquad4_parallel_process(b, in.data(), out.data(), n)), 0u);
    EXPECT_EQ(bits(biquad4_serial_process(b, in.data(), out.data(), n)), 0u);
    EXPECT_TRUE(out.guards_intact());
    EXPECT_EQ(snapshot(b), before);
    biquad4_destroy(b);
  }
}

// ---- Serial form. ----

// The cascade with the arithmetic that each (lane, sample) pair receives in a call
// of n samples; checks outputs, pipeline register, result and delay lines.
void expect_serial_call(biquad4_state* b, Model& m, const float* in, int n) {
  // A NaN read from pipe would spread into the outputs, which makes any use of the old contents
  // visible.
  for (int l = 0; l < 4; ++l) b->pipe[l] = NAN;  // never read
  Out out(n);
  float got = biquad4_serial_process(b, in, out.data(), static_cast<int16_t>(n));
  float p[4] = {};
  // The model takes one sample through all lanes before the next. That agrees with a wavefront
  // because each lane has its own delay line and still sees its inputs in order. m must match b on
  // entry and advances with it, so calls can be chained.
  for (int i = 0; i < n; ++i) {
    float x = in[i];
    for (int l = 0; l < 4; ++l)
      x = p[l] = single_form(l, i, n) ? m.s[l].single(x) : m.s[l].lane4(x);
    ASSERT_EQ(bits(out[i]), bits(x)) << "sample " << i << " of " << n;
  }
  EXPECT_TRUE(out.guards_intact());
  for (int l = 0; l < 4; ++l) EXPECT_EQ(bits(b->pipe[l]), bits(p[l])) << "pipe " << l;
  // The result is lane 0's last output. The cascade's last output is p[3], found in out[n - 1].
  EXPECT_EQ(bits(got), bits(p[0]));
  m.expect_delays(b);
}

TEST(Biquad4, SerialMatchesWavefront) {
  const std::vector<float> in = noise(1000, 11u);
  for (int n : {1, 2, 3, 4, 5, 7, 64, 1000}) {
    SCOPED_TRACE(n);
    biquad4_state* b = designed_bank();
    Model m(b);
    expect_serial_call(b, m, in.data(), n);
    biquad4_destroy(b);
  }
}

// The data must tell the two step forms apart, or the tests above could not.
TEST(Biquad4, StepFormsDifferOnTheTestData) {
  biquad4_state* b = designed_bank();
  // Each form needs its own model, because a step changes the delay line it works on.
  Model m(b), m2(b);
  const std::vector<float> in = noise(1000, 11u);
  int differ = 0;
  for (float x : in)
    for (int l = 0; l < 4; ++l) differ += bits(m.s[l].single(x)) != bits(m2.s[l].lane4(x));
  EXPECT_GT(differ, 0);
  biquad4_destroy(b);
}

// Up to three samples the cascade is four single sections, bit for bit.
TEST(Biquad4, ShortSerialEqualsFourSections) {
  const std::vector<float> in = noise(3, 17u);
  for (int n : {1, 2, 3}) {
    biquad4_state* b = designed_bank();
    biquad_state s[4];
    for (int l = 0; l < 4; ++l)
      s[l] = {b->a1[l], b->a2[l], b->b0[l], b->b1[l], b->b2[l], b->w1[l], b->w2[l]};
    Out out(n);
    biquad4_serial_process(b, in.data(), out.data(), static_cast<int16_t>(n));
    for (int i = 0; i < n; ++i) {
      float x = in[i];
      // This runs biquad_process itself instead of Section::single, so the check does not lean on
      // the model.
      for (biquad_state& sec : s) x = biquad_process(&sec, x);
      EXPECT_EQ(bits(out[i]), bits(x)) << n << " " << i;
    }
    EXPECT_TRUE(out.guards_intact());
    biquad4_destroy(b);
  }
}

// Split blocks continue the cascade; each call uses its own ends.
TEST(Biquad4, SerialBlocksContinue) {
  const std::vector<float> in = noise(60, 23u);
  biquad4_state* b = designed_bank();
  Model m(b);
  int at = 0;
  // The counts add up to the 60 samples. Where a block ends affects the bits: sample 3 opens the
  // block of 10, so lane 0 runs it with single, while one call of 60 would run it with lane4.
  for (int n : {3, 10, 1, 5, 2, 39}) {
    SCOPED_TRACE(at);
    expect_serial_call(b, m, in.data() + at, n);
    at += n;
  }
  biquad4_destroy(b);
}

TEST(Biquad4, SerialInPlace) {
  for (int n : {2, 3, 4, 200}) {
    std::vector<float> buf = noise(n, 29u);
    biquad4_state* a = designed_bank();
    biquad4_state* b = designed_bank();
    Out out(n);
    float ra = biquad4_serial_process(a, buf.data(), out.data(), static_cast<int16_t>(n));
    // The in-place call must come second, because it overwrites the input that the first call
    // reads.
    float rb = biquad4_serial_process(b, buf.data(), buf.data(), static_cast<int16_t>(n));
    EXPECT_EQ(bits(ra), bits(rb));
    for (int i = 0; i < n; ++i) ASSERT_EQ(bits(buf[i]), bits(out[i])) << n << " " << i;
    biquad4_destroy(a);
    biquad4_destroy(b);
  }
}

// The longest block a call takes.
TEST(Biquad4, LongestBlock) {
  const std::vector<float> in = noise(32767, 31u);
  biquad4_state* b = designed_bank();
  Model m(b);
  expect_serial_call(b, m, in.data(), 32767);
  // 4 * 32767 is 131068 floats, so an output index kept in int16_t would overflow although the
  // count fits. The values are not compared here, just the guards.
  Out out(4 * 32767);
  biquad4_parallel_process(b, in.data(), out.data(), 32767);
  EXPECT_TRUE(out.guards_intact());
  biquad4_destroy(b);
}

}  // namespace
