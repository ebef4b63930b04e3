// Float FFTs at 256, 480, 512 and 1024 points, beside Debian's KISS FFT float build
// and FFTW single precision (FFTW_MEASURE plans) on the same data: the real FFT
// forward and backward, the real KISS transforms and the complex one.
//
// Debian's libkissfft exports kiss_fft_alloc, kiss_fftr, ... under the names that
// our library exports with other layouts, so it is opened on its own (RTLD_LOCAL,
// RTLD_DEEPBIND: its calls to itself stay inside it) and reached through dlsym.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dyx_fft.h"

namespace {

// Debian's KISS FFT, by its documented interface; its states are opaque here.
struct PeerKiss {
  void* (*fft_alloc)(int, int, void*, size_t*) = nullptr;
  void (*fft)(void*, const float*, float*) = nullptr;
  void* (*fftr_alloc)(int, int, void*, size_t*) = nullptr;
  void (*fftr)(void*, const float*, float*) = nullptr;
  void (*fftri)(void*, const float*, float*) = nullptr;
  bool ok = false;
  PeerKiss() {
    void* h = dlopen("libkissfft-float.so.131", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!h) return;
    fft_alloc = reinterpret_cast<decltype(fft_alloc)>(dlsym(h, "kiss_fft_alloc"));
    fft = reinterpret_cast<decltype(fft)>(dlsym(h, "kiss_fft"));
    fftr_alloc = reinterpret_cast<decltype(fftr_alloc)>(dlsym(h, "kiss_fftr_alloc"));
    fftr = reinterpret_cast<decltype(fftr)>(dlsym(h, "kiss_fftr"));
    fftri = reinterpret_cast<decltype(fftri)>(dlsym(h, "kiss_fftri"));
    ok = fft_alloc && fft && fftr_alloc && fftr && fftri;
  }
};
const PeerKiss& peer() {
  static PeerKiss p;
  return p;
}

std::vector<float> signal(int n, uint32_t seed) {
  std::vector<float> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  return v;
}

template <class F>
void loop(benchmark::State& st, F f) {
  for (auto _ : st) {
    f();
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}

// ---- ours ----

void BM_spx_drft_forward(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  dyx_fft_table t{};
  spx_drft_init(&t, n);
  std::vector<float> x = signal(n, 1), work(n);
  loop(st, [&] {
    std::memcpy(work.data(), x.data(), sizeof(float) * n);
    spx_drft_forward(&t, work.data());
  });
  spx_drft_clear(&t);
}

void BM_spx_drft_backward(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  dyx_fft_table t{};
  spx_drft_init(&t, n);
  std::vector<float> x = signal(n, 2), work(n);
  loop(st, [&] {
    std::memcpy(work.data(), x.data(), sizeof(float) * n);
    spx_drft_backward(&t, work.data());
  });
  spx_drft_clear(&t);
}

void BM_kiss_fftr2(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  kiss_fftr_state* s = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = signal(n, 3), out(n);
  loop(st, [&] { kiss_fftr2(s, x.data(), out.data()); });
  free(s);
}

void BM_kiss_fftr(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  kiss_fftr_state* s = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = signal(n, 3), out(n + 2);
  loop(st, [&] { kiss_fftr(s, x.data(), out.data()); });
  free(s);
}

void BM_kiss_fftri(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  kiss_fftr_state* s = kiss_fftr_alloc(n, 1, nullptr, nullptr);
  std::vector<float> x = signal(n + 2, 4), out(n);
  loop(st, [&] { kiss_fftri(s, x.data(), out.data()); });
  free(s);
}

void BM_kiss_fft(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  kiss_fft_state* s = kiss_fft_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = signal(2 * n, 5), out(2 * n);
  loop(st, [&] { kiss_fft(s, x.data(), out.data()); });
  free(s);
}

// ---- Debian's KISS FFT ----

void BM_peer_kiss_fftr(benchmark::State& st) {
  const PeerKiss& p = peer();
  if (!p.ok) return st.SkipWithError("libkissfft-float.so.131 not found");
  const int n = static_cast<int>(st.range(0));
  void* s = p.fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = signal(n, 3), out(n + 2);
  loop(st, [&] { p.fftr(s, x.data(), out.data()); });
  free(s);
}

void BM_peer_kiss_fftri(benchmark::State& st) {
  const PeerKiss& p = peer();
  if (!p.ok) return st.SkipWithError("libkissfft-float.so.131 not found");
  const int n = static_cast<int>(st.range(0));
  void* s = p.fftr_alloc(n, 1, nullptr, nullptr);
  std::vector<float> x = signal(n + 2, 4), out(n);
  loop(st, [&] { p.fftri(s, x.data(), out.data()); });
  free(s);
}

void BM_peer_kiss_fft(benchmark::State& st) {
  const PeerKiss& p = peer();
  if (!p.ok) return st.SkipWithError("libkissfft-float.so.131 not found");
  const int n = static_cast<int>(st.range(0));
  void* s = p.fft_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = signal(2 * n, 5), out(2 * n);
  loop(st, [&] { p.fft(s, x.data(), out.data()); });
  free(s);
}

// ---- FFTW ----

void fftw_r2r(benchmark::State& st, fftwf_r2r_kind kind) {
  const int n = static_cast<int>(st.range(0));
  float* in = fftwf_alloc_real(n);
  float* out = fftwf_alloc_real(n);
  fftwf_plan plan = fftwf_plan_r2r_1d(n, in, out, kind, FFTW_MEASURE);
  std::vector<float> x = signal(n, 6);
  std::memcpy(in, x.data(), sizeof(float) * n);
  loop(st, [&] { fftwf_execute(plan); });
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}
void BM_fftw_r2hc(benchmark::State& st) { fftw_r2r(st, FFTW_R2HC); }
void BM_fftw_hc2r(benchmark::State& st) {
  // HC2R may overwrite its input: each run starts from a copy, as spx_drft_backward's does.
  const int n = static_cast<int>(st.range(0));
  float* in = fftwf_alloc_real(n);
  float* out = fftwf_alloc_real(n);
  fftwf_plan plan = fftwf_plan_r2r_1d(n, in, out, FFTW_HC2R, FFTW_MEASURE);
  std::vector<float> x = signal(n, 6);
  loop(st, [&] {
    std::memcpy(in, x.data(), sizeof(float) * n);
    fftwf_execute(plan);
  });
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

void BM_fftw_r2c(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  std::vector<float> x = signal(n, 6);
  std::memcpy(in, x.data(), sizeof(float) * n);
  loop(st, [&] { fftwf_execute(plan); });
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

void BM_fftw_dft(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  fftwf_complex* in = fftwf_alloc_complex(n);
  fftwf_complex* out = fftwf_alloc_complex(n);
  fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  std::vector<float> x = signal(2 * n, 7);
  std::memcpy(in, x.data(), sizeof(float) * 2 * n);
  loop(st, [&] { fftwf_execute(plan); });
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
}

void lengths(benchmark::internal::Benchmark* b) {
  for (int n : {256, 480, 512, 1024}) b->Arg(n);
  b->ArgName("n");
}

BENCHMARK(BM_spx_drft_forward)->Apply(lengths);
BENCHMARK(BM_spx_drft_backward)->Apply(lengths);
BENCHMARK(BM_kiss_fftr2)->Apply(lengths);
BENCHMARK(BM_kiss_fftr)->Apply(lengths);
BENCHMARK(BM_kiss_fftri)->Apply(lengths);
BENCHMARK(BM_kiss_fft)->Apply(lengths);
BENCHMARK(BM_peer_kiss_fftr)->Apply(lengths);
BENCHMARK(BM_peer_kiss_fftri)->Apply(lengths);
BENCHMARK(BM_peer_kiss_fft)->Apply(lengths);
BENCHMARK(BM_fftw_r2hc)->Apply(lengths);
BENCHMARK(BM_fftw_hc2r)->Apply(lengths);
BENCHMARK(BM_fftw_r2c)->Apply(lengths);
BENCHMARK(BM_fftw_dft)->Apply(lengths);

}  // namespace
