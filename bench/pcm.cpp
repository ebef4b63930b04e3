// Interleaved stereo PCM bytes to per-channel floats and back, 48000 frames, 16 and
// 24 bits: the library's converters beside a plain per-sample loop doing the same.
// Throughput counts PCM bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dyx_pcm.h"

namespace {

constexpr int kFrames = 48000;
constexpr int kCh = 2;

// w is declared first because members are initialised in declaration order and the size of bytes
// depends on it. chans points into this object's own vectors, so a copy would still point at the
// original's.
struct Data {
  int w;
  std::vector<uint8_t> bytes;
  std::vector<float> left, right;
  float* chans[kCh];
  explicit Data(int bits) : w(bits / 8), bytes(size_t(kFrames * kCh * w)), left(kFrames), right(kFrames) {
    std::mt19937 rng(7);
    for (auto& b : bytes) b = uint8_t(rng());
    // Values short of 1 keep clear of the clamps in plain_encode, which would write back into the
    // arrays.
    std::uniform_real_distribution<float> u(-0.99f, 0.99f);
    for (int f = 0; f < kFrames; ++f) {
      left[size_t(f)] = u(rng);
      right[size_t(f)] = u(rng);
    }
    chans[0] = left.data();
    chans[1] = right.data();
  }
  int64_t pcm_bytes() const { return int64_t(kFrames) * kCh * w; }
};

// Reads little-endian samples and extends the sign; any width other than 2 is taken as 3 bytes. FF
// FF FF becomes 0xFFFFFF00 after the left shift, which is -256 as signed, and shifting back gives
// -1. The left shift is done unsigned so that it cannot overflow a signed int.
inline int32_t plain_read(const uint8_t* p, int w) {
  if (w == 2) return int16_t(p[0] | p[1] << 8);
  return int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
}
// The low byte goes first and the cast keeps 8 bits, so -2 in 16 bits becomes FE FF.
inline void plain_write(uint8_t* p, int32_t v, int w) {
  for (int k = 0; k < w; ++k) p[k] = uint8_t(v >> (8 * k));
}
// The two limits are symmetric, so at 16 bits -1 gives -32767 and -32768 is not produced. In
// between, halves round away from zero: 0.5 * 32767 = 16383.5 becomes 16384.
inline int32_t plain_encode(float* x, float scale) {
  if (*x >= 1.0f) {
    *x = 1.0f;
    return int32_t(scale);
  }
  if (*x <= -1.0f) {
    *x = -1.0f;
    return -int32_t(scale);
  }
  return int32_t(std::lround(*x * scale));
}

// ---- bytes to per-channel floats ----
void BM_Bytes2Floats_Datapoint(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  for (auto _ : st) {
    benchmark::DoNotOptimize(dyx_bytes2floats_datapoint(d.bytes.data(), d.chans, kCh, kFrames, bits));
    // Makes the compiler treat the channel arrays as read here, so the stores of each pass have to
    // happen.
    benchmark::ClobberMemory();
  }
  // Counts the PCM side only: 48000 * 2 * 2 = 192000 bytes a pass at 16 bits, 288000 at 24.
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}
void BM_Bytes2Floats_Dalmir(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  for (auto _ : st) {
    benchmark::DoNotOptimize(Dalmir_bytes2floats(d.bytes.data(), d.chans, kCh, kCh, kFrames, bits, bits));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}
void BM_Bytes2Floats_PlainDivide(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  // The largest positive code maps to exactly 1, and the most negative one falls just below -1:
  // -32768 / 32767 is about -1.00003.
  const float scale = bits == 16 ? 32767.0f : 8388607.0f;
  for (auto _ : st) {
    const uint8_t* p = d.bytes.data();
    for (int f = 0; f < kFrames; ++f)
      for (int j = 0; j < kCh; ++j, p += d.w) d.chans[j][f] = float(plain_read(p, d.w)) / scale;
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}
void BM_Bytes2Floats_PlainMultiply(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  // Neither reciprocal is exact in binary, so the products can differ from the quotients of the
  // dividing loop in the last bit.
  const float r = 1.0f / (bits == 16 ? 32767.0f : 8388607.0f);
  for (auto _ : st) {
    const uint8_t* p = d.bytes.data();
    for (int f = 0; f < kFrames; ++f)
      for (int j = 0; j < kCh; ++j, p += d.w) d.chans[j][f] = float(plain_read(p, d.w)) * r;
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}

// ---- per-channel floats to bytes ----
void BM_Floats2Bytes_Datapoint(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  for (auto _ : st) {
    benchmark::DoNotOptimize(dyx_floats2bytes_datapoint(d.chans, d.bytes.data(), kCh, kFrames, bits));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}
void BM_Floats2Bytes_Dalmir(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  for (auto _ : st) {
    benchmark::DoNotOptimize(Dalmir_floats2bytes(d.chans, d.bytes.data(), kCh, kCh, kFrames, bits, bits));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}
void BM_Floats2Bytes_Plain(benchmark::State& st) {
  const int bits = int(st.range(0));
  Data d(bits);
  const float scale = bits == 16 ? 32767.0f : 8388607.0f;
  for (auto _ : st) {
    uint8_t* p = d.bytes.data();
    for (int f = 0; f < kFrames; ++f)
      for (int j = 0; j < kCh; ++j, p += d.w) plain_write(p, plain_encode(d.chans[j] + f, scale), d.w);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * d.pcm_bytes());
}

// The fastest repetition is the least disturbed one on a shared machine.
void depths(benchmark::internal::Benchmark* b) {
  // Each measure's minimum is taken separately over the repetitions: for times that is the fastest
  // run, for bytes per second the slowest. It is reported only when a benchmark is repeated.
  b->Arg(16)->Arg(24)->ComputeStatistics("min", [](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
  });
}
BENCHMARK(BM_Bytes2Floats_Datapoint)->Apply(depths);
BENCHMARK(BM_Bytes2Floats_PlainDivide)->Apply(depths);
BENCHMARK(BM_Bytes2Floats_Dalmir)->Apply(depths);
BENCHMARK(BM_Bytes2Floats_PlainMultiply)->Apply(depths);
BENCHMARK(BM_Floats2Bytes_Datapoint)->Apply(depths);
BENCHMARK(BM_Floats2Bytes_Dalmir)->Apply(depths);
BENCHMARK(BM_Floats2Bytes_Plain)->Apply(depths);

}  // namespace
