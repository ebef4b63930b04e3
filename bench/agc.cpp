// Gain control: float core and stereo 16-bit wrapper on 16 kHz frames, and the cost
// of the curve evaluations alone (2 * frm_num + 1 per frame, each with its log10f).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tambrel_agc.h"

namespace {

constexpr int kRate = 16000;
constexpr int kFrames = 64;  // cycled, so the modes vary as in speech

// The braces zero the record first, so a field not assigned here, such as startup_time, stays 0.
tambrelAgcParam param(int frm_num) {
  tambrelAgcParam p{};
  p.attack_time = 10.0f;
  p.release_time = 300.0f;
  p.max_gain = 12.0f;
  p.max_peak = -3.0f;
  p.fRth0 = -70.0f;
  p.fRth1 = -50.0f;
  p.bit_rate = 16;
  p.frm_num = frm_num;
  p.fRth2 = -20.0f;
  p.startup_level = -45.0f;
  p.swSmL0 = 3;
  return p;
}

// Bursts of a two-tone voice over faint noise, with a loud stretch that clips.
std::vector<float> speech(int n) {
  std::vector<float> x(n);
  unsigned seed = 1;
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double ph = std::fmod(t, 0.5);
    // Each half second holds one burst: the envelope climbs from 0 to 1 at ph = 0.125 and is back
    // at 0 by 0.25, so it starts and ends without a step.
    double env = ph < 0.25 ? 0.5 - 0.5 * std::cos(2.0 * M_PI * ph / 0.25) : 0.0;
    // The tones sum to at most 0.9, so an amplitude of 8000 stays within 7200, while 40000 can
    // reach 36000 and needs the clamp below.
    double amp = std::fmod(t, 2.0) < 1.0 ? 8000.0 : 40000.0;
    seed = seed * 1103515245u + 12345u;
    double noise = ((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
    double v = env * amp * (0.6 * std::sin(2.0 * M_PI * 220.0 * t) + 0.3 * std::sin(2.0 * M_PI * 700.0 * t)) +
               20.0 * noise;
    // Whole numbers within the 16-bit range let BM_AgcShortStereo cast these floats to int16_t
    // without overflow.
    x[i] = static_cast<float>(std::fmax(-32768.0, std::fmin(32767.0, std::nearbyint(v))));
  }
  return x;
}

// Call it after the timed loop, when iterations() is final. 1000 frames of 256 samples are 256000
// / 16000 = 16 s of audio, and kIsRate divides that by the elapsed time.
void set_audio_rate(benchmark::State& state, int frame_len) {
  state.counters["audio_s_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frame_len / kRate, benchmark::Counter::kIsRate);
  state.counters["ns_per_sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frame_len,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AgcProcess(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0)), F = static_cast<int>(state.range(1));
  tambrelAgcParam p = param(F);
  tambrelAgcCoreSt* st = tambrel_agc_init(N, kRate, &p);
  std::vector<float> in = speech(N * kFrames), out(N);
  int f = 0;
  for (auto _ : state) {
    // The same state runs through all iterations; the input starts again after frame 63.
    tambrel_agc_process(in.data() + f * N, out.data(), st, 1, 0, 0, 0);
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % kFrames;
  }
  set_audio_rate(state, N);
  tambrel_agc_destroy(st);
}
BENCHMARK(BM_AgcProcess)->Args({256, 4})->Args({256, 1})->Args({1024, 4});

// The curve's share of a frame: 2F + 1 evaluations, each after a log10f, as the
// frame statistics give them.
void BM_AgcCurveOnly(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0)), F = static_cast<int>(state.range(1));
  tambrelAgcParam p = param(F);
  tambrelAgcCoreSt* st = tambrel_agc_init(N, kRate, &p);
  std::vector<float> levels;
  // 997 is odd, so the 97 levels stay distinct modulo 32768. The first is 0, hence the + 1.0f
  // below, which keeps log10f finite.
  for (int i = 0; i < 97; ++i) levels.push_back(static_cast<float>(i * 997 % 32768));
  int k = 0;
  for (auto _ : state) {
    float acc = 0.0f;
    for (int e = 0; e < 2 * F + 1; ++e) {
      float x = levels[(k + e) % 97];
      acc += gainCal_new(st, (log10f(x + 1.0f) - st->log10_maxval) * 20.0f);
    }
    benchmark::DoNotOptimize(acc);
    k = (k + 1) % 97;
  }
  // N does not change the loop's work: {256, 4} and {1024, 4} both do 9 evaluations an iteration,
  // and ns_per_sample spreads them over the frame.
  set_audio_rate(state, N);
  tambrel_agc_destroy(st);
}
BENCHMARK(BM_AgcCurveOnly)->Args({256, 4})->Args({256, 1})->Args({1024, 4});

void BM_AgcShortStereo(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  tambrelAgcParam p = param(4);
  tambrelAgcSt* st = tambrel_agc_short_init(N, kRate, 2, &p);
  std::vector<float> mono = speech(N * kFrames);
  std::vector<int16_t> in(2 * mono.size()), out(2 * N);
  for (size_t i = 0; i < mono.size(); ++i) {
    in[2 * i] = static_cast<int16_t>(mono[i]);
    // A quarter of the amplitude puts the right channel about 12 dB below the left.
    in[2 * i + 1] = static_cast<int16_t>(mono[i] * 0.25f);
  }
  int f = 0;
  for (auto _ : state) {
    tambrel_agc_short_process(st, in.data() + 2 * f * N, out.data());
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % kFrames;
  }
  set_audio_rate(state, N);  // seconds of stereo audio
  tambrel_agc_short_destroy(st);
}
BENCHMARK(BM_AgcShortStereo)->Arg(256);

}  // namespace
