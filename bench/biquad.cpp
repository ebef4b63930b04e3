// Time per sample and per section of the single biquad and the four-lane bank over
// 1024-sample blocks.
#include "biquad.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kBlock = 1024;
constexpr float kRate = 16000.0f;

// The top 24 bits of r, less 2^23, run from -2^23 to 2^23 - 1, so the scaled samples lie in [-1,
// 1). Each such integer fits a float's 24-bit significand and converts exactly.
void fill(float* x) {
  unsigned r = 1u;
  for (int i = 0; i < kBlock; ++i) {
    r = r * 1664525u + 1013904223u;
    x[i] = static_cast<float>(static_cast<int>(r >> 8) - (1 << 23)) * 0x1p-23f;
  }
}

// Counters in ns per section and sample, so that the three are directly comparable.
void per_section(benchmark::State& state, int sections) {
  // The library multiplies this by the iteration count, so it is the work of one block: 1024 * 4 =
  // 4096 section samples for the bank.
  state.counters["ns_per_section_sample"] = benchmark::Counter(
      static_cast<double>(kBlock) * sections,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_sample"] = benchmark::Counter(
      kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A new bank is zero-filled, so each lane needs a design: one left out would output 0 and silence
// the lanes after it in the serial cascade. Where a design takes a mode, it comes before the lane,
// so the high-pass has mode 0 and lane 2.
void design_bank(biquad4_state* bank) {
  biquad4_setLPF_RBJ(bank, 0, 0, 3000.0f, 1.0f, kRate);
  biquad4_setPeakEQ_RBJ(bank, 1, 1000.0f, 6.0f, 1.0f, kRate);
  biquad4_setHPF_RBJ(bank, 0, 2, 100.0f, 1.0f, kRate);
  biquad4_setLSF_RBJ(bank, 3, 200.0f, -4.0f, 1.0f, kRate);
}

void BM_biquad_process(benchmark::State& state) {
  float in[kBlock], out[kBlock];
  fill(in);
  biquad_state* bq = biquad_init();
  biquad_setPeakEQ_RBJ(bq, 1000.0f, 6.0f, 1.0f, kRate);
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) out[i] = biquad_process(bq, in[i]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  per_section(state, 1);
  biquad_destroy(bq);
}
BENCHMARK(BM_biquad_process);

void BM_biquad4_parallel_process(benchmark::State& state) {
  // The parallel form writes four outputs per input sample, hence the fourfold buffer.
  float in[kBlock], out[4 * kBlock];
  fill(in);
  biquad4_state* bank = biquad4_init();
  design_bank(bank);
  for (auto _ : state) {
    biquad4_parallel_process(bank, in, out, kBlock);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  per_section(state, 4);
  biquad4_destroy(bank);
}
BENCHMARK(BM_biquad4_parallel_process);

void BM_biquad4_serial_process(benchmark::State& state) {
  float in[kBlock], out[kBlock];
  fill(in);
  biquad4_state* bank = biquad4_init();
  design_bank(bank);
  for (auto _ : state) {
    biquad4_serial_process(bank, in, out, kBlock);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  per_section(state, 4);
  biquad4_destroy(bank);
}
BENCHMARK(BM_biquad4_serial_process);

}  // namespace
