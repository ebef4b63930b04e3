// PCM containers to floats and back: byte images, clamps and a scalar model over
// random and edge inputs, every depth, mode and count case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dyx_pcm.h"
#include "support/pcm_container.h"
#include "support/pcm_testing.h"

using namespace pcmtest;

namespace {

// Checks the converters between PCM containers and floats in three layouts: one flat run, one
// array per channel, and one buffer of channel blocks. Hand-worked byte images pin single samples,
// and model_decode and model_encode predict the rest. In the two channel layouts the containers
// are interleaved by frame; the flat calls also take a mode, where 0 is low byte first and 1 high
// byte first. The writers clamp their float input in place, so the model tests copy it first, then
// check both the bytes and what is left in the floats.
float model_decode(const uint8_t* p, int w, bool be) {
  const int64_t v = signed_value(container_value(p, w, be), w);
  // The quotient is rounded once, which a product with a reciprocal would not match in every case.
  // The most negative code lands a little below -1.0, at -32768/32767.
  if (w == 2) return float(v) / 32767.0f;
  if (w == 3) return float(v) / 8388607.0f;
  // The step from int32 to float rounds to 24 significant bits, so 0x7FFFFFFF becomes 2^31 and
  // reads as exactly 1.0. The scaling after it is exact.
  return float(int32_t(v)) * std::ldexp(1.0f, -31);
}

struct Encoded {
  int64_t code;
  float clamped;  // the input element after the call
};

// away picks rounding half away from zero, which the datapoint writer uses; the flat and
// datastream writers drop the fraction. At 2.5 that is 3 against 2, and at -2.5 it is -3 against
// -2.
Encoded model_encode(float x, int w, bool away) {
  const float scale = w == 2 ? 32767.0f : w == 3 ? 8388607.0f : 2147483648.0f;
  // At four bytes the scale 2^31 is one more than an int32 can hold, so the top code is set apart.
  // The negative limit needs no such case, as -2^31 fits; the narrower widths stop at -32767 and
  // -8388607.
  if (x >= 1.0f) return {w == 4 ? 2147483647 : int64_t(scale), 1.0f};
  if (x <= -1.0f) return {-int64_t(scale), -1.0f};
  // NaN gets past both comparisons and must be caught before the conversion to an integer, which
  // is undefined for it. The element keeps its NaN.
  if (std::isnan(x)) return {0, x};
  const float p = x * scale;
  return {int64_t(away ? std::round(p) : std::trunc(p)), x};
}

// Depths other than 16, 24 and 32 take a default path, for which width gives 0. There the flat
// pair and the datapoint reader move one byte a sample, while the datastream pair and the
// datapoint writer copy whole 4-byte floats.
const int kDepths[] = {16, 24, 32, 8, 20, 0};
// A negative count converts nothing, yet still shows in the flat functions' results.
const int kCounts[] = {0, 1, 2, 3, 4, 5, 7, 61, -2};

TEST(PcmFloat, BigOrSmallIsLittleEndianMode) { EXPECT_EQ(dyx_bigorsmall(), 0); }

TEST(PcmFloat, DecodesByteImages) {
  // Mode sets the byte order: {0x01, 0x02} is 258 in mode 1 and 513 in mode 0. On the default path
  // it makes no difference, and 0xFF reads as 255.0 without scaling.
  struct Case {
    std::vector<uint8_t> in;
    int bits, mode;
    float want;
  } cases[] = {
      {{0xFF, 0x7F}, 16, 0, 1.0f},
      {{0x01, 0x80}, 16, 0, -1.0f},
      {{0x00, 0x80}, 16, 0, -32768.0f / 32767.0f},
      {{0x01, 0x02}, 16, 1, 258.0f / 32767.0f},
      {{0x01, 0x02}, 16, 0, 513.0f / 32767.0f},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 32, 0, 1.0f},
      {{0x00, 0x00, 0x00, 0x80}, 32, 0, -1.0f},
      {{0x7F, 0xFF, 0xFF, 0xFF}, 32, 1, 1.0f},
      {{0x00, 0x00, 0x80}, 24, 0, -8388608.0f / 8388607.0f},
      {{0x80, 0x00, 0x00}, 24, 1, -8388608.0f / 8388607.0f},
      {{0xFF, 0xFF, 0x7F}, 24, 0, 1.0f},
      {{0xFF}, 8, 0, 255.0f},
      {{0xFF}, 20, 1, 255.0f},
      {{0xFF}, 0, 2, 255.0f},
  };
  for (const auto& c : cases) {
    Guarded<float> out(1);
    EXPECT_EQ(dyx_bytes2floats(c.in.data(), out.data(), 1, c.bits, c.mode), 1);
    EXPECT_EQ(bits(out[0]), bits(c.want)) << c.bits << " bits, mode " << c.mode;
    EXPECT_TRUE(out.guards_intact());
  }
  // 0.5 at 32 bits is exact; the low bit of 2^31 - 1 rounds away in the conversion.
  EXPECT_EQ(bits(model_decode(std::vector<uint8_t>{0, 0, 0, 0x40}.data(), 4, false)), bits(0.5f));
}

// The writers differ in more than layout: datapoint rounds where the others truncate, and
// datastream reports samples where the others report container bytes.
enum class Writer { flat, datapoint, datastream };

// Encodes one element with the chosen writer; returns its bytes and the element.
std::vector<uint8_t> encode_one(Writer wr, float& x, int bits, int mode) {
  // bits has to be 16, 24 or 32 here. On the default path w would be 0, which leaves no room for
  // the output and makes the expected count wrong.
  const int w = width(bits);
  Guarded<uint8_t> out(w);
  float* chans[1] = {&x};
  int got = 0;
  // mode reaches the flat writer alone, so the other two can only be given little-endian images.
  switch (wr) {
    case Writer::flat: got = dyx_floats2bytes(&x, out.data(), 1, bits, mode); break;
    case Writer::datapoint: got = dyx_floats2bytes_datapoint(chans, out.data(), 1, 1, bits); break;
    case Writer::datastream: got = dyx_floats2bytes_datastream(&x, out.data(), 1, 1, bits); break;
  }
  EXPECT_EQ(got, wr == Writer::datastream ? 1 : w);
  EXPECT_TRUE(out.guards_intact());
  return std::vector<uint8_t>(out.data(), out.data() + w);
}

TEST(PcmFloat, EncodesByteImagesAndClampsInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // below1 * 32767 is just under 32767, so truncation gives 0x7FFE and rounding 0x7FFF. At 24 bits
  // the product becomes 8388606.5 as a float, and half away from zero still reaches 8388607.
  const float below1 = std::nextafter(1.0f, 0.0f);
  // Scaled by 2^31 this is exactly 2.5. Trying both signs tells truncation from rounding down, and
  // rounding half away from rounding half to even.
  const float five = std::ldexp(5.0f, -32);
  struct Case {
    Writer wr;
    float x;
    int bits, mode;
    std::vector<uint8_t> want;
    float after;
  } cases[] = {
      {Writer::flat, 1.5f, 16, 0, {0xFF, 0x7F}, 1.0f},
      {Writer::flat, -1.0f, 16, 0, {0x01, 0x80}, -1.0f},
      {Writer::flat, -2.0f, 16, 0, {0x01, 0x80}, -1.0f},
      {Writer::flat, nan, 16, 0, {0x00, 0x00}, nan},
      {Writer::flat, 1.5f, 16, 1, {0x7F, 0xFF}, 1.0f},
      {Writer::flat, -1.0f, 16, 1, {0x80, 0x01}, -1.0f},
      {Writer::flat, 2.0f, 24, 0, {0xFF, 0xFF, 0x7F}, 1.0f},
      {Writer::flat, -1.0f, 24, 1, {0x80, 0x00, 0x01}, -1.0f},
      {Writer::flat, 1.0f, 24, 1, {0x7F, 0xFF, 0xFF}, 1.0f},
      {Writer::flat, -1.5f, 24, 0, {0x01, 0x00, 0x80}, -1.0f},
      {Writer::flat, 1.0f, 32, 0, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},
      {Writer::flat, -1.0f, 32, 0, {0x00, 0x00, 0x00, 0x80}, -1.0f},
      {Writer::flat, 1.0f, 32, 1, {0x7F, 0xFF, 0xFF, 0xFF}, 1.0f},
      {Writer::flat, -1.0f, 32, 1, {0x80, 0x00, 0x00, 0x00}, -1.0f},
      {Writer::datapoint, 1.0f, 32, 0, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},
      {Writer::datastream, -3.0f, 32, 0, {0x00, 0x00, 0x00, 0x80}, -1.0f},
      // Truncation against rounding half away, just below full scale and at 2.5.
      {Writer::flat, below1, 16, 0, {0xFE, 0x7F}, below1},
      {Writer::datapoint, below1, 16, 0, {0xFF, 0x7F}, below1},
      {Writer::datastream, below1, 24, 0, {0xFE, 0xFF, 0x7F}, below1},
      {Writer::datapoint, below1, 24, 0, {0xFF, 0xFF, 0x7F}, below1},
      {Writer::datapoint, below1, 32, 0, {0x80, 0xFF, 0xFF, 0x7F}, below1},
      {Writer::flat, five, 32, 0, {0x02, 0, 0, 0}, five},
      {Writer::datastream, five, 32, 0, {0x02, 0, 0, 0}, five},
      {Writer::datapoint, five, 32, 0, {0x03, 0, 0, 0}, five},
      {Writer::flat, -five, 32, 0, {0xFE, 0xFF, 0xFF, 0xFF}, -five},
      {Writer::datastream, -five, 32, 0, {0xFE, 0xFF, 0xFF, 0xFF}, -five},
      {Writer::datapoint, -five, 32, 0, {0xFD, 0xFF, 0xFF, 0xFF}, -five},
      {Writer::datapoint, nan, 24, 0, {0, 0, 0}, nan},
  };
  for (const auto& c : cases) {
    float x = c.x;
    EXPECT_EQ(encode_one(c.wr, x, c.bits, c.mode), c.want) << c.x << " at " << c.bits << " bits";
    EXPECT_EQ(bits(x), bits(c.after)) << c.x << " at " << c.bits << " bits";
  }
}

TEST(PcmFloat, FlatPairMatchesModel) {
  std::mt19937 rng(101);
  for (int b : kDepths)
    for (int mode : {0, 1})
      for (int n : kCounts) {
        const int w = width(b);
        SCOPED_TRACE(testing::Message() << b << " bits, mode " << mode << ", n " << n);
        // Bytes to floats.
        const auto in = random_bytes(rng, n * (w ? w : 1));
        Guarded<float> out(n);
        EXPECT_EQ(dyx_bytes2floats(in.data(), out.data(), n, b, mode), n);
        for (int i = 0; i < n; ++i) {
          const float want = w ? model_decode(&in[i * w], w, mode == 1) : float(in[i]);
          EXPECT_EQ(bits(out[i]), bits(want)) << i;
        }
        EXPECT_TRUE(out.guards_intact());
        if (w == 0) continue;  // the default encoder has its own test
        // Floats to bytes.
        auto x = edge_floats(rng, 24);
        // Counts of zero or more all encode the whole edge set; only the negative count is passed
        // on as it is.
        const int m = n < 0 ? n : int(x.size());
        const auto x0 = x;
        Guarded<uint8_t> bytes(m * w);
        // The result is a byte count and a plain product: m = -2 at 24 bits gives -6.
        EXPECT_EQ(dyx_floats2bytes(x.data(), bytes.data(), m, b, mode), m * w);
        for (int i = 0; i < m; ++i) {
          const Encoded e = model_encode(x0[i], w, false);
          uint8_t want[4];
          code_bytes(e.code, w, mode == 1, want);
          EXPECT_EQ(std::memcmp(&bytes[i * w], want, size_t(w)), 0) << x0[i];
          EXPECT_EQ(bits(x[i]), bits(e.clamped)) << x0[i];
        }
        // A negative count must stop the clamp as well, not just the byte output.
        if (m < 0) { EXPECT_EQ(std::memcmp(x.data(), x0.data(), x.size() * 4), 0); }
        EXPECT_TRUE(bytes.guards_intact());
      }
}

// Modes other than 0 and 1 leave the byte side alone. The reader scales the floats already held in
// its output, and the writer stops after the clamp, so its input changes although no bytes come
// out.
TEST(PcmFloat, FlatPairOtherModesRescaleOrClampOnly) {
  std::mt19937 rng(102);
  for (int b : {16, 24, 32})
    for (int mode : {2, -1, 7}) {
      const int w = width(b);
      // The byte input is not read: a null pointer stands in for it.
      Guarded<float> out(5);
      // The first, second and last values are the scales of the three depths, and each gives
      // exactly 1.0 at its own depth.
      const float held[5] = {32767.0f, 8388607.0f, -3.0f, 12345.5f, 2147483648.0f};
      for (int i = 0; i < 5; ++i) out[i] = held[i];
      EXPECT_EQ(dyx_bytes2floats(nullptr, out.data(), 5, b, mode), 5);
      for (int i = 0; i < 5; ++i) {
        const float want = b == 16 ? held[i] / 32767.0f
                           : b == 24 ? held[i] / 8388607.0f
                                     : held[i] * std::ldexp(1.0f, -31);
        EXPECT_EQ(bits(out[i]), bits(want)) << b << " bits, " << held[i];
      }
      EXPECT_TRUE(out.guards_intact());
      if (b == 16) { EXPECT_EQ(out[0], 1.0f); }
      // The byte output is not written: the clamp alone runs.
      auto x = edge_floats(rng, 8);
      const auto x0 = x;
      const int n = int(x.size());
      // The full byte count is reported although nothing is written, so a caller cannot tell from
      // the result whether bytes were produced.
      EXPECT_EQ(dyx_floats2bytes(x.data(), nullptr, n, b, mode), n * w);
      for (int i = 0; i < n; ++i) EXPECT_EQ(bits(x[i]), bits(model_encode(x0[i], w, false).clamped));
      EXPECT_EQ(dyx_floats2bytes(x.data(), nullptr, -2, b, mode), -2 * w);
    }
}

// On this path a float becomes an int32 and only its low byte is stored, so the result counts
// samples and bytes alike.
TEST(PcmFloat, FlatDefaultPathMovesBytes) {
  const float inf = std::numeric_limits<float>::infinity();
  // Inside the defined range (-1, 2^31) the low byte of the integer part; outside it
  // the conversion saturates at the int32 bounds first.
  struct Case {
    // 300.0 is 0x12C and stores 0x2C; -300.0 is 0xFFFFFED4 and stores 0xD4. 2^31 saturates to
    // 0x7FFFFFFF and stores 0xFF, while minus infinity saturates to 0x80000000 and stores 0.
    // 16777217.0f is already 2^24 as a float, so its low byte is 0.
    float x;
    uint8_t want;
  } cases[] = {{0.0f, 0},         {200.7f, 0xC8},        {255.99f, 0xFF},  {256.0f, 0},
               {300.0f, 0x2C},    {300.5f, 44},          {-0.75f, 0},      {16777217.0f, 0},
               {2147483520.0f, 0x80}, {std::nanf(""), 0}, {-1.0f, 0xFF},   {-300.0f, 0xD4},
               {2147483648.0f, 0xFF}, {inf, 0xFF},       {-inf, 0x00}};
  for (int b : {8, 0, 20, -16})
    for (int mode : {0, 1, 5}) {
      std::vector<float> x;
      for (const auto& c : cases) x.push_back(c.x);
      const auto x0 = x;
      const int n = int(x.size());
      Guarded<uint8_t> out(n);
      EXPECT_EQ(dyx_floats2bytes(x.data(), out.data(), n, b, mode), n);
      for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], cases[i].want) << cases[i].x;
      EXPECT_TRUE(out.guards_intact());
      // The list holds a NaN, which would fail a comparison of float values, so the bytes are
      // compared.
      EXPECT_EQ(std::memcmp(x.data(), x0.data(), x.size() * 4), 0);  // neither clamped nor scaled
      EXPECT_EQ(dyx_floats2bytes(x.data(), out.data(), -2, b, mode), -2);
      EXPECT_EQ(dyx_floats2bytes(x.data(), out.data(), 0, b, mode), 0);
      EXPECT_TRUE(out.guards_intact());
    }
}

struct Shape {
  int ch, F;
};
// Long shapes reach the whole blocks of 1, 2 and 4 channels, the groups of four
// frames after them and of other counts, and the element tails.
const Shape kShapes[] = {{1, 1}, {2, 3}, {3, 5}, {4, 7}, {2, 1}, {1, 33}, {2, 0}, {0, 3},
                         {-2, 3}, {2, -3}, {-2, -3}, {1, 70}, {2, 37}, {4, 21}, {3, 13}, {5, 9}};

TEST(PcmFloat, LayoutReadersMatchModel) {
  std::mt19937 rng(103);
  for (int b : {16, 24, 32, 8, 0})
    for (const Shape s : kShapes) {
      SCOPED_TRACE(testing::Message() << b << " bits, ch " << s.ch << ", F " << s.F);
      const int w = width(b);
      // Both signs have to be checked: for {-2, -3} the product alone would be 6 and look like
      // real work.
      const bool any = s.ch > 0 && s.F > 0;
      const int T = any ? s.ch * s.F : 0;
      // Four bytes a sample are enough at any depth, including the default datastream path, which
      // reads 4-byte words.
      const auto in = random_bytes(rng, 4 * T);
      // One array per channel; the default path reads one byte a sample.
      Channels out(s.ch, s.F);
      // This reader reports frames and the datastream one below reports samples: for {2, 3} the
      // results are 3 and 6.
      EXPECT_EQ(dyx_bytes2floats_datapoint(in.data(), out.ptr.data(), s.ch, s.F, b), any ? s.F : 0);
      for (int f = 0; any && f < s.F; ++f)
        for (int j = 0; j < s.ch; ++j) {
          const int k = f * s.ch + j;
          const float want = w ? model_decode(&in[k * w], w, false) : float(in[k]);
          EXPECT_EQ(bits(out.arr[j][f]), bits(want)) << j << "," << f;
        }
      EXPECT_TRUE(out.intact());
      if (!any) { EXPECT_TRUE(out.untouched()); }
      // Channel blocks; the default path copies 4-byte words.
      Guarded<float> blocks(T);
      EXPECT_EQ(dyx_bytes2floats_datastream(in.data(), blocks.data(), s.ch, s.F, b), T);
      for (int j = 0; j < s.ch && any; ++j)
        for (int f = 0; f < s.F; ++f) {
          // Input is interleaved and output is one run per channel: with {2, 3}, channel 1 of
          // frame 0 is sample 1 and lands in block element 3.
          const int k = f * s.ch + j;
          float want;
          if (w) {
            want = model_decode(&in[k * w], w, false);
          } else {
            // Copying the bytes keeps the bit pattern, NaNs included, and needs no alignment of
            // the input.
            std::memcpy(&want, &in[4 * k], 4);
          }
          EXPECT_EQ(bits(blocks[j * s.F + f]), bits(want)) << j << "," << f;
        }
      EXPECT_TRUE(blocks.guards_intact());
    }
}

TEST(PcmFloat, LayoutWritersMatchModel) {
  std::mt19937 rng(104);
  for (int b : {16, 24, 32, 8, 0})
    for (const Shape s : kShapes) {
      SCOPED_TRACE(testing::Message() << b << " bits, ch " << s.ch << ", F " << s.F);
      const int w = width(b);
      const bool any = s.ch > 0 && s.F > 0;
      const int T = any ? s.ch * s.F : 0;
      // Where width gives 0 both writers store whole 4-byte floats, so the buffers are sized for
      // that.
      const int ww = w ? w : 4;
      // Edge floats, then random bit patterns, shared out over the elements.
      auto pool = edge_floats(rng, T + 40);
      Channels in(s.ch, s.F);
      Guarded<float> blocks(T);
      // Both writers get the same samples, one through channel arrays and one through blocks, so
      // their outputs can be checked side by side.
      for (int j = 0; any && j < s.ch; ++j)
        for (int f = 0; f < s.F; ++f) in.arr[j][f] = blocks[j * s.F + f] = pool[(j * s.F + f) % pool.size()];
      const Channels in0 = in;
      const Guarded<float> blocks0 = blocks;

      Guarded<uint8_t> point(T * ww), stream(T * ww);
      // On the default path the datapoint writer reports T although it stores 4 * T bytes.
      const int point_result = w ? T * w : T;
      EXPECT_EQ(dyx_floats2bytes_datapoint(in.ptr.data(), point.data(), s.ch, s.F, b), point_result);
      EXPECT_EQ(dyx_floats2bytes_datastream(blocks.data(), stream.data(), s.ch, s.F, b), T);
      for (int f = 0; any && f < s.F; ++f)
        for (int j = 0; j < s.ch; ++j) {
          const int k = f * s.ch + j;
          const float x = in0.arr[j][f];
          uint8_t want_p[4], want_s[4];
          float after = x;
          if (w) {
            // One sample may give two codes that differ by one, since only datapoint rounds. The
            // clamp is the same for both, so after can come from either.
            const Encoded ep = model_encode(x, w, true), es = model_encode(x, w, false);
            code_bytes(ep.code, w, false, want_p);
            code_bytes(es.code, w, false, want_s);
            after = ep.clamped;
          } else {
            // Nothing is clamped or scaled here: values beyond 1.0 go out with their own float
            // bytes.
            std::memcpy(want_p, &x, 4);
            std::memcpy(want_s, &x, 4);
          }
          EXPECT_EQ(std::memcmp(&point[k * ww], want_p, size_t(ww)), 0) << x;
          EXPECT_EQ(std::memcmp(&stream[k * ww], want_s, size_t(ww)), 0) << x;
          EXPECT_EQ(bits(in.arr[j][f]), bits(after)) << x;
          EXPECT_EQ(bits(blocks[j * s.F + f]), bits(after)) << x;
        }
      EXPECT_TRUE(point.guards_intact());
      EXPECT_TRUE(stream.guards_intact());
      EXPECT_TRUE(in.intact());
      EXPECT_TRUE(blocks.guards_intact());
      // This reads arr[0] for a ch of 0 or less too, so it depends on Channels holding an array in
      // that case.
      if (!any) { EXPECT_TRUE(in.arr[0].same_bytes(in0.arr[0].v)); }
    }
}

TEST(PcmFloat, StereoCountsFollowTheirUnits) {
  // Two channels of three frames at 24 bits: bytes from one writer, samples from the other.
  float l[3] = {0.1f, 0.2f, 0.3f}, r[3] = {-0.1f, -0.2f, -0.3f};
  float* chans[2] = {l, r};
  float blocks[6] = {0.1f, 0.2f, 0.3f, -0.1f, -0.2f, -0.3f};
  Guarded<uint8_t> a(18), b(18);
  EXPECT_EQ(dyx_floats2bytes_datapoint(chans, a.data(), 2, 3, 24), 18);
  EXPECT_EQ(dyx_floats2bytes_datastream(blocks, b.data(), 2, 3, 24), 6);
  EXPECT_TRUE(a.guards_intact() && b.guards_intact());
  // Reading back: the left channel's three values, then the right channel's.
  Guarded<float> back(6);
  EXPECT_EQ(dyx_bytes2floats_datastream(b.data(), back.data(), 2, 3, 24), 6);
  // i / 3 is the channel and i % 3 the frame: i = 4 is channel 1 of frame 1, sample 3, which
  // starts at byte 9.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(bits(back[i]), bits(model_decode(&b[3 * ((i % 3) * 2 + i / 3)], 3, false)));
  // Elements 2 and 3 are the last of the left block and the first of the right, so an interleaved
  // result would fail here. Truncation can leave the value slightly off 0.3, hence the range.
  EXPECT_LT(back[2], 0.31f);
  EXPECT_GT(back[2], 0.29f);
  EXPECT_LT(back[3], 0.0f);
}

TEST(PcmFloat, DatapointRoundTripKeepsCodes) {
  // Decoding and re-encoding with rounding half away gives every code back, except
  // the most negative one, which clamps to minus the scale.
  for (int b : {16, 24}) {
    const int w = width(b);
    const int F = 4096;
    std::mt19937 rng(105);
    auto in = random_bytes(rng, F * w);
    // The depths stop at 24 because a float has 24 significant bits and cannot hold every 32-bit
    // code.
    std::vector<float> x(F);
    float* chans[1] = {x.data()};
    dyx_bytes2floats_datapoint(in.data(), chans, 1, F, b);
    std::vector<uint8_t> back(size_t(F * w));
    // Rounding matters here: a product that falls just short of a whole number would lose a step
    // if the fraction were dropped.
    dyx_floats2bytes_datapoint(chans, back.data(), 1, F, b);
    for (int f = 0; f < F; ++f) {
      int64_t v = signed_value(container_value(&in[f * w], w, false), w);
      // At 16 bits, -32768 decodes to a little below -1.0, is clamped, and comes back as -32767.
      if (v == -(int64_t(1) << (8 * w - 1))) v += 1;
      EXPECT_EQ(signed_value(container_value(&back[f * w], w, false), w), v) << b << " bits";
    }
  }
}

}  // namespace
