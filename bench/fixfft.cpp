// Fixed-point KISS FFT transforms per second beside Debian's KISS FFT (its float
// build) at the same lengths and on the same signal: the real transforms at 256,
// 512 and 1024 points and the complex one at 256, 480 and 512. Compare BM_fix_X/n
// with BM_kiss_X/n; the ratio of their times is ours/peer.
//
// The peer is reached through dlsym on its own library: this library exports float
// KISS FFT entry points under the same names (and its header declares them), so a
// plain call could bind to ours. The peer's float build takes complex values as two
// floats and its states as opaque pointers.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dyx_fft.h"

namespace {

// An audio-like signal peaking near 20000: two tones and a little noise.
std::vector<int32_t> signal(size_t n) {
  std::vector<int32_t> s(n);
  uint32_t noise = 9;
  for (size_t k = 0; k < n; ++k) {
    noise = noise * 1664525u + 1013904223u;
    double v = 0.6 * std::sin(2.0 * M_PI * 0.013 * k) + 0.3 * std::sin(2.0 * M_PI * 0.171 * k) +
               ((double)(noise >> 16) / 65536.0 - 0.5) * 0.1;
    s[k] = (int32_t)std::lrint(20000.0 * v);
  }
  return s;
}
std::vector<float> to_float(const std::vector<int32_t>& x) { return {x.begin(), x.end()}; }

struct PeerCpx {
  float r, i;
};
struct Peer {
  void* (*fft_alloc)(int, int, void*, size_t*);
  void (*fft)(void*, const PeerCpx*, PeerCpx*);
  void* (*fftr_alloc)(int, int, void*, size_t*);
  void (*fftr)(void*, const float*, PeerCpx*);
  void (*fftri)(void*, const PeerCpx*, float*);
  Peer() {
    void* h = dlopen("libkissfft-float.so", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!h) {
      fprintf(stderr, "libkissfft-float.so: %s\n", dlerror());
      abort();
    }
    fft_alloc = (decltype(fft_alloc))dlsym(h, "kiss_fft_alloc");
    fft = (decltype(fft))dlsym(h, "kiss_fft");
    fftr_alloc = (decltype(fftr_alloc))dlsym(h, "kiss_fftr_alloc");
    fftr = (decltype(fftr))dlsym(h, "kiss_fftr");
    fftri = (decltype(fftri))dlsym(h, "kiss_fftri");
  }
};
const Peer& peer() {
  static Peer p;
  return p;
}

template <class F>
void run(benchmark::State& st, F&& f) {
  for (auto _ : st) {
    f();
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}

void BM_fix_fftr2(benchmark::State& st) {
  const int n = (int)st.range(0);
  fix_kiss_fftr_state* s = fix_kiss_fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<int32_t> x = signal(n), y(n);
  run(st, [&] { fix_kiss_fftr2(s, x.data(), y.data()); });
  free(s);
}
void BM_kiss_fftr(benchmark::State& st) {
  const int n = (int)st.range(0);
  void* c = peer().fftr_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = to_float(signal(n));
  std::vector<PeerCpx> y(n / 2 + 1);
  run(st, [&] { peer().fftr(c, x.data(), y.data()); });
  free(c);
}

void BM_fix_fftri2(benchmark::State& st) {
  const int n = (int)st.range(0);
  fix_kiss_fftr_state* f = fix_kiss_fftr_alloc(n, 0, nullptr, nullptr);
  fix_kiss_fftr_state* s = fix_kiss_fftr_alloc(n, 1, nullptr, nullptr);
  std::vector<int32_t> x = signal(n), hc(n), y(n);
  fix_kiss_fftr2(f, x.data(), hc.data());
  run(st, [&] { fix_kiss_fftri2(s, hc.data(), y.data()); });
  free(f);
  free(s);
}
void BM_kiss_fftri(benchmark::State& st) {
  const int n = (int)st.range(0);
  void* f = peer().fftr_alloc(n, 0, nullptr, nullptr);
  void* c = peer().fftr_alloc(n, 1, nullptr, nullptr);
  std::vector<float> x = to_float(signal(n)), y(n);
  std::vector<PeerCpx> X(n / 2 + 1);
  peer().fftr(f, x.data(), X.data());
  for (auto& v : X) v.r /= n, v.i /= n;  // the scale of our forward transform
  run(st, [&] { peer().fftri(c, X.data(), y.data()); });
  free(f);
  free(c);
}

void BM_fix_fft(benchmark::State& st) {
  const int n = (int)st.range(0);
  fix_kiss_fft_state* s = fix_kiss_fft_alloc(n, 0, nullptr, nullptr);
  std::vector<int32_t> x = signal(2 * n), y(2 * n);
  run(st, [&] {
    fix_kiss_fft(s, (const fix_kiss_fft_cpx*)x.data(), (fix_kiss_fft_cpx*)y.data());
  });
  free(s);
}
void BM_kiss_fft(benchmark::State& st) {
  const int n = (int)st.range(0);
  void* c = peer().fft_alloc(n, 0, nullptr, nullptr);
  std::vector<float> x = to_float(signal(2 * n)), y(2 * n);
  run(st, [&] { peer().fft(c, (const PeerCpx*)x.data(), (PeerCpx*)y.data()); });
  free(c);
}

BENCHMARK(BM_fix_fftr2)->Arg(256)->Arg(512)->Arg(1024);
BENCHMARK(BM_kiss_fftr)->Arg(256)->Arg(512)->Arg(1024);
BENCHMARK(BM_fix_fftri2)->Arg(256)->Arg(512)->Arg(1024);
BENCHMARK(BM_kiss_fftri)->Arg(256)->Arg(512)->Arg(1024);
BENCHMARK(BM_fix_fft)->Arg(256)->Arg(480)->Arg(512);
BENCHMARK(BM_kiss_fft)->Arg(256)->Arg(480)->Arg(512);

}  // namespace
