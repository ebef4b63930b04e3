// Resampler throughput in output samples per second, beside speexdsp's resampler at
// quality 3 and quality 0 on the same signal, 10 ms blocks, mono and stereo.
#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rspl.h"

namespace {

constexpr int kBlocks = 100;  // one second of signal, cycled

// Two tones and a little noise per channel, at the input rate.
std::vector<int16_t> signal(int rate, int nch, size_t frames) {
  std::vector<int16_t> s(frames * nch);
  uint32_t noise = 1;
  for (size_t f = 0; f < frames; ++f)
    for (int ch = 0; ch < nch; ++ch) {
      double t = (double)f / rate;
      // Advanced once per sample, not per frame, so the channels get different noise.
      noise = noise * 1664525u + 1013904223u;
      double v = 0.5 * std::sin(2.0 * M_PI * (300.0 + 200.0 * ch) * t) +
                 0.2 * std::sin(2.0 * M_PI * 3100.0 * t) + ((double)(noise >> 16) / 65536.0 - 0.5) * 0.05;
      // The parts sum to at most 0.5 + 0.2 + 0.025 = 0.725, or 14500 after scaling, so the cast
      // needs no clamp.
      s[f * nch + ch] = (int16_t)std::lrint(20000.0 * v);
    }
  return s;
}

// The order of the members matters: in_frames is built from in_rate, and in from in_frames. A
// hundredth of the rate is 10 ms, so 16000 Hz gives 160 frames and 48000 Hz gives 480. out has
// room for twice the nominal block, which speex() offers as capacity.
struct Setup {
  int in_rate, out_rate, nch, in_frames, out_frames;
  std::vector<int16_t> in, out;
  explicit Setup(const benchmark::State& st)
      : in_rate((int)st.range(0)), out_rate((int)st.range(1)), nch((int)st.range(2)),
        in_frames(in_rate / 100), out_frames(out_rate / 100),
        in(signal(in_rate, nch, (size_t)in_frames * kBlocks)),
        out((size_t)out_frames * nch * 2) {}
  const int16_t* block(int b) const { return in.data() + (size_t)(b % kBlocks) * in_frames * nch; }
};

void BM_rspl(benchmark::State& st) {
  Setup s(st);
  rspl_handle* h = rspl_init(s.in_rate, s.out_rate, s.out_frames, s.nch);
  if (!h) {
    st.SkipWithError("rspl_init refused the rates");
    return;
  }
  int b = 0;
  for (auto _ : st) {
    rspl_process(h, s.block(b++), s.out.data(), s.nch);
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  // Each call is taken to yield out_frames frames, the block size given to rspl_init, so no
  // running total is needed.
  st.SetItemsProcessed((int64_t)st.iterations() * s.out_frames * s.nch);
  rspl_destroy(h);
}

void speex(benchmark::State& st, int quality) {
  Setup s(st);
  int err = 0;
  SpeexResamplerState* r = speex_resampler_init((spx_uint32_t)s.nch, (spx_uint32_t)s.in_rate,
                                                (spx_uint32_t)s.out_rate, quality, &err);
  if (!r) {
    st.SkipWithError("speex_resampler_init failed");
    return;
  }
  int b = 0;
  int64_t produced = 0;
  for (auto _ : st) {
    // The resampler overwrites both lengths with what it consumed and produced per channel, so
    // they are set afresh for each call.
    spx_uint32_t in_len = (spx_uint32_t)s.in_frames, out_len = (spx_uint32_t)s.out_frames * 2;
    speex_resampler_process_interleaved_int(r, s.block(b++), &in_len, s.out.data(), &out_len);
    // The output length can vary from block to block, so the real counts are summed.
    produced += out_len;
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(produced * s.nch);
  speex_resampler_destroy(r);
}
void BM_speex_q3(benchmark::State& st) { speex(st, 3); }
void BM_speex_q0(benchmark::State& st) { speex(st, 0); }

// The order in, out, channels must match the range(0) to range(2) that Setup reads.
void rates(benchmark::internal::Benchmark* b) {
  for (int nch : {1, 2}) {
    b->Args({16000, 48000, nch});
    b->Args({48000, 16000, nch});
    b->Args({32000, 16000, nch});
    b->Args({16000, 32000, nch});
  }
  b->ArgNames({"in", "out", "ch"});
}

BENCHMARK(BM_rspl)->Apply(rates);
BENCHMARK(BM_speex_q3)->Apply(rates);
BENCHMARK(BM_speex_q0)->Apply(rates);

}  // namespace
