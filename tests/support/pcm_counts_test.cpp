// Counts whose byte offsets pass 2^31 through every converter, on spans that end at
// an inaccessible page. Inputs read as zeros apart from their last sample, whose
// conversion is checked: it is the last write to its place in the output tile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "dyx_pcm.h"
#include "testing/bits.h"
#include "testing/huge_span.h"

namespace {

using dyxtest::bits;
using Kind = HugeSpan::Kind;

// Past 2^31 bytes of 4-byte containers, and of 2-byte ones.
constexpr int kWords = (1 << 29) + 8;
constexpr int kShorts = (1 << 30) + 8;

// n*w as the converters' 32-bit results give it.
int wrapped(int n, int w) { return int(uint32_t(n) * uint32_t(w)); }

template <class T>
T last(const HugeSpan& s) {
  T v;
  std::memcpy(&v, s.data() + s.bytes() - sizeof v, sizeof v);
  return v;
}
// Clears the last 4 bytes of an output span, so that the next call must write them.
void clear_last(const HugeSpan& s) { std::memset(s.data() + s.bytes() - 4, 0, 4); }

// A read-only span of n values of T, zero but for its last value.
template <class T>
struct Source : HugeSpan {
  Source(size_t n, T tail) : HugeSpan(n * sizeof(T), Kind::kReadOnly) {
    if (!ok()) return;
    put_back(&tail, sizeof tail);
    seal();
  }
};

TEST(PcmCounts, FloatConvertersPastTwoGiB) {
  LONG_PASS();
  Source<uint32_t> words(kWords, 0x40000000u);  // 0.5 at 32 bits
  Source<float> halves(kWords, 0.5f);
  HugeSpan out(size_t(kWords) * 4, Kind::kWritable);
  REQUIRE_SPAN(words);
  REQUIRE_SPAN(halves);
  REQUIRE_SPAN(out);
  const uint8_t* in = words.data();
  float* in_f = halves.data<float>();

  EXPECT_EQ(dyx_bytes2floats(in, out.data<float>(), kWords, 32, 0), kWords);
  EXPECT_EQ(bits(last<float>(out)), bits(0.5f));
  float* point_out[1] = {out.data<float>()};
  clear_last(out);
  EXPECT_EQ(dyx_bytes2floats_datapoint(in, point_out, 1, kWords, 32), kWords);
  EXPECT_EQ(bits(last<float>(out)), bits(0.5f));
  clear_last(out);
  EXPECT_EQ(dyx_bytes2floats_datastream(in, out.data<float>(), 1, kWords, 32), kWords);
  EXPECT_EQ(bits(last<float>(out)), bits(0.5f));

  // The halves are not clamped, so the read-only input is never written.
  clear_last(out);
  EXPECT_EQ(dyx_floats2bytes(in_f, out.data(), kWords, 32, 0), wrapped(kWords, 4));
  EXPECT_EQ(last<uint32_t>(out), 0x40000000u);
  float* point_in[1] = {in_f};
  clear_last(out);
  EXPECT_EQ(dyx_floats2bytes_datapoint(point_in, out.data(), 1, kWords, 32), wrapped(kWords, 4));
  EXPECT_EQ(last<uint32_t>(out), 0x40000000u);
  clear_last(out);
  EXPECT_EQ(dyx_floats2bytes_datastream(in_f, out.data(), 1, kWords, 32), kWords);
  EXPECT_EQ(last<uint32_t>(out), 0x40000000u);
}

TEST(PcmCounts, IntegerConvertersPastTwoGiB) {
  LONG_PASS();
  Source<int32_t> words(kWords, -5);
  HugeSpan out(size_t(kWords) * 4, Kind::kWritable);
  REQUIRE_SPAN(words);
  REQUIRE_SPAN(out);

  EXPECT_EQ(dyx_bytes2ints(words.data(), out.data<int32_t>(), kWords, 32, 0), kWords);
  EXPECT_EQ(last<int32_t>(out), -5);
  clear_last(out);
  EXPECT_EQ(dyx_ints2bytes(words.data<int32_t>(), out.data(), kWords, 32, 0), wrapped(kWords, 4));
  EXPECT_EQ(last<int32_t>(out), -5);
  const int32_t* ch_in[1] = {words.data<int32_t>()};
  clear_last(out);
  EXPECT_EQ(dyx_ints2bytes_ch(ch_in, out.data(), kWords, 32, 0, 1), wrapped(kWords, 4));
  EXPECT_EQ(last<int32_t>(out), -5);
}

TEST(PcmCounts, ShortConvertersPastTwoGiB) {
  LONG_PASS();
  Source<int16_t> shorts(kShorts, -3);
  HugeSpan out(size_t(kShorts) * 2, Kind::kWritable);
  REQUIRE_SPAN(shorts);
  REQUIRE_SPAN(out);
  EXPECT_EQ(dyx_shorts2bytes(shorts.data<int16_t>(), out.data(), kShorts, 16, 0), wrapped(kShorts, 2));
  EXPECT_EQ(last<int16_t>(out), -3);
}

TEST(PcmCounts, BytesToShortsAtTheLargestByteCount) {
  LONG_PASS();
  // INT32_MAX bytes: 2^30 - 1 whole samples; the odd last byte lies past the span.
  constexpr size_t kBytes = size_t{INT32_MAX} - 1;
  Source<int16_t> in(kBytes / 2, -3);
  HugeSpan out(kBytes, Kind::kWritable);
  REQUIRE_SPAN(in);
  REQUIRE_SPAN(out);
  EXPECT_EQ(dyx_bytes2shorts(in.data(), out.data<int16_t>(), INT32_MAX, 16, 0), INT32_MAX / 2);
  EXPECT_EQ(last<int16_t>(out), -3);
}

// Frame 1 of a channel-adapting converter starts 2^31 + 4 bytes in: with one channel
// converted and the others skipped or silent, two frames reach it.
constexpr int kWide = (1 << 29) + 1;

TEST(PcmCounts, ChannelAdaptingReadersPastTwoGiB) {
  HugeSpan in(size_t(2) * kWide * 4, Kind::kReadOnly);
  REQUIRE_SPAN(in);
  const uint32_t half = 0x40000000u;
  in.put(size_t(kWide) * 4, &half, 4);
  in.seal();
  for (int stream = 0; stream < 2; ++stream) {
    float o[2] = {1.0f, 1.0f};
    float* out[1] = {o};
    const int got = stream ? DLMR_STREAM_Byte2Float(in.data(), out, kWide, 1, 2, 32)
                           : Dalmir_bytes2floats(in.data(), out, kWide, 1, 2, 32, 32);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(bits(o[0]), bits(0.0f));
    EXPECT_EQ(bits(o[1]), bits(0.5f));
  }
}

TEST(PcmCounts, ChannelAdaptingWritersPastTwoGiB) {
  HugeSpan out(size_t(2) * kWide * 4, Kind::kWritable);
  REQUIRE_SPAN(out);
  for (int stream = 0; stream < 2; ++stream) {
    float x[2] = {0.25f, 0.5f};
    float* in[1] = {x};
    std::memset(out.data() + out.bytes() - 8, 0xA5, 8);
    const int got = stream ? DLMR_STREAM_Float2Byte(in, out.data(), 1, kWide, 2, 32)
                           : Dalmir_floats2bytes(in, out.data(), 1, kWide, 2, 32, 32);
    EXPECT_EQ(got, 0);
    // Frame 1 ends in silent channels.
    EXPECT_EQ(last<uint64_t>(out), 0u);
  }
}

}  // namespace
