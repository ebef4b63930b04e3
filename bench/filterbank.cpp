// Mel filterbanks: frames per second of the fixed-point bank (40 channels, 16 kHz,
// 512-sample frames every 160 samples), of its FFT alone on the same normalised
// blocks, and of the float bank's mapping of 257-bin spectra onto 40 bands.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dyx_fft.h"
#include "filterbank.h"

namespace {

constexpr int kRate = 16000;
constexpr int kHop = 160;  // 10 ms
constexpr int kFrame = 512;
constexpr int kFrames = 64;

// Two tones in bursts over faint noise, as in speech.
std::vector<int16_t> signal() {
  std::vector<int16_t> x(kFrame + kHop * kFrames);
  unsigned seed = 7;
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double env = 0.5 - 0.5 * std::cos(2.0 * M_PI * 3.0 * t);
    seed = seed * 1103515245u + 12345u;
    double noise = ((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
    double v = env * (9000.0 * std::sin(2.0 * M_PI * 230.0 * t) +
                      4000.0 * std::sin(2.0 * M_PI * 1700.0 * t)) +
               60.0 * noise;
    x[i] = static_cast<int16_t>(std::lrint(v));
  }
  return x;
}

// Frames per second, and the real-time factor: the time of one frame over its 10 ms hop.
void rates(benchmark::State& state) {
  state.counters["frames_per_s"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["real_time_factor"] = benchmark::Counter(
      kFrames * 0.010, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_htk_compute_bank(benchmark::State& state) {
  const std::vector<int16_t> x = signal();
  htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(40, 256, 1, kRate);
  float out[40];
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      htk_qfixed_filterbank_compute_bank(f, nullptr, nullptr, x.data() + k * kHop, out);
      benchmark::DoNotOptimize(out);
    }
  }
  rates(state);
  htk_qfixed_filterbank_destroy(f);
}
BENCHMARK(BM_htk_compute_bank);

// The FFT step of the same frames: the blocks that the bank hands to dyx_fft_fix.
void BM_htk_fft_step(benchmark::State& state) {
  const std::vector<int16_t> x = signal();
  htk_qfixed_filterbank_t* f = htk_qfixed_filterbank_init(40, 256, 1, kRate);
  std::vector<int32_t> blocks(static_cast<size_t>(kFrames) * kFrame);
  float out[40];
  for (int k = 0; k < kFrames; ++k) {
    htk_qfixed_filterbank_compute_bank(f, nullptr, nullptr, x.data() + k * kHop, out);
    std::memcpy(&blocks[static_cast<size_t>(k) * kFrame], f->frame_buffer, kFrame * sizeof(int32_t));
  }
  dyx_fft_fix_table* fft = dyx_fft_fix_init(kFrame);
  std::vector<int32_t> spec(kFrame);
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      dyx_fft_fix(fft, &blocks[static_cast<size_t>(k) * kFrame], spec.data());
      benchmark::DoNotOptimize(spec.data());
    }
  }
  rates(state);
  dyx_fft_fix_destroy(fft);
  htk_qfixed_filterbank_destroy(f);
}
BENCHMARK(BM_htk_fft_step);

void BM_FltBankMel_mag2bank(benchmark::State& state) {
  const std::vector<int16_t> x = signal();
  FltBankMelSt* st = FltBankMel_init(kFrame, 40, kRate, 0.0f, 0.0f);
  // Magnitudes of a simple DFT of each frame, enough to give speech-like spectra.
  std::vector<float> mags(static_cast<size_t>(kFrames) * 257);
  for (int k = 0; k < kFrames; ++k)
    for (int b = 0; b < 257; ++b) {
      double re = 0, im = 0;
      for (int i = 0; i < kFrame; ++i) {
        double a = 2.0 * M_PI * b * i / kFrame;
        re += x[k * kHop + i] * std::cos(a);
        im -= x[k * kHop + i] * std::sin(a);
      }
      mags[static_cast<size_t>(k) * 257 + b] = static_cast<float>(std::hypot(re, im) / kFrame);
    }
  float bank[40];
  for (auto _ : state) {
    for (int k = 0; k < kFrames; ++k) {
      FltBankMel_mag2bank(st, &mags[static_cast<size_t>(k) * 257], bank);
      benchmark::DoNotOptimize(bank);
    }
  }
  rates(state);
  FltBankMel_destroy(st);
}
BENCHMARK(BM_FltBankMel_mag2bank);

}  // namespace
