// The resampler instance, its rate check and the ratio-3 chains.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dsp/rspl_model.h"
#include "rspl.h"
#include "testing/alloc_hook.h"
#include "testing/guarded.h"
#include "testing/stderr_capture.h"

namespace {

namespace M = rspl_model;

using dyxtest::Guarded;

// The rate pairs of the four codes and the input frames that one block reads.
struct Code {
  // A positive conv is the factor up and a negative one the factor down, as rspl_get_conv reports
  // them.
  int in_rate, out_rate, conv;
  int in_frames(int out_len) const {
    // For 24 output frames this gives 8 input frames at conv 3 and 72 at conv -3. Going up,
    // out_len must be a multiple of conv, or the division drops a part.
    return conv > 0 ? out_len / conv : -conv * out_len;
  }
};
// Tests below pick entries by index, so the order matters: up by 3, up by 2, down by 3, down by 2.
const Code kCodes[] = {{16000, 48000, 3}, {16000, 32000, 2}, {48000, 16000, -3}, {32000, 16000, -2}};

// One channel of one block through the models, on the channel's 32 state words.
void model_block(int conv, int32_t* st, const int16_t* in, int16_t* out, int out_len, int nch) {
  // The ratio-2 codes are a single stage, while ratio 3 runs a chain of stages. The channel count
  // serves as the stride, so the caller passes pointers already moved to the channel's first
  // sample.
  switch (conv) {
    case 3: M::c16to48(st, in, out, out_len, nch); break;
    case 2: M::upspl(st, in, out, out_len, nch); break;
    case -3: M::c48to16(st, in, out, out_len, nch); break;
    default: M::downspl(st, in, out, (size_t)out_len, nch); break;
  }
}

// Runs a whole interleaved stream through a fresh instance, block by block, each
// block's output followed by guards that must survive the call.
std::vector<int16_t> run_instance(const Code& c, int out_len, int nch,
                                  const std::vector<int16_t>& in) {
  rspl_handle* h = rspl_init(c.in_rate, c.out_rate, out_len, nch);
  EXPECT_NE(h, nullptr);
  // ASSERT macros need a function that returns void, so a failed init is recorded by the EXPECT
  // above and ends here with an empty stream.
  if (!h) return {};
  const size_t in_block = (size_t)c.in_frames(out_len) * nch, out_block = (size_t)out_len * nch;
  std::vector<int16_t> out;
  Guarded<int16_t> block((ptrdiff_t)out_block);
  // Input that does not fill a whole block at the end is left out, exactly as in run_model, so the
  // two results keep the same length.
  for (size_t pos = 0; pos + in_block <= in.size(); pos += in_block) {
    // One buffer serves every block. Without the refill, output left from the previous block could
    // stand in for samples that this call failed to write.
    block.refill();
    EXPECT_EQ(rspl_process(h, in.data() + pos, block.data(), nch), 0);
    EXPECT_TRUE(block.guards_intact());
    out.insert(out.end(), block.data(), block.data() + out_block);
  }
  rspl_destroy(h);
  return out;
}

std::vector<int16_t> run_model(const Code& c, int out_len, int nch, const std::vector<int16_t>& in) {
  // Each channel owns 32 words that start at zero and live across all blocks, which mirrors the
  // states of a fresh instance.
  std::vector<int32_t> states(32 * nch);
  const size_t in_block = (size_t)c.in_frames(out_len) * nch, out_block = (size_t)out_len * nch;
  std::vector<int16_t> out;
  for (size_t pos = 0; pos + in_block <= in.size(); pos += in_block) {
    std::vector<int16_t> block(out_block);
    for (int ch = 0; ch < nch; ++ch)
      model_block(c.conv, states.data() + 32 * ch, in.data() + pos + ch, block.data() + ch,
                  out_len, nch);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// An interleaved stream of whole 24-frame output blocks for every code: random
// samples, then full-scale square waves of a different period per channel.
std::vector<int16_t> test_stream(const Code& c, int nch, int blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  // The stream length is set in output frames: 10 blocks are 240 output frames, read from 80 input
  // frames at conv 3 and from 720 at conv -3.
  size_t frames = (size_t)c.in_frames(24) * blocks;
  std::vector<int16_t> s(frames * nch);
  // In the second half the level flips every 5 frames on channel 0, every 8 on channel 1 and every
  // 11 on channel 2, so mixed-up channels give different output.
  for (size_t f = 0; f < frames; ++f)
    for (int ch = 0; ch < nch; ++ch)
      s[f * nch + ch] = f < frames / 2 ? (int16_t)any16(rng)
                                       : ((f / (5 + 3 * ch)) % 2 ? -32768 : 32767);
  return s;
}

// The offsets assume 8-byte pointers. The record's 32 bytes are eight 32-bit words, and the work
// buffer starts right behind them.
TEST(Rspl, RecordLayout) {
  EXPECT_EQ(sizeof(rspl_handle), 32u);
  EXPECT_EQ(offsetof(rspl_handle, conv), 0u);
  EXPECT_EQ(offsetof(rspl_handle, channels), 4u);
  EXPECT_EQ(offsetof(rspl_handle, out_len), 8u);
  EXPECT_EQ(offsetof(rspl_handle, states), 16u);
  EXPECT_EQ(offsetof(rspl_handle, work), 24u);
}

TEST(Rspl, GetConvAcceptsRatiosTwoAndThree) {
  struct Case {
    int in, out, conv;
  } cases[] = {{16000, 48000, 3}, {48000, 16000, -3}, {16000, 32000, 2},
               {32000, 16000, -2}, {8000, 24000, 3},  {44100, 22050, -2}};
  for (const Case& c : cases) {
    // The value 99 is no possible result, so it shows whether the call wrote its output.
    int conv = 99;
    StderrCapture err;
    EXPECT_EQ(rspl_get_conv(c.in, c.out, &conv), 0);
    EXPECT_EQ(conv, c.conv);
    EXPECT_EQ(err.take(), "");
  }
}

TEST(Rspl, GetConvRefusesOtherPairsWithAMessage) {
  const std::string not_multiple =
      "ERROR (rspl_get_conv(): ,713), Warning: resampling rate not multiple of input rate, ";
  const std::string unsupported =
      "ERROR (rspl_get_conv(): ,707), Warning: Don't support the resampling rate, ";
  // Equal rates are refused with conv = -1, a factor down of one. A zero on one side only counts
  // as not a multiple, while two zeros reach the other message with conv = 0.
  struct Case {
    int in, out;
    std::string msg;
  } cases[] = {
      {16000, 16000, unsupported + "in=16000, out=16000, conv = -1\n\n"},
      {16000, 64000, unsupported + "in=16000, out=64000, conv = 4\n\n"},
      {0, 0, unsupported + "in=0, out=0, conv = 0\n\n"},
      {44100, 48000, not_multiple + "in=44100, out=48000\n\n"},
      {0, 16000, not_multiple + "in=0, out=16000\n\n"},
      {16000, 0, not_multiple + "in=16000, out=0\n\n"},
  };
  for (const Case& c : cases) {
    int conv = 99;
    StderrCapture err;
    EXPECT_EQ(rspl_get_conv(c.in, c.out, &conv), -1);
    // A refusal leaves the caller's value alone, even where the message prints a computed ratio.
    EXPECT_EQ(conv, 99);
    EXPECT_EQ(err.take(), c.msg);
  }
}

TEST(Rspl, SizesAndTheOneBlockLayout) {
  // The size is in bytes and covers, in words, 8 for the record, frames + 32 for work and 32 per
  // channel for states. For 480 frames and two channels: 8 + 512 + 64 = 584 words, or 2336 bytes.
  EXPECT_EQ(rspl_size(480, 2), 2336);
  EXPECT_EQ(rspl_size(480, 1), 2208);
  EXPECT_EQ(rspl_size(48, 1), 480);
  // The frames value is the larger of the input and output frames of one block: 480 in for 160 out
  // going down by 3, but 48 out for 16 in going up by 3.
  struct Case {
    int in, out, out_len, channels, frames;
  } cases[] = {{48000, 16000, 160, 1, 480}, {16000, 48000, 48, 1, 48}, {16000, 32000, 10, 3, 10},
               {32000, 16000, 7, 2, 14}};
  for (const Case& c : cases) {
    rspl_handle* h = rspl_init(c.in, c.out, c.out_len, c.channels);
    ASSERT_NE(h, nullptr);
    // Viewing the block as 32-bit words lets the offsets below be checked in the unit of the work
    // buffer and the states.
    int32_t* base = reinterpret_cast<int32_t*>(h);
    EXPECT_EQ(h->work, base + 8);
    EXPECT_EQ(h->states, base + 8 + c.frames + 32);
    EXPECT_EQ((h->states + 32 * c.channels) - base, rspl_size(c.frames, c.channels) / 4);
    EXPECT_EQ(h->out_len, c.out_len);
    EXPECT_EQ(h->channels, c.channels);
    for (int w = 0; w < 32 * c.channels; ++w) ASSERT_EQ(h->states[w], 0);
    rspl_destroy(h);
  }
}

TEST(Rspl, AllocationFailureReleasesEverything) {
  EXPECT_EQ(alloc_hook::check_each_failure([] { return rspl_init(16000, 48000, 48, 2); }, rspl_destroy),
            1);  // one block: record, work buffer and states
}

TEST(Rspl, InitRefusesBadChannelsAndBlockLengths) {
  // The rules behind the rows: at least one channel and a positive length, which must be a
  // multiple of 6 going up by 3 (45 fails) and even going up by 2 or down by 3. The last row fails
  // on its input side: 200000000 outputs need 600000000 input frames, again 2.4e9 bytes of work.
  struct Case {
    int in, out, out_len, channels;
  } cases[] = {
      {16000, 48000, 48, 0},   {16000, 48000, 48, -1},  {16000, 48000, 0, 1},
      {16000, 48000, 45, 1},   {16000, 48000, 3, 1},    {16000, 48000, -6, 1},
      {16000, 32000, 7, 1},    {16000, 32000, 0, 1},    {48000, 16000, 5, 1},
      {48000, 16000, -2, 1},   {32000, 16000, 0, 1},    {32000, 16000, -1, 1},
      {16000, 48000, 600000000, 1},  // 2.4e9 bytes: no positive 32-bit size
      {48000, 16000, 200000000, 2},
  };
  for (const Case& c : cases) {
    StderrCapture err;
    EXPECT_EQ(rspl_init(c.in, c.out, c.out_len, c.channels), nullptr)
        << c.in << " " << c.out << " " << c.out_len << " " << c.channels;
    // Bad channels and lengths are refused silently; only a refused rate pair, as below, prints a
    // message.
    EXPECT_EQ(err.take(), "");
  }
  StderrCapture err;
  EXPECT_EQ(rspl_init(44100, 48000, 48, 1), nullptr);
  EXPECT_EQ(err.take(),
            "ERROR (rspl_get_conv(): ,713), Warning: resampling rate not multiple of input "
            "rate, in=44100, out=48000\n\n");
}

TEST(Rspl, ProcessRefusalsTouchNothing) {
  // A null handle must be detected before anything else is used, since the buffers are null as
  // well. Destroying null does nothing.
  EXPECT_EQ(rspl_process(nullptr, nullptr, nullptr, 1), -1);
  rspl_destroy(nullptr);
  for (const Code& c : kCodes) {
    rspl_handle* h = rspl_init(c.in_rate, c.out_rate, 12, 2);
    ASSERT_NE(h, nullptr);
    // The instance has two channels, but the buffers have room for three because a call below asks
    // for three.
    std::vector<int16_t> in((size_t)c.in_frames(12) * 3, 1000);
    Guarded<int16_t> out(12 * 3);
    // A channel count of zero or less is a successful call with nothing to do, unlike a count
    // above the instance's own, which is an error.
    EXPECT_EQ(rspl_process(h, in.data(), out.data(), 0), 0);
    EXPECT_EQ(rspl_process(h, in.data(), out.data(), -1), 0);
    EXPECT_EQ(rspl_process(h, in.data(), out.data(), 3), -1);
    EXPECT_TRUE(out.same_bytes(Guarded<int16_t>(12 * 3).v));
    for (int w = 0; w < 64; ++w) EXPECT_EQ(h->states[w], 0);
    rspl_destroy(h);
  }
}

TEST(Rspl, ConstantThousandFromAFreshInstance) {
  struct Case {
    Code code;
    std::vector<int16_t> start;
    // The level reached is not exactly 1000 for each code, so it is fixed per code and must hold
    // to the end of the stream.
    int settled;  // -1: alternates 998 (even positions) and 1000 from the twelfth on
  } cases[] = {
      {kCodes[0], {0, 0, 0, 0, 0, 0, 1, 1, 2, 6, 19, 55}, 1002},
      {kCodes[2], {0, 0, 9, 159, 771, 1228, 900, 1024}, 1004},
      {kCodes[1], {13, 97, 335, 737, 1131, 1263, 1085, 858}, 1000},
      {kCodes[3], {404, 1185, 913, 1048, 969, 1018, 987, 1007}, -1},
  };
  for (const Case& c : cases)
    for (int out_len : {12, 24}) {
      SCOPED_TRACE(testing::Message() << c.code.conv << " out_len " << out_len);
      // Both block lengths give 336 output frames: 28 blocks of 12 or 14 blocks of 24. The same
      // expected values therefore apply to both.
      std::vector<int16_t> in((size_t)c.code.in_frames(out_len) * (336 / out_len), 1000);
      std::vector<int16_t> out = run_instance(c.code, out_len, 1, in);
      ASSERT_EQ(out.size(), 336u);
      EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + c.start.size()), c.start);
      for (size_t i = c.settled < 0 ? 11 : 150; i < out.size(); ++i)
        ASSERT_EQ(out[i], c.settled < 0 ? (i % 2 ? 1000 : 998) : c.settled) << i;
    }
}

TEST(Rspl, InstanceMatchesTheChainModels) {
  for (const Code& c : kCodes)
    for (int nch : {1, 2, 3}) {
      // The 240 output frames divide evenly into 10, 5 and 2 blocks of the lengths below, so no
      // input is left over for any of them.
      std::vector<int16_t> in = test_stream(c, nch, 10, 100 + nch);
      // Blocks of 48 and 120 frames also take the ratio-3 chains through their long
      // loop bodies and the units left after them.
      for (int out_len : {24, 48, 120}) {
        SCOPED_TRACE(testing::Message() << c.conv << " channels " << nch << " out_len " << out_len);
        EXPECT_EQ(run_instance(c, out_len, nch, in), run_model(c, out_len, nch, in));
      }
    }
}

TEST(Rspl, OutputDoesNotDependOnTheBlockLength) {
  for (const Code& c : kCodes)
    for (int nch : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.conv << " channels " << nch);
      std::vector<int16_t> in = test_stream(c, nch, 8, 200 + nch);
      std::vector<int16_t> a = run_instance(c, 24, nch, in), b = run_instance(c, 12, nch, in);
      // The length is checked first, because two streams that are equally short or empty would
      // also compare equal.
      EXPECT_EQ(a.size(), (size_t)24 * 8 * nch);
      EXPECT_EQ(a, b);
    }
}

TEST(Rspl, StereoChannelsAreIndependent) {
  for (const Code& c : kCodes) {
    SCOPED_TRACE(c.conv);
    std::vector<int16_t> stereo = test_stream(c, 2, 8, 300);
    std::vector<int16_t> side[2];
    // Even positions belong to channel 0 and odd ones to channel 1. Each side is then run through
    // its own mono instance, which must give what the stereo instance gave for that channel.
    for (size_t i = 0; i < stereo.size(); ++i) side[i % 2].push_back(stereo[i]);
    std::vector<int16_t> both = run_instance(c, 24, 2, stereo);
    for (int ch = 0; ch < 2; ++ch) {
      std::vector<int16_t> mono = run_instance(c, 24, 1, side[ch]), picked;
      for (size_t i = ch; i < both.size(); i += 2) picked.push_back(both[i]);
      EXPECT_EQ(picked, mono) << ch;
    }
  }
}

TEST(Rspl, SilenceGivesSilence) {
  for (const Code& c : kCodes)
    for (int nch : {1, 2}) {
      std::vector<int16_t> in((size_t)c.in_frames(24) * nch * 4, 0);
      for (int16_t v : run_instance(c, 24, nch, in)) ASSERT_EQ(v, 0) << c.conv;
    }
}

// Full-scale square waves clip at both bounds rather than wrap in the all-pass chains.
TEST(Rspl, SquareWavesSaturateInTheAllPassChains) {
  // Down by 2 is left out because its single stage wraps to 16 bits and does not clip.
  for (const Code& c : {kCodes[0], kCodes[1], kCodes[2]}) {
    std::vector<int16_t> in = test_stream(c, 1, 8, 400);
    std::vector<int16_t> out = run_instance(c, 24, 1, in);
    int top = 0, bottom = 0;
    for (int16_t v : out) top += v == 32767, bottom += v == -32768;
    EXPECT_GT(top, 0) << c.conv;
    EXPECT_GT(bottom, 0) << c.conv;
  }
}

// The chains called directly share one work buffer between channels and never read
// a work word that the call has not written.
TEST(Rspl, ChainsCalledDirectlyWithAnExactWorkBuffer) {
  std::mt19937 rng(500);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  for (int out_len : {6, 12, 48}) {
    for (int up = 0; up < 2; ++up) {
      SCOPED_TRACE(testing::Message() << "out_len " << out_len << " up " << up);
      int in_len = up ? out_len / 3 : 3 * out_len;
      std::vector<int16_t> in((size_t)in_len * 2);
      for (auto& v : in) v = (int16_t)any16(rng);
      // Going up, the chain gets two words per input sample plus 16; going down, one word per
      // input sample plus 16. For out_len 6 that is 20 and 34 words.
      std::vector<int32_t> work(up ? 2 * (out_len / 3) + 16 : 3 * out_len + 16);
      std::vector<int32_t> st(64), st_model(64);
      // The expected buffer starts as a copy, so positions that neither side writes still compare
      // equal.
      Guarded<int16_t> out((ptrdiff_t)out_len * 2), want = out;
      for (int call = 0; call < 3; ++call) {
        // New random words before each round expose a chain that depends on old work contents,
        // since the models take no work buffer. Channel 1 then finds what channel 0 left there,
        // which must not matter either.
        for (auto& w : work) w = (int32_t)rng();
        for (int ch = 0; ch < 2; ++ch) {
          if (up) {
            rspl_16to48(st.data() + 32 * ch, in.data() + ch, out.data() + ch, out_len,
                        work.data(), 2);
            M::c16to48(st_model.data() + 32 * ch, in.data() + ch, want.data() + ch, out_len, 2);
          } else {
            rspl_48to16(st.data() + 32 * ch, in.data() + ch, out.data() + ch, out_len,
                        work.data(), 2);
            M::c48to16(st_model.data() + 32 * ch, in.data() + ch, want.data() + ch, out_len, 2);
          }
        }
        EXPECT_EQ(out, want);
        // The states run on through all three rounds, so an error in the saved history also shows
        // in later output.
        EXPECT_EQ(st, st_model);
      }
    }
  }
}

}  // namespace
