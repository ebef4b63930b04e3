// The resampler's fixed-point stages against scalar models of their steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dsp/rspl_model.h"
#include "rspl.h"
#include "testing/guarded.h"

namespace {

namespace M = rspl_model;

using dyxtest::Guarded;

// One stage behind a common signature. Counts are elements of each buffer for a
// length argument len (16-bit counts in samples, before the stride).
struct Stage {
  const char* name;
  // The number of 32-bit history words that the stage carries from call to call. Zero marks a
  // stage without state, and the seam and silence tests skip such stages.
  int state_words;
  int (*in16)(int len);
  int (*in32)(int len);
  int (*out16)(int len);
  int (*out32)(int len);
  using Fn = void (*)(const int16_t*, int32_t*, int16_t*, int32_t*, int32_t*, int, int);
  // Both pointers take the same arguments, so one set of buffers can be run through either. The
  // lambdas in the table capture nothing, which is what lets them convert to plain function
  // pointers.
  Fn ours, model;
};

// These helpers turn a length argument into an element count for the table below. For len = 13,
// pairs gives 6 and even gives 12, so an odd last element gets no room in the buffers and touching
// it is out of range.
int none(int) { return 0; }
int same(int n) { return n; }
int twice(int n) { return 2 * n; }
int pairs(int n) { return n >> 1; }
int even(int n) { return n & ~1; }

// Columns are name, state words, then the counts for 16-bit input, 32-bit input, 16-bit output and
// 32-bit output, then the two calls. What the length counts differs by row: input elements for the
// stages with int in their names, output samples for upspl and downspl, and groups for 32to24 and
// 48to32. A new row must size its buffers by its own meaning of len.
const Stage kStages[] = {
    {"up2short2int", 8, same, none, none, twice,
     [](const int16_t* i16, int32_t*, int16_t*, int32_t* o32, int32_t* st, int n, int s) {
       rspl_up2short2int(i16, n, o32, st, s);
     },
     [](const int16_t* i16, int32_t*, int16_t*, int32_t* o32, int32_t* st, int n, int s) {
       M::up2short2int(i16, n, o32, st, s);
     }},
    {"up2int2short", 8, none, same, twice, none,
     [](const int16_t*, int32_t* i32, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       rspl_up2int2short(i32, n, o16, st, s);
     },
     [](const int16_t*, int32_t* i32, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       M::up2int2short(i32, n, o16, st, s);
     }},
    {"upspl", 8, pairs, none, even, none,
     [](const int16_t* i16, int32_t*, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       rspl_upspl(st, i16, o16, n, s);
     },
     [](const int16_t* i16, int32_t*, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       M::upspl(st, i16, o16, n, s);
     }},
    {"lp2short2int", 16, even, none, none, even,
     [](const int16_t* i16, int32_t*, int16_t*, int32_t* o32, int32_t* st, int n, int s) {
       rspl_lp2short2int(i16, n, o32, st, s);
     },
     [](const int16_t* i16, int32_t*, int16_t*, int32_t* o32, int32_t* st, int n, int s) {
       M::lp2short2int(i16, n, o32, st, s);
     }},
    {"lp2int2short", 8, none, even, pairs, none,
     [](const int16_t*, int32_t* i32, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       rspl_lp2int2short(i32, n, o16, st, s);
     },
     [](const int16_t*, int32_t* i32, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       M::lp2int2short(i32, n, o16, st, s);
     }},
    {"downspl", 2, twice, none, same, none,
     [](const int16_t* i16, int32_t*, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       // The count parameter is a size_t, so a negative n would become a huge count here. Only
       // lengths of zero or more may reach this row.
       rspl_downspl(st, i16, o16, (size_t)n, s);
     },
     [](const int16_t* i16, int32_t*, int16_t* o16, int32_t*, int32_t* st, int n, int s) {
       M::downspl(st, i16, o16, (size_t)n, s);
     }},
    {"32to24", 0, none, [](int k) { return k > 0 ? 4 * k + 6 : 0; }, none,
     [](int k) { return k > 0 ? 3 * k : 0; },
     [](const int16_t*, int32_t* i32, int16_t*, int32_t* o32, int32_t*, int k, int) {
       // K groups turn 4 * K words into 3 * K, and the input needs six more words after the last
       // group: K = 2 takes 14 words in and gives 6 out. At K = 0 the input is empty, so even one
       // read would be out of range.
       rspl_32to24(i32, o32, k);
     },
     [](const int16_t*, int32_t* i32, int16_t*, int32_t* o32, int32_t*, int k, int) {
       M::s32to24(i32, o32, k);
     }},
    {"48to32", 0, none, [](int k) { return 3 * k + 6; }, none, twice,
     [](const int16_t*, int32_t* i32, int16_t*, int32_t* o32, int32_t*, int k, int) {
       // Here a group is three words in and two out, again with six words beyond the last group. K
       // = 2 therefore takes 12 words and gives 4, and K = 0 still gets a six-word input.
       rspl_48to32(i32, o32, (size_t)k);
     },
     [](const int16_t*, int32_t* i32, int16_t*, int32_t* o32, int32_t*, int k, int) {
       M::s48to32(i32, o32, (size_t)k);
     }},
};

// Buffers of one call: inputs sized exactly (the sanitizer build sees any read past
// them), outputs followed by guard elements, the 16-bit side strided.
struct Bufs {
  std::vector<int16_t> in16;
  Guarded<int16_t> out16;
  std::vector<int32_t> in32;
  Guarded<int32_t> out32, state;

  // Only the 16-bit buffers grow with the stride. With stride 3 and five samples a buffer has 15
  // elements, of which 0, 3, 6, 9 and 12 are samples and the others lie between them.
  Bufs(const Stage& st, int len, int stride)
      : in16((size_t)st.in16(len) * stride),
        out16((ptrdiff_t)st.out16(len) * stride),
        in32((size_t)st.in32(len)),
        out32(st.out32(len)),
        state(st.state_words) {
    // The state needs defined contents here because fill writes it only when a random state is
    // asked for. The silence test depends on these zeros.
    for (int w = 0; w < st.state_words; ++w) state[w] = 0;
  }
  // A stage gets the pointers of buffers it doesn't use as well; those may come from empty
  // vectors, and the table's lambdas leave them unnamed.
  void run(Stage::Fn f, int len, int stride) {
    f(in16.data(), in32.data(), out16.data(), out32.data(), state.data(), len, stride);
  }
  // The comparison takes in the inputs as well as the outputs and the state. The 32-bit input is
  // passed as non-const, so a change that a stage makes to it must match the model's change.
  // Elements between strided samples are compared too.
  bool operator==(const Bufs&) const = default;
};

enum class Signal { Random, Square, Silence };

// Random states use the full 32-bit range; random 32-bit inputs too.
void fill(Bufs& b, const Stage& st, Signal sig, std::mt19937& rng, bool random_state) {
  std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  // The half-period of the square wave, from 2 to 24 elements, drawn anew for each fill.
  int period = 2 + (int)(rng() % 23);
  auto sample = [&](size_t i) -> int16_t {
    switch (sig) {
      case Signal::Random: return (int16_t)any16(rng);
      case Signal::Square: return (i / period) % 2 ? -32768 : 32767;
      default: return 0;
    }
  };
  // The index counts raw elements, not strided samples, so the wave a strided stage sees has
  // another shape. With period 2 and stride 3, elements 0, 3, 6 and 9 give high, low, low, high.
  for (size_t i = 0; i < b.in16.size(); ++i) b.in16[i] = sample(i);
  // Random words skip the lift, so they also reach values that no lifted 16-bit sample has. The
  // other signals go through lift to get the scale that the 32-bit inputs expect.
  for (size_t i = 0; i < b.in32.size(); ++i)
    b.in32[i] = sig == Signal::Random ? any32(rng) : M::lift(sample(i));
  if (random_state)
    for (int w = 0; w < st.state_words; ++w) b.state[w] = any32(rng);
}

// Zero, odd lengths and lengths around small powers of two exercise the empty case, the dropped
// odd element and whatever remains after a wider loop.
const int kLens[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 13, 64, 258};

TEST(RsplStages, MatchTheModelsOnRandomStreamsAndSquareWaves) {
  std::mt19937 rng(6);
  for (const Stage& st : kStages)
    for (int len : kLens)
      for (int stride : {1, 2, 3})
        for (Signal sig : {Signal::Random, Signal::Square})
          for (bool random_state : {false, true}) {
            SCOPED_TRACE(testing::Message() << st.name << " len " << len << " stride " << stride
                                            << " square " << (sig == Signal::Square)
                                            << " random state " << random_state);
            Bufs ours(st, len, stride);
            fill(ours, st, sig, rng, random_state);
            // The copy is made after fill and before either run, so both sides start from
            // identical inputs, state and output contents. Filling the second set separately would
            // draw other random numbers.
            Bufs model = ours;
            ours.run(st.ours, len, stride);
            model.run(st.model, len, stride);
            EXPECT_TRUE(ours == model);
            // Equality shows that both sides agree; this shows that the stage under test stayed
            // inside its outputs and its state.
            EXPECT_TRUE(ours.out16.guards_intact() && ours.out32.guards_intact() &&
                        ours.state.guards_intact());
          }
}

TEST(RsplStages, BlocksJoinWithoutASeam) {
  std::mt19937 rng(7);
  for (const Stage& st : kStages) {
    // A stage without state has no history to hand over. The offsets below would not suit it
    // either: in32(8) is 38 for 32to24, because it counts the six extra words, while the second
    // half of the input starts at word 32.
    if (st.state_words == 0) continue;
    for (int stride : {1, 2}) {
      SCOPED_TRACE(testing::Message() << st.name << " stride " << stride);
      const int len = 16, half = 8;  // a whole number of calls for every stage
      Bufs whole(st, len, stride);
      fill(whole, st, Signal::Random, rng, true);
      Bufs split = whole;
      whole.run(st.ours, len, stride);
      for (int part = 0; part < 2; ++part) {
        // Both parts use the same state buffer, so the second continues from what the first left.
        // For upspl with half = 8 and stride 2, the second part starts at input element 4 * 2 = 8
        // and output element 8 * 2 = 16.
        st.ours(split.in16.data() + (size_t)part * st.in16(half) * stride,
                split.in32.data() + (size_t)part * st.in32(half),
                split.out16.data() + (size_t)part * st.out16(half) * stride,
                split.out32.data() + (size_t)part * st.out32(half), split.state.data(), half,
                stride);
      }
      EXPECT_TRUE(whole == split);
    }
  }
}

// Signed lengths of zero or less leave every buffer and the state as they were
// (the unsigned counts of 48to32 and downspl have only zero, covered above).
TEST(RsplStages, NegativeLengthsTouchNothing) {
  std::mt19937 rng(10);
  for (const Stage& st : kStages) {
    if (std::string(st.name) == "downspl" || std::string(st.name) == "48to32") continue;
    // INT32_MIN is included because doubling or negating it overflows an int, so a length must be
    // tested before any such arithmetic.
    for (int len : {-1, -2, -5, INT32_MIN}) {
      SCOPED_TRACE(testing::Message() << st.name << " len " << len);
      // Fixed sizes are used because the table's count helpers give no usable size for a negative
      // length.
      int16_t in16[8];
      int32_t in32[16], state[16];
      Guarded<int16_t> out16(8);
      Guarded<int32_t> out32(8);
      for (auto& v : in16) v = (int16_t)rng();
      for (auto& v : in32) v = (int32_t)rng();
      for (auto& v : state) v = (int32_t)rng();
      std::vector<int32_t> in32_was(in32, in32 + 16), state_was(state, state + 16);
      st.ours(in16, in32, out16.data(), out32.data(), state, len, 1);
      // A new Guarded of the same size shows what an untouched buffer holds, so equal bytes mean
      // that no output was written.
      EXPECT_TRUE(out16.same_bytes(Guarded<int16_t>(8).v));
      EXPECT_TRUE(out32.same_bytes(Guarded<int32_t>(8).v));
      EXPECT_EQ(std::vector<int32_t>(in32, in32 + 16), in32_was);
      EXPECT_EQ(std::vector<int32_t>(state, state + 16), state_was);
    }
  }
}

TEST(RsplStages, SilenceGivesSilence) {
  std::mt19937 rng(8);
  for (const Stage& st : kStages) {
    if (st.state_words == 0) continue;  // the fractional stages keep the offset 16384
    SCOPED_TRACE(st.name);
    Bufs b(st, 64, 1);
    fill(b, st, Signal::Silence, rng, false);
    b.run(st.ours, 64, 1);
    // Each stage with state has one kind of output, so one of these two loops has a count of zero.
    for (int i = 0; i < st.out16(64); ++i) EXPECT_EQ(b.out16[i], 0) << i;
    for (int i = 0; i < st.out32(64); ++i) EXPECT_EQ(b.out32[i], 0) << i;
  }
}

TEST(RsplStages, FirstSampleThroughTheUpByTwoBranches) {
  const int16_t x = 1000;
  int32_t st[8] = {}, out32[2];
  // The length here counts inputs, so 1 yields two outputs; rspl_upspl below counts outputs and
  // needs 2 for the same work. Both must give the same pair from a zero state.
  rspl_up2short2int(&x, 1, out32, st, 1);
  EXPECT_EQ(out32[0], 13);
  EXPECT_EQ(out32[1], 97);
  int32_t st2[8] = {};
  int16_t out16[2];
  rspl_upspl(st2, &x, out16, 2, 1);
  EXPECT_EQ(out16[0], 13);
  EXPECT_EQ(out16[1], 97);
}

// Sections 2 and 3 shift the difference by 14 and add one to a negative result.
// With section 1 held at d = 0 (t = s1 - 8192), section 2 sees s0 - s2 and leaves
// s1 + d*c1 in word 2; with section 2 held at 0 too (s0 = s2), section 3 sees s1 - s3
// and leaves s2 + d*c2 in word 3. Section 1 itself rounds (t - s1 + 8192) >> 14.
TEST(RsplStages, AllPassSectionRounding) {
  // Worked values: -16385 >> 14 is -2, plus one gives -1, while -16384 >> 14 is -1, plus one gives
  // 0. Positive differences get no correction, so 16383 gives 0 and 16384 gives 1.
  struct Case {
    int32_t diff, d;
  } cases[] = {{-16385, -1}, {-16384, 0}, {-16383, 0}, {-1, 0}, {16383, 0}, {16384, 1},
               {-32769, -2}, {-32768, -1}};
  const M::Coefs branch[2] = {M::kB, M::kA};  // words 0-3, words 4-7
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diff);
    // The two values differ, so a section that adds its step to the wrong state word gives a
    // visibly wrong result.
    const int32_t s1 = 1 << 20, s2 = 3 << 20;
    int32_t sec2[8], sec3[8];
    for (int b = 0; b < 2; ++b) {
      int32_t* p = sec2 + 4 * b;
      // Section 1 passes word 0 on unchanged, so section 2 sees (s2 + diff) - s2 = diff. Word 3
      // only feeds section 3, whose result is not checked for this setup.
      p[0] = s2 + c.diff, p[1] = s1, p[2] = s2, p[3] = 0;
      p = sec3 + 4 * b;
      // Words 0 and 2 are equal, so section 2 passes s1 on, and section 3 sees s1 - (s1 - diff) =
      // diff.
      p[0] = s2, p[1] = s1, p[2] = s2, p[3] = s1 - c.diff;
    }
    const int32_t t = s1 - 8192;
    int16_t out[2];
    rspl_up2int2short(&t, 1, out, sec2, 1);
    rspl_up2int2short(&t, 1, out, sec3, 1);
    for (int b = 0; b < 2; ++b) {
      EXPECT_EQ(sec2[4 * b + 2], s1 + c.d * branch[b].c1);
      EXPECT_EQ(sec3[4 * b + 3], s2 + c.d * branch[b].c2);
    }
  }
  // From a zero state the first section computes (diff + 8192) >> 14 without a correction for
  // negative results: -8193 gives -1 >> 14 = -1, and 8192 gives 16384 >> 14 = 1. Word 1 or 5 then
  // holds just d times the branch's first coefficient.
  struct First {
    int32_t diff, d;
  } firsts[] = {{-8193, -1}, {-8192, 0}, {8191, 0}, {8192, 1}};
  for (const First& f : firsts) {
    int32_t st[8] = {};
    const int32_t t = f.diff;
    int16_t out[2];
    rspl_up2int2short(&t, 1, out, st, 1);
    EXPECT_EQ(st[1], f.d * M::kB.c0) << f.diff;
    EXPECT_EQ(st[5], f.d * M::kA.c0) << f.diff;
  }
}

// Full-scale square waves drive the up-by-2 outputs into both clip levels.
TEST(RsplStages, UpByTwoSaturatesFullScaleSquareWaves) {
  std::vector<int16_t> in(64), out(128);
  std::vector<int32_t> lifted(64);
  for (int i = 0; i < 64; ++i) {
    in[i] = (i / 8) % 2 ? -32768 : 32767;
    lifted[i] = M::lift(in[i]);
  }
  for (int which = 0; which < 2; ++which) {
    int32_t st[8] = {};
    if (which == 0)
      rspl_upspl(st, in.data(), out.data(), 128, 1);
    else
      rspl_up2int2short(lifted.data(), 64, out.data(), st, 1);
    int top = 0, bottom = 0;
    for (int16_t v : out) top += v == 32767, bottom += v == -32768;
    EXPECT_GT(top, 0) << which;
    EXPECT_GT(bottom, 0) << which;
  }
}

// The branch sum is reduced to 16 bits by wrap-around, not saturated.
TEST(RsplStages, DownsplWrapsToSixteenBits) {
  // Both inputs are zero, so each expected value is the sum of the halved state words, cut to 16
  // bits. For 70000 that is 35000, and 35000 - 65536 = -30536.
  struct Case {
    int32_t s0, s1;
    int16_t xe, xo, want;
  } cases[] = {
      {32768, 32768, 0, 0, -32768},  // 16384 + 16384
      {70000, 0, 0, 0, -30536},      // the even branch alone wraps
      {65534, 2, 0, 0, -32768},      // 32767 + 1
      {-65538, -2, 0, 0, 32766},     // -32769 wraps to 32767, then -1
  };
  for (const Case& c : cases) {
    int32_t st[2] = {c.s0, c.s1};
    int16_t in[2] = {c.xe, c.xo};
    Guarded<int16_t> out(1);
    rspl_downspl(st, in, out.data(), 1, 1);
    EXPECT_EQ(out[0], c.want) << c.s0;
    EXPECT_TRUE(out.guards_intact());
  }
}

// The fractional stages accept an output at or before their input; both then take
// the one-group path and must agree with the four-lane path of separate buffers.
TEST(RsplStages, FractionalStagesInPlace) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int32_t> any32(INT32_MIN, INT32_MAX);
  // These counts go through the remainders modulo four three times, so the four-lane path is tried
  // with every number of groups left over.
  for (int K = 1; K <= 13; ++K)
    for (int back : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "K " << K << " back " << back);
      std::vector<int32_t> src(4 * K + 6);
      for (auto& v : src) v = any32(rng);
      std::vector<int32_t> sep(3 * K), want(3 * K);
      rspl_32to24(src.data(), sep.data(), K);
      M::s32to24(src.data(), want.data(), K);
      EXPECT_EQ(sep, want);
      std::vector<int32_t> buf(back + src.size());
      std::copy(src.begin(), src.end(), buf.begin() + back);
      // Group k writes up to word 3k + 2, and the next group's input starts at word 4k + 4 or,
      // with back = 8, further on. Working front to back, the output therefore never overwrites
      // input that later groups need.
      rspl_32to24(buf.data() + back, buf.data(), K);
      EXPECT_EQ(std::vector<int32_t>(buf.begin(), buf.begin() + 3 * K), want);

      // A prefix of the same random words is enough, since 3 * K + 6 is below 4 * K + 6.
      std::vector<int32_t> src3(src.begin(), src.begin() + 3 * K + 6);
      std::vector<int32_t> sep3(2 * K), want3(2 * K);
      rspl_48to32(src3.data(), sep3.data(), (size_t)K);
      M::s48to32(src3.data(), want3.data(), (size_t)K);
      EXPECT_EQ(sep3, want3);
      std::vector<int32_t> buf3(back + src3.size());
      std::copy(src3.begin(), src3.end(), buf3.begin() + back);
      rspl_48to32(buf3.data() + back, buf3.data(), (size_t)K);
      EXPECT_EQ(std::vector<int32_t>(buf3.begin(), buf3.begin() + 2 * K), want3);
    }
}

}  // namespace
