// PCM containers to native integers and back: byte images and a model of the byte
// moves over random data, every depth, mode and count case.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dyx_pcm.h"
#include "support/pcm_testing.h"

using namespace pcmtest;

namespace {

// Checks the integer converters in two ways: small hand-written byte images pin exact results, and
// loops over random data compare each call with the plain arithmetic of the helper header. Outputs
// sit in guarded buffers, so a test sees wrong values, writes past the end and writes where none
// are due. Depths 16, 24 and 32 use containers of 2, 3 and 4 bytes, with mode 0 little-endian,
// mode 1 big-endian and the other modes tested writing nothing. Other depths move one byte a value
// and ignore the mode. Return values are checked even when nothing is written.
const int kDepths[] = {16, 24, 32, 8, 0, 20};
// Modes 2 and -1 are there for the no-write path: container depths must leave the output alone yet
// still return the usual count.
const int kModes[] = {0, 1, 2, -1};
const int kCounts[] = {0, 1, 2, 3, 4, 5, 7, 37, -2};

// The count passed in is in bytes and the result is in values. At 16 bits that is nbytes / 2
// truncated toward zero, so 5 gives 2 and -3 gives -1. At the other depths each byte becomes one
// unsigned value, so 0xFF reads as 255 and -3 comes back as -3.
TEST(PcmInt, ShortsFromByteImages) {
  const uint8_t in[6] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF};
  struct Case {
    int bits, mode, nbytes, result;
    std::vector<int16_t> want;  // empty: nothing written
  } cases[] = {
      {16, 0, 6, 3, {513, 1027, -1}},
      {16, 1, 6, 3, {258, 772, -1}},
      {16, 2, 6, 3, {}},
      {16, 0, -3, -1, {}},
      {16, 0, 0, 0, {}},
      {16, 0, 5, 2, {513, 1027}},  // the odd last byte is left out
      {16, 1, 1, 0, {}},
      {24, 0, 6, 6, {1, 2, 3, 4, 255, 255}},
      {32, 1, 6, 6, {1, 2, 3, 4, 255, 255}},
      {8, 7, 6, 6, {1, 2, 3, 4, 255, 255}},
      {8, 0, -3, -3, {}},
  };
  for (const auto& c : cases) {
    Guarded<int16_t> out(6);
    const std::vector<int16_t> before = out.v;
    // Exactly as many input bytes as the call may read.
    std::vector<uint8_t> exact(in, in + (c.nbytes > 0 ? c.nbytes : 0));
    EXPECT_EQ(dyx_bytes2shorts(exact.data(), out.data(), c.nbytes, c.bits, c.mode), c.result);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out[int(i)], c.want[i]) << c.bits << "/" << c.mode;
    // Starts where the expected values end, so a row with an empty list demands that all six
    // elements keep the fill, and the 5-byte row that elements 2 to 5 do.
    for (int i = int(c.want.size()); i < 6; ++i) EXPECT_EQ(out[i], Guarded<int16_t>::fill());
    EXPECT_TRUE(out.guards_intact());
  }
}

// Pins sign extension at the edges of each container. The 24-bit bytes 00 00 80 form 0x800000 =
// 8388608, and subtracting 2^24 = 16777216 gives -8388608. The single-byte depths don't extend the
// sign, so 0xFF stays 255.
TEST(PcmInt, ContainersFromByteImages) {
  struct Case {
    std::vector<uint8_t> in;
    int bits, mode;
    int32_t want;
  } cases[] = {
      {{0xFF, 0xFF, 0x7F}, 24, 0, 8388607},  {{0x00, 0x00, 0x80}, 24, 0, -8388608},
      {{0xFF, 0xFF, 0xFF}, 24, 0, -1},       {{0x00, 0x80}, 16, 0, -32768},
      {{0x80, 0x00}, 16, 1, -32768},         {{0x80, 0x00, 0x00, 0x00}, 32, 1, INT32_MIN},
      {{0x00, 0x00, 0x00, 0x80}, 32, 0, INT32_MIN}, {{0x7F, 0xFF, 0xFE}, 24, 1, 8388606},
      {{0xFF}, 8, 0, 255},                   {{0xFF}, 0, 1, 255},
  };
  for (const auto& c : cases) {
    Guarded<int32_t> out(1);
    EXPECT_EQ(dyx_bytes2ints(c.in.data(), out.data(), 1, c.bits, c.mode), 1);
    EXPECT_EQ(out[0], c.want);
    EXPECT_TRUE(out.guards_intact());
  }
}

// Values too large for the container lose their high bits and are not clamped: 300 is 0x12C and
// leaves 0x2C at 8 bits, and 32768 at 16 bits is stored as 00 80, the image of -32768.
TEST(PcmInt, ByteImagesOfValues) {
  struct Case {
    int32_t v;
    int bits, mode;
    std::vector<uint8_t> want;
  } cases[] = {
      {-2, 16, 0, {0xFE, 0xFF}},        {-2, 16, 1, {0xFF, 0xFE}},
      {32768, 16, 0, {0x00, 0x80}},     {-1, 24, 0, {0xFF, 0xFF, 0xFF}},
      {-1, 24, 1, {0xFF, 0xFF, 0xFF}},  {8388608, 24, 0, {0x00, 0x00, 0x80}},
      {0x01020304, 32, 0, {4, 3, 2, 1}}, {0x01020304, 32, 1, {1, 2, 3, 4}},
      {0x01020304, 24, 1, {2, 3, 4}},   {300, 8, 0, {0x2C}},
      {-2, 0, 1, {0xFE}},               {258, 32000, 0, {0x02}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " at " << c.bits << " bits, mode " << c.mode);
    // width() gives 0 for depths without a container, while the converter still writes one byte
    // for them.
    const int w = width(c.bits) ? width(c.bits) : 1;
    Guarded<uint8_t> out(w);
    EXPECT_EQ(dyx_ints2bytes(&c.v, out.data(), 1, c.bits, c.mode), w);
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + w), c.want);
    EXPECT_TRUE(out.guards_intact());
    // Depths 24 and 32 stop here, because their expected bytes are three or four long and the
    // 16-bit converter would write just one.
    if (c.bits != 16 && width(c.bits)) continue;
    // The 16-bit converter takes every depth but 16 as one byte a value.
    Guarded<uint8_t> out16(w);
    const int16_t s = int16_t(c.v);
    EXPECT_EQ(dyx_shorts2bytes(&s, out16.data(), 1, c.bits, c.mode), w);
    EXPECT_EQ(std::vector<uint8_t>(out16.data(), out16.data() + w), c.want);
    EXPECT_TRUE(out16.guards_intact());
  }
  // 24 and 32 are single-byte depths for the 16-bit converter.
  const int16_t s = 258;
  for (int b : {24, 32}) {
    Guarded<uint8_t> out(1);
    EXPECT_EQ(dyx_shorts2bytes(&s, out.data(), 1, b, 0), 1);
    EXPECT_EQ(out[0], 0x02);
    EXPECT_TRUE(out.guards_intact());
  }
}

// Every converter against the byte model, for every depth, mode and count.
TEST(PcmInt, FlatConvertersMatchModel) {
  // A fixed seed makes the data the same on each run, so a failing case can be repeated.
  std::mt19937 rng(201);
  for (int b : kDepths)
    for (int mode : kModes)
      for (int n : kCounts) {
        SCOPED_TRACE(testing::Message() << b << " bits, mode " << mode << ", n " << n);
        // Two widths are needed because the converters differ: at 24 bits the 32-bit ones use w =
        // 3, while the 16-bit ones fall back to single bytes, marked by w16 = 0.
        const int w = width(b), w16 = b == 16 ? 2 : 0;
        // Matters at container depths only; the expectations below test for a zero width first,
        // since single-byte depths write in whatever mode.
        const bool writes = n > 0 && (mode == 0 || mode == 1);
        const bool be = mode == 1;
        // Bytes to 32-bit values.
        const auto in = random_bytes(rng, n * 4);
        Guarded<int32_t> ints(n);
        // The count comes back unchanged, also for -2 and for modes that write nothing.
        EXPECT_EQ(dyx_bytes2ints(in.data(), ints.data(), n, b, mode), n);
        for (int i = 0; i < n; ++i) {
          const int32_t want = !w ? in[i]
                               : writes ? int32_t(signed_value(container_value(&in[i * w], w, be), w))
                                        : Guarded<int32_t>::fill();
          EXPECT_EQ(ints[i], want) << i;
        }
        EXPECT_TRUE(ints.guards_intact());
        // Bytes to 16-bit values: nbytes counts bytes.
        const int nbytes = n < 0 ? n : n * (w16 ? 2 : 1) + (w16 && n % 2 ? 1 : 0);
        const int n16 = w16 ? nbytes / 2 : nbytes;
        Guarded<int16_t> shorts(n16);
        EXPECT_EQ(dyx_bytes2shorts(in.data(), shorts.data(), nbytes, b, mode), n16);
        for (int i = 0; i < n16; ++i) {
          const int16_t want = !w16 ? int16_t(in[i])
                               : writes ? int16_t(signed_value(container_value(&in[2 * i], 2, be), 2))
                                        : Guarded<int16_t>::fill();
          EXPECT_EQ(shorts[i], want) << i;
        }
        EXPECT_TRUE(shorts.guards_intact());
        // 32- and 16-bit values to bytes.
        std::vector<int32_t> v(size_t(n > 0 ? n : 0));
        for (auto& x : v) x = int32_t(rng());
        std::vector<int16_t> v16(v.begin(), v.end());
        Guarded<uint8_t> bytes(n * 4), bytes16(n * 2);
        // The result is a plain product, so n = -2 at 24 bits expects -6.
        EXPECT_EQ(dyx_ints2bytes(v.data(), bytes.data(), n, b, mode), w ? n * w : n);
        EXPECT_EQ(dyx_shorts2bytes(v16.data(), bytes16.data(), n, b, mode), w16 ? 2 * n : n);
        for (int i = 0; i < n; ++i) {
          uint8_t want[4], want16[2];
          if (w) {
            code_bytes(v[i], w, be, want);
          } else {
            want[0] = uint8_t(v[i]);
          }
          if (w16) {
            code_bytes(v16[i], 2, be, want16);
          } else {
            want16[0] = uint8_t(v16[i]);
          }
          const int ww = w ? w : 1, ww16 = w16 ? 2 : 1;
          // Inside this loop n is positive, so a false flag can only mean an unsupported mode, and
          // the model's bytes give way to the fill.
          if (w && !writes) {
            for (int k = 0; k < ww; ++k) want[k] = Guarded<uint8_t>::fill();
          }
          if (w16 && !writes) {
            for (int k = 0; k < ww16; ++k) want16[k] = Guarded<uint8_t>::fill();
          }
          EXPECT_EQ(std::memcmp(&bytes[i * ww], want, size_t(ww)), 0) << i;
          EXPECT_EQ(std::memcmp(&bytes16[i * ww16], want16, size_t(ww16)), 0) << i;
        }
        EXPECT_TRUE(bytes.guards_intact());
        EXPECT_TRUE(bytes16.guards_intact());
      }
}

// One array per channel goes in, and frames with the channels side by side come out. Single-byte
// depths are different: they copy the low bytes of the first array and take no notice of the
// channel count.
TEST(PcmInt, ChannelArraysInterleave) {
  std::mt19937 rng(202);
  struct Shape {
    int ch, F;
  } shapes[] = {{2, 3}, {1, 1}, {3, 5},  {4, 9},  {0, 3},  {2, 0}, {-1, 3},
                {2, -3}, {-2, -3}, {1, 37}, {2, 21}, {4, 13}, {3, 9}};  // the long ones reach the block loops
  for (int b : {16, 24, 32, 8, 0})
    for (int mode : {0, 1, 2})
      for (const auto s : shapes) {
        SCOPED_TRACE(testing::Message() << b << " bits, mode " << mode << ", ch " << s.ch << ", F " << s.F);
        const int w = width(b);
        // One array exists even for a channel count of zero or less, because single-byte depths
        // still read array 0 there: ch 0 with F 3 writes three bytes.
        const int arrays = s.ch > 0 ? s.ch : 1;
        std::vector<std::vector<int32_t>> v(size_t(arrays), std::vector<int32_t>(size_t(s.F > 0 ? s.F : 0)));
        std::vector<const int32_t*> ptr;
        for (auto& a : v) {
          for (auto& x : a) x = int32_t(rng());
          ptr.push_back(a.data());
        }
        const bool any = s.ch > 0 && s.F > 0;
        // The room needed and the returned value can differ. For ch -2 and F -3 at 16 bits the
        // product is +12, which the call returns although it must write nothing, so the size is
        // taken from the signs and not from the product.
        const int size = w ? (any ? s.F * s.ch * w : 0) : (s.F > 0 ? s.F : 0);
        Guarded<uint8_t> out(size);
        EXPECT_EQ(dyx_ints2bytes_ch(ptr.data(), out.data(), s.F, b, mode, s.ch), w ? s.F * s.ch * w : s.F);
        // Beginning with the fill makes untouched output the default expectation, which is what
        // mode 2 and empty shapes must match.
        std::vector<uint8_t> want(size_t(size), Guarded<uint8_t>::fill());
        if (!w) {
          for (int f = 0; f < s.F; ++f) want[size_t(f)] = uint8_t(v[0][size_t(f)]);
        } else if (any && mode != 2) {
          // Sample j of frame f starts at byte (f * ch + j) * w: with two channels at 24 bits,
          // frame 1 of channel 1 starts at (2 + 1) * 3 = 9.
          for (int f = 0; f < s.F; ++f)
            for (int j = 0; j < s.ch; ++j) code_bytes(v[size_t(j)][size_t(f)], w, mode == 1, &want[size_t((f * s.ch + j) * w)]);
        }
        EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + size), want);
        EXPECT_TRUE(out.guards_intact());
      }
}

// Going from bytes to values and back must lose nothing, since sign extension only adds high bits
// that the way back drops. The reverse order would not hold for arbitrary 32-bit values at 16 or
// 24 bits.
TEST(PcmInt, RoundTripsThroughContainers) {
  std::mt19937 rng(203);
  for (int b : {16, 24, 32})
    for (int mode : {0, 1}) {
      const int w = width(b), n = 257;
      const auto in = random_bytes(rng, n * w);
      std::vector<int32_t> v(n);
      std::vector<uint8_t> back(size_t(n * w));
      dyx_bytes2ints(in.data(), v.data(), n, b, mode);
      dyx_ints2bytes(v.data(), back.data(), n, b, mode);
      EXPECT_EQ(back, in) << b << " bits, mode " << mode;
    }
}

}  // namespace
