// Gains, reductions, the complex dot product and the matrix products, each beside a
// plain scalar loop of the same arithmetic (the same bits), built with the same flags.
// The counter ns_per_call is the time of one call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dyx_numeric.h"
#include "platform/arith.h"

namespace {

std::vector<float> random_floats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

constexpr int kN = 1024;
const std::vector<float> kX = random_floats(2 * kN, 1), kY = random_floats(2 * kN, 2);

// ---- Plain loops ----

void plain_slew(const float* in, float* out, int n, float gain, float step) {
  float g[4] = {gain + step, gain + step * 2.0f, std::fma(step, 3.0f, gain), gain + step * 4.0f};
  const float d = step * 4.0f;
  int k = 0;
  for (; k + 4 <= n; k += 4)
    for (int l = 0; l < 4; ++l) {
      out[k + l] = in[k + l] * g[l];
      g[l] += d;
    }
  for (; k < n; ++k) out[k] = in[k] * g[0];
}

float plain_sum(const float* x, int n) {
  float l[4] = {0, 0, 0, 0};
  int k = 0;
  for (; k + 4 <= n; k += 4)
    for (int i = 0; i < 4; ++i) l[i] += std::fabs(x[k + i]);
  float s = ((l[0] + l[1]) + l[2]) + l[3];
  for (; k < n; ++k) s += std::fabs(x[k]);
  return s;
}

float plain_mean(const float* x, int start, int end) {
  const int a = (start + 3) & ~3;
  float h = 0.0f;
  for (int k = start; k <= end && k < a; ++k) h += x[k];
  float l[4] = {0, 0, 0, 0};
  int b = a;
  if (end - a >= 4) {
    b = a + (end - a) / 4 * 4;
    for (int k = a; k < b; k += 4)
      for (int i = 0; i < 4; ++i) l[i] += x[k + i];
  }
  float s = (((l[0] + l[1]) + l[2]) + l[3]) + h;
  for (int k = b; k <= end; ++k) s += x[k];
  return s / static_cast<float>(end - start + 1);
}

// Element k into the sums of lane k mod 2.
inline void plain_dot_step(const float* x, const float* y, float& re, float& im) {
  re = std::fma(x[0], y[0], re);
  re = std::fma(-x[1], y[1], re);
  im = std::fma(x[0], y[1], im);
  im = std::fma(x[1], y[0], im);
}

DYX_FMA_CLONES void plain_dot(const float* a, const float* b, float* out, int n) {
  float re0 = 0.0f, im0 = 0.0f, re1 = 0.0f, im1 = 0.0f;
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    plain_dot_step(a + 2 * k, b + 2 * k, re0, im0);
    plain_dot_step(a + 2 * k + 2, b + 2 * k + 2, re1, im1);
  }
  if (k < n) plain_dot_step(a + 2 * k, b + 2 * k, re0, im0);
  out[0] = re0 + re1;
  out[1] = im0 + im1;
}

// N a multiple of four: every column is in a group, plain products and sums.
void plain_matrix(const float* A, const float* B, float* C, int M, int K, int N) {
  for (int i = 0; i < M; ++i)
    for (int j = 0; j < N; ++j) {
      float s = 0.0f;
      for (int k = 0; k < K; ++k) s += A[i * K + k] * B[k * N + j];
      C[i * N + j] = s;
    }
}

// N even: every column is in a pair, four plain steps per k.
void plain_complex_matrix(const float* A, const float* B, float* C, int M, int K, int N) {
  for (int i = 0; i < M; ++i)
    for (int j = 0; j < N; ++j) {
      float re = 0.0f, im = 0.0f;
      for (int k = 0; k < K; ++k) {
        const float ar = A[2 * (i * K + k)], ai = A[2 * (i * K + k) + 1];
        const float br = B[2 * (k * N + j)], bi = B[2 * (k * N + j) + 1];
        re += ar * br;
        im += ar * bi;
        re -= ai * bi;
        im += ai * br;
      }
      C[2 * (i * N + j)] = re;
      C[2 * (i * N + j) + 1] = im;
    }
}

// ---- Benchmarks ----

void per_call(benchmark::State& state) {
  state.counters["ns_per_call"] = benchmark::Counter(
      1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <void (*F)(const float*, float*, int, float, float)>
void slew(benchmark::State& state) {
  std::vector<float> out(kN);
  for (auto _ : state) {
    F(kX.data(), out.data(), kN, 0.5f, 1e-4f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  per_call(state);
}

template <float (*F)(const float*, int)>
void sum(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(F(kX.data(), kN));
  per_call(state);
}

template <float (*F)(const float*, int, int)>
void mean(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(F(kX.data(), 1, kN - 1));
  per_call(state);
}

template <void (*F)(const float*, const float*, float*, int)>
void dot(benchmark::State& state) {
  float out[2];
  for (auto _ : state) {
    F(kX.data(), kY.data(), out, kN);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  per_call(state);
}

template <void (*F)(const float*, const float*, float*, int, int, int), int Floats>
void matrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> A = random_floats(Floats * n * n, 3),
                           B = random_floats(Floats * n * n, 4);
  std::vector<float> C(Floats * n * n);
  for (auto _ : state) {
    F(A.data(), B.data(), C.data(), n, n, n);
    benchmark::DoNotOptimize(C.data());
    benchmark::ClobberMemory();
  }
  per_call(state);
}

BENCHMARK(slew<Adjust_Single_Slew_Neon>)->Name("Adjust_Single_Slew_Neon/1024");
BENCHMARK(slew<plain_slew>)->Name("plain_slew/1024");
BENCHMARK(sum<DYX_VecSum>)->Name("DYX_VecSum/1024");
BENCHMARK(sum<plain_sum>)->Name("plain_sum/1024");
BENCHMARK(mean<DYX_VecMean>)->Name("DYX_VecMean/1023");
BENCHMARK(mean<plain_mean>)->Name("plain_mean/1023");
BENCHMARK(dot<MatirxMultiC1>)->Name("MatirxMultiC1/1024");
BENCHMARK(dot<plain_dot>)->Name("plain_dot/1024");
BENCHMARK(matrix<ZQ_MATRIX_MULTI_F, 1>)->Name("ZQ_MATRIX_MULTI_F")->Arg(8)->Arg(64);
BENCHMARK(matrix<plain_matrix, 1>)->Name("plain_matrix")->Arg(8)->Arg(64);
BENCHMARK(matrix<ZQ_COMPLEX_MATRIX_MULTI_F, 2>)->Name("ZQ_COMPLEX_MATRIX_MULTI_F")->Arg(8)->Arg(64);
BENCHMARK(matrix<plain_complex_matrix, 2>)->Name("plain_complex_matrix")->Arg(8)->Arg(64);

}  // namespace
