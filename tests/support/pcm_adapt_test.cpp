// Channel-adapting converters: byte images, valid widths, silent and skipped channels,
// and a model of reading and writing over every width and count case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dyx_pcm.h"
#include "support/pcm_testing.h"

using namespace pcmtest;

namespace {

// Checks the channel-adapting PCM converters against hand-worked byte images and against a scalar
// model of both directions. cw sets the container size for reads and writes alike: two bytes at 16
// bits, three at 24 and four at other widths, so 8 or 20 bits still use four. Image tests send
// single samples through read1 and write1, and model tests run each pair of widths over each
// shape. Model results are compared as bit patterns, so one step of rounding or a minus zero
// fails. The writers clamp their float input in place, so original values must be copied before
// the call.
int cw(int bits) { return bits == 16 ? 2 : bits == 24 ? 3 : 4; }

// The unused top bits are shifted out before the sign is taken, so their content does not matter:
// at 16 bits with 12 valid, 0x0FFF and 0xFFFF both become 0xFFF0, which is -16. The scale comes
// from bits, not vb.
float model_read(const uint8_t* p, int bits, int vb) {
  const int w = cw(bits);
  const int s = bits > vb ? bits - vb : 0;
  const int64_t u = (container_value(p, w, false) << s) & ((int64_t(1) << (8 * w)) - 1);
  // A product with a rounded reciprocal can differ from a division in the last place, so this form
  // is part of the expected result. At 32 bits the divisor rounds up to 2^31 and r is exactly
  // 2^-31.
  const float r = 1.0f / float((int64_t(1) << (bits - 1)) - 1);
  return float(signed_value(u, w)) * r;
}

// The container bytes of x and the element after the clamp.
struct Written {
  uint8_t bytes[4];
  float clamped;
};
// Full scale follows the narrower of the two widths, unlike the read scale. Bits above vb are
// cleared, so a negative code is not sign-extended: -1.0 at 24 bits with 16 valid gives -32767,
// kept as 0x008001. The shift in model_read brings the sign back.
Written model_write(float x, int bits, int vb) {
  const int w = cw(bits);
  const int v = vb < bits ? vb : bits;
  float e = float((int64_t(1) << (v - 1)) - 1);
  // Four-byte containers with fewer than eight spare bits lose 100 from full scale, also when vb
  // exceeds bits. The subtraction is done in float: at 32/32, 2^31 - 100 rounds to 2^31 - 128, so
  // 1.0 becomes 0x7FFFFF80. At 32/24 there are eight spare bits and full scale stays 8388607.
  if (w == 4 && bits - vb <= 7) e = e - 100.0f;
  Written out{};
  float p;
  if (x >= 1.0f) {
    out.clamped = 1.0f;
    p = e;
  } else if (x <= -1.0f) {
    out.clamped = -1.0f;
    p = -e;
  } else {
    out.clamped = x;
    p = x * e;
  }
  // NaN fails both range tests above and arrives as a NaN product. Converting that to an integer
  // is undefined in C++, so it gets code 0 first.
  int64_t code = std::isnan(p) ? 0 : int64_t(std::round(p));
  // Only bits vb to bits - 1 are cleared. In a four-byte container at 20 bits with 12 valid, bits
  // 20 to 31 of a negative code stay set.
  if (vb < bits) code &= ~(((int64_t(1) << (bits - vb)) - 1) << vb);
  code_bytes(code, w, false, out.bytes);
  return out;
}

float read1(std::vector<uint8_t> in, int bits, int vb) {
  Channels out(1, 1);
  EXPECT_EQ(Dalmir_bytes2floats(in.data(), out.ptr.data(), 1, 1, 1, bits, vb), 1);
  EXPECT_TRUE(out.intact());
  return out.arr[0][0];
}

TEST(PcmAdapt, ReadsByteImages) {
  const float r16 = 1.0f / 32767.0f;
  // A vb above bits acts like bits (32/40). At 32 bits the largest code rounds up to 2^31 as a
  // float and reads as exactly 1.0, while at 32/24 the shifted code 0x7FFFFF00 fits a float and
  // stops 2^-23 short.
  struct Case {
    std::vector<uint8_t> in;
    int bits, vb;
    float want;
  } cases[] = {
      {{0xFF, 0x7F}, 16, 16, 1.0f},
      {{0x01, 0x80}, 16, 16, -1.0f},
      {{0x00, 0x80}, 16, 16, -32768.0f * r16},
      {{0xFF, 0x0F}, 16, 12, -16.0f * r16},
      {{0xFF, 0xFF}, 16, 12, -16.0f * r16},
      {{0xFF, 0xFF, 0x00}, 24, 16, -256.0f * (1.0f / 8388607.0f)},
      {{0xFF, 0xFF, 0xFF}, 24, 16, -256.0f * (1.0f / 8388607.0f)},
      {{0xFF, 0xFF, 0x7F, 0x00}, 32, 24, 1.0f - std::ldexp(1.0f, -23)},
      {{0xFF, 0xFF, 0xFF, 0x00}, 32, 24, -std::ldexp(1.0f, -23)},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 32, 32, 1.0f},
      {{0x00, 0x00, 0x00, 0x80}, 32, 40, -1.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(bits(read1(c.in, c.bits, c.vb)), bits(c.want)) << c.bits << "/" << c.vb;
  // The fixed-width reader at 32 bits.
  struct Fixed {
    uint8_t in[4];
    float want;
  } fixed[] = {{{0xFF, 0xFF, 0xFF, 0x7F}, 1.0f}, {{0x00, 0x00, 0x00, 0x80}, -1.0f}};
  for (const auto& c : fixed) {
    Channels out(1, 1);
    EXPECT_EQ(DLMR_STREAM_Byte2Float(c.in, out.ptr.data(), 1, 1, 1, 32), 1);
    EXPECT_EQ(bits(out.arr[0][0]), bits(c.want));
    EXPECT_TRUE(out.intact());
  }
  // The reading scales' bit patterns.
  EXPECT_EQ(bits(read1({1, 0}, 16, 16)), 0x38000100u);
  // Code 1 reads back as the scale itself. 1/8388607 lies one float step above 2^-23, while the
  // 32-bit scale is a plain power of two.
  EXPECT_EQ(bits(read1({1, 0, 0}, 24, 24)), 0x34000001u);
  EXPECT_EQ(bits(read1({1, 0, 0, 0}, 32, 32)), 0x30000000u);
}

// x is taken by reference because the writer clamps it where it stands, and the caller checks the
// value left there.
std::vector<uint8_t> write1(float& x, int bits, int vb) {
  const int w = cw(bits);
  Guarded<uint8_t> out(w);
  float* in[1] = {&x};
  EXPECT_EQ(Dalmir_floats2bytes(in, out.data(), 1, 1, 1, bits, vb), 0);
  EXPECT_TRUE(out.guards_intact());
  return std::vector<uint8_t>(out.data(), out.data() + w);
}

// Rounding half away from zero shows at 16 bits: 0.5 * 32767 is 16383.5 and gives 0x4000. The
// float just below 1.0 also reaches 32767, yet keeps its own value because it is not clamped.
TEST(PcmAdapt, WritesByteImagesAndClampsInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x;
    int bits, vb;
    std::vector<uint8_t> want;
    float after;
  } cases[] = {
      {1.0f, 32, 32, {0x80, 0xFF, 0xFF, 0x7F}, 1.0f},
      {-1.0f, 32, 32, {0x80, 0x00, 0x00, 0x80}, -1.0f},
      {0.5f, 32, 32, {0xC0, 0xFF, 0xFF, 0x3F}, 0.5f},
      {1.0f, 32, 24, {0xFF, 0xFF, 0x7F, 0x00}, 1.0f},
      {-1.0f, 32, 24, {0x01, 0x00, 0x80, 0x00}, -1.0f},
      {3.0f, 32, 25, {0x9B, 0xFF, 0xFF, 0x00}, 1.0f},  // 16777115
      {1.0f, 32, 31, {0x80, 0xFF, 0xFF, 0x3F}, 1.0f},  // 2^30 - 100 rounds to 2^30 - 128
      {1.0f, 32, 26, {0x9C, 0xFF, 0xFF, 0x01}, 1.0f},  // 2^25 - 100
      {-1.0f, 24, 24, {0x01, 0x00, 0x80}, -1.0f},
      {1.0f, 24, 16, {0xFF, 0x7F, 0x00}, 1.0f},
      {-1.0f, 24, 16, {0x01, 0x80, 0x00}, -1.0f},
      {-1.0f / 32767.0f, 24, 16, {0xFF, 0xFF, 0x00}, -1.0f / 32767.0f},
      {1.5f, 16, 16, {0xFF, 0x7F}, 1.0f},
      {-2.0f, 16, 16, {0x01, 0x80}, -1.0f},
      {nan, 16, 16, {0x00, 0x00}, nan},
      {0.5f, 16, 16, {0x00, 0x40}, 0.5f},
      {std::nextafter(1.0f, 0.0f), 16, 16, {0xFF, 0x7F}, std::nextafter(1.0f, 0.0f)},
      {1.0f, 16, 12, {0xFF, 0x07}, 1.0f},
      {-1.0f, 16, 12, {0x01, 0x08}, -1.0f},
      {1.0f, 16, 8, {0x7F, 0x00}, 1.0f},
      {1.0f, 24, 30, {0xFF, 0xFF, 0x7F}, 1.0f},
  };
  for (const auto& c : cases) {
    float x = c.x;
    EXPECT_EQ(write1(x, c.bits, c.vb), c.want) << c.x << " at " << c.bits << "/" << c.vb;
    // A NaN never equals itself, so the value left behind is compared by its bits.
    EXPECT_EQ(bits(x), bits(c.after));
  }
  // The fixed-width pair equals the valid-width pair with valid_bits = bits.
  float one = 1.0f;
  float* in[1] = {&one};
  uint8_t out[4];
  EXPECT_EQ(DLMR_STREAM_Float2Byte(in, out, 1, 1, 1, 32), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x80, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(DLMR_STREAM_Float2Byte(in, out, 1, 1, 1, 24), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0x7F}));
}

// Counts may be zero or negative, and the two channel counts need not match.
struct Shape {
  int in_ch, out_ch, frames;
};
// Long shapes reach the whole blocks of 1, 2 and 4 interleaved channels with all or
// some of them converted, the groups of four frames and the element tails.
const Shape kShapes[] = {{2, 2, 5},  {2, 3, 2},  {4, 2, 3},   {1, 1, 1},  {3, 3, 7},   {0, 2, 3},
                         {2, 0, 3},  {-1, 2, 3}, {3, 1, 0},   {2, 2, -2}, {-2, 2, -3}, {1, 1, 70},
                         {2, 2, 37}, {4, 4, 21}, {2, 1, 19},  {1, 2, 35}, {4, 3, 9},   {3, 4, 13},
                         {2, 4, 11}, {4, 2, 9},  {5, 5, 9}};

struct Widths {
  int bits, vb;
};
// A vb of b - 8 or b - 7 sits on either side of the model's full-scale reduction, and b + 5 goes
// past the width. Values below 1 are dropped and duplicates kept: b = 2 yields 1, 1, 2, 7 and 12.
std::vector<Widths> width_cases() {
  std::vector<Widths> out;
  for (int b : {16, 24, 32, 20, 8, 2, 31})
    for (int vb : {1, b - 8, b - 7, b - 1, b, b + 5, 12})
      if (vb >= 1) out.push_back({b, vb});
  return out;
}

TEST(PcmAdapt, ReadersMatchModel) {
  std::mt19937 rng(301);
  for (const Widths wd : width_cases())
    for (const Shape s : kShapes) {
      SCOPED_TRACE(testing::Message() << wd.bits << "/" << wd.vb << " bits, in " << s.in_ch << ", out "
                                      << s.out_ch << ", frames " << s.frames);
      const int w = cw(wd.bits);
      // out_ch plays no part here: with no output channels the reader still reports its frames.
      const bool any = s.in_ch >= 1 && s.frames >= 1;
      const auto in = random_bytes(rng, any ? s.frames * s.in_ch * w : 0);
      // Channels below m are converted; inputs from m up are skipped and outputs from m up are
      // silent.
      const int m = std::max(0, std::min(s.in_ch, s.out_ch));
      for (bool fixed : {false, true}) {
        // The fixed-width functions take no vb, so the model applies to them only where vb equals
        // bits.
        if (fixed && wd.vb != wd.bits) continue;
        Channels out(s.out_ch, s.frames);
        const int got = fixed ? DLMR_STREAM_Byte2Float(in.data(), out.ptr.data(), s.in_ch, s.out_ch, s.frames, wd.bits)
                              : Dalmir_bytes2floats(in.data(), out.ptr.data(), s.in_ch, s.out_ch, s.frames, wd.bits, wd.vb);
        EXPECT_EQ(got, any ? s.frames : 0);
        // With no input channels the outputs are left as they were, not silenced. The writer
        // differs: it fills its frames with zeros in that case.
        if (!any || s.out_ch <= 0) {
          EXPECT_TRUE(out.untouched());
        }
        for (int f = 0; any && f < s.frames; ++f)
          for (int j = 0; j < s.out_ch; ++j) {
            // The stride is in_ch even when inputs are skipped: for shape {4, 2, 3}, channel 1 of
            // frame 2 is container 9.
            const float want = j < m ? model_read(&in[size_t((f * s.in_ch + j) * w)], wd.bits, wd.vb) : 0.0f;
            EXPECT_EQ(bits(out.arr[size_t(j)][f]), bits(want)) << j << "," << f;
          }
        EXPECT_TRUE(out.intact());
      }
    }
}

TEST(PcmAdapt, WritersMatchModel) {
  std::mt19937 rng(302);
  for (const Widths wd : width_cases())
    for (const Shape s : kShapes) {
      SCOPED_TRACE(testing::Message() << wd.bits << "/" << wd.vb << " bits, in " << s.in_ch << ", out "
                                      << s.out_ch << ", frames " << s.frames);
      const int w = cw(wd.bits);
      const int m = std::max(0, std::min(s.in_ch, s.out_ch));
      const int frames = s.frames > 0 ? s.frames : 0;
      const auto pool = edge_floats(rng, 16);
      for (bool fixed : {false, true}) {
        if (fixed && wd.vb != wd.bits) continue;
        // Only the first m arrays exist: the rest must not be read.
        Channels in(m, frames);
        // Slots from m up stay null, so following one would fail at once. One slot is kept even
        // for an in_ch of 0 or less, because an empty vector may hand out a null pointer, and a
        // null array makes the writer convert nothing.
        std::vector<float*> ptr(size_t(std::max(s.in_ch, 1)), nullptr);
        for (int j = 0; j < m; ++j) {
          ptr[size_t(j)] = in.ptr[size_t(j)];
          for (int f = 0; f < frames; ++f) in.arr[size_t(j)][f] = pool[size_t(j * 7 + f) % pool.size()];
        }
        const Channels in0 = in;
        // in_ch is left out: shape {-1, 2, 3} at 16 bits still expects 12 zero bytes.
        const int size = s.out_ch > 0 ? frames * s.out_ch * w : 0;
        Guarded<uint8_t> out(size);
        const int got = fixed ? DLMR_STREAM_Float2Byte(ptr.data(), out.data(), s.in_ch, s.out_ch, s.frames, wd.bits)
                              : Dalmir_floats2bytes(ptr.data(), out.data(), s.in_ch, s.out_ch, s.frames, wd.bits, wd.vb);
        EXPECT_EQ(got, 0);
        for (int f = 0; f < frames && s.out_ch > 0; ++f)
          for (int j = 0; j < s.out_ch; ++j) {
            uint8_t want[4] = {0, 0, 0, 0};
            float after = 0.0f;
            if (j < m) {
              const Written wr = model_write(in0.arr[size_t(j)][f], wd.bits, wd.vb);
              std::memcpy(want, wr.bytes, 4);
              after = wr.clamped;
              EXPECT_EQ(bits(in.arr[size_t(j)][f]), bits(after)) << j << "," << f;
            }
            EXPECT_EQ(std::memcmp(&out[(f * s.out_ch + j) * w], want, size_t(w)), 0)
                << j << "," << f << ": " << (j < m ? in0.arr[size_t(j)][f] : 0.0f);
          }
        EXPECT_TRUE(out.guards_intact());
        EXPECT_TRUE(in.intact());
      }
    }
}

// bits must lie in 2..32 and vb must be at least 1. The first five pairs break the first rule, the
// last three the second.
TEST(PcmAdapt, UndefinedWidthsAndNullBuffersConvertNothing) {
  std::vector<uint8_t> bytes(64, 0x11);
  Channels chans(2, 4);
  for (auto& a : chans.arr)
    for (int f = 0; f < 4; ++f) a[f] = 0.5f;
  const Channels chans0 = chans;
  for (const Widths wd : std::vector<Widths>{{0, 16}, {1, 1}, {33, 33}, {64, 16}, {-16, 16}, {16, 0},
                                             {24, -1}, {32, INT32_MIN}}) {
    SCOPED_TRACE(testing::Message() << wd.bits << "/" << wd.vb);
    Channels out(2, 4);
    EXPECT_EQ(Dalmir_bytes2floats(bytes.data(), out.ptr.data(), 2, 2, 4, wd.bits, wd.vb), 0);
    EXPECT_TRUE(out.untouched());
    Guarded<uint8_t> b(32);
    EXPECT_EQ(Dalmir_floats2bytes(chans.ptr.data(), b.data(), 2, 2, 4, wd.bits, wd.vb), 0);
    // The writer returns 0 on success too, so only a buffer that still matches a fresh one shows
    // that nothing was written.
    EXPECT_TRUE(b.same_bytes(Guarded<uint8_t>(32).v));
    // The five pairs with undefined bits pass this test; the other three are wrong only in vb,
    // which the fixed-width functions do not take.
    if (wd.vb == wd.bits || wd.vb == 16) {
      EXPECT_EQ(DLMR_STREAM_Byte2Float(bytes.data(), out.ptr.data(), 2, 2, 4, wd.bits),
                wd.bits >= 2 && wd.bits <= 32 ? 4 : 0);
      EXPECT_EQ(DLMR_STREAM_Float2Byte(chans.ptr.data(), b.data(), 2, 2, 4, wd.bits), 0);
      if (wd.bits < 2 || wd.bits > 32) {
        EXPECT_TRUE(out.untouched());
        EXPECT_TRUE(b.same_bytes(Guarded<uint8_t>(32).v));
      }
    }
  }
  for (int j = 0; j < 2; ++j) EXPECT_TRUE(chans.arr[size_t(j)].same_bytes(chans0.arr[size_t(j)].v));
  // Null buffers; the channel pointers are not looked at.
  Channels out(2, 4);
  EXPECT_EQ(Dalmir_bytes2floats(nullptr, out.ptr.data(), 2, 2, 4, 16, 16), 0);
  EXPECT_EQ(Dalmir_bytes2floats(bytes.data(), nullptr, 2, 2, 4, 16, 16), 0);
  EXPECT_EQ(DLMR_STREAM_Byte2Float(nullptr, out.ptr.data(), 2, 2, 4, 16), 0);
  EXPECT_TRUE(out.untouched());
  Guarded<uint8_t> b(32);
  EXPECT_EQ(Dalmir_floats2bytes(nullptr, b.data(), 2, 2, 4, 16, 16), 0);
  EXPECT_EQ(DLMR_STREAM_Float2Byte(chans.ptr.data(), nullptr, 2, 2, 4, 16), 0);
  EXPECT_TRUE(b.same_bytes(Guarded<uint8_t>(32).v));
}

TEST(PcmAdapt, ChannelsAreAdaptedFrameByFrame) {
  // Four input channels to two: frame 1 of channel 0 comes from container 4.
  for (int b : {16, 24, 32}) {
    const int w = cw(b);
    std::vector<uint8_t> in(size_t(8 * w), 0);
    // Stepping by the two output channels would put frame 1 at container 2 and read 0.
    in[size_t(4 * w)] = 7;
    Channels out(2, 2);
    EXPECT_EQ(DLMR_STREAM_Byte2Float(in.data(), out.ptr.data(), 4, 2, 2, b), 2);
    EXPECT_EQ(bits(out.arr[0][1]), bits(model_read(&in[size_t(4 * w)], b, b)));
    EXPECT_GT(out.arr[0][1], 0.0f);
  }
  // Two input channels to three at 16 bits: six bytes a frame, the last two silent.
  float l[2] = {0.25f, -0.25f}, r[2] = {1.0f, -1.0f};
  float* in[2] = {l, r};
  Guarded<uint8_t> out(12);
  EXPECT_EQ(DLMR_STREAM_Float2Byte(in, out.data(), 2, 3, 2, 16), 0);
  // 0.25 * 32767 is 8191.75, which rounds to 8192 or 0x2000; -0.25 gives 0xE000. Silent containers
  // close each frame rather than the buffer.
  const std::vector<uint8_t> want = {0x00, 0x20, 0xFF, 0x7F, 0, 0, 0x00, 0xE0, 0x01, 0x80, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + 12), want);
  EXPECT_TRUE(out.guards_intact());
}

// -32768 is not in the list, since a full scale of 32767 leaves no float that writes it.
TEST(PcmAdapt, NarrowCodesRoundTripThroughWiderContainers) {
  // A 16-bit code written with 16 valid bits into a 24-bit container reads back as
  // float(v * 256) * r, negative codes included.
  const float r = 1.0f / 8388607.0f;
  for (int v : {-32767, -12345, -1, 0, 1, 255, 32767}) {
    float x = float(v) / 32767.0f;
    // For v = -1 the container holds 0x00FFFF. The read shifts it to 0xFFFF00, which is -256, so
    // the sign survives although the top byte was stored as zero.
    const auto bytes = write1(x, 24, 16);
    EXPECT_EQ(bits(read1(bytes, 24, 16)), bits(float(v * 256) * r)) << v;
  }
}

}  // namespace
