// Fast approximations against the C library, per call. Each benchmark walks an array
// of inputs so that no call can be hoisted out of the loop; the counter ns_per_call is
// the time of one call (of one lane's worth for the four-lane functions).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "dyx_numeric.h"

namespace {

constexpr int kN = 1024;

// The fixed seed repeats the same inputs from run to run. a and b take turns drawing from one
// generator; the one-argument functions read a alone.
struct Inputs {
  float a[kN], b[kN];
  Inputs(float lo_a, float hi_a, float lo_b, float hi_b) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> da(lo_a, hi_a), db(lo_b, hi_b);
    for (int k = 0; k < kN; ++k) {
      a[k] = da(rng);
      b[k] = db(rng);
    }
  }
};

const Inputs kLog(1e-3f, 1e3f, 0.0f, 1.0f);
const Inputs kAngle(-3.14159f, 3.14159f, 0.0f, 1.0f);
const Inputs kPlane(-10.0f, 10.0f, -10.0f, 10.0f);
const Inputs kPositive(1e-3f, 1e3f, 0.0f, 1.0f);
// Bases stay positive because powf gives NaN for a negative base with a fractional exponent;
// results lie between 1e-3 and 1e3.
const Inputs kPow(0.1f, 10.0f, -3.0f, 3.0f);
const Inputs kSmallAngle(-1.5f, 1.5f, 0.0f, 1.0f);

// calls is the count for one pass of the timed loop; the library multiplies it by the iterations,
// and kInvert turns calls per second into time per call.
void per_call(benchmark::State& state, int calls) {
  state.counters["ns_per_call"] = benchmark::Counter(
      calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// F is a template argument, so the compiler knows the callee and may inline it. DoNotOptimize
// takes the results one at a time, so none can be dropped.
template <float (*F)(float)>
void unary(benchmark::State& state, const Inputs* in) {
  for (auto _ : state)
    for (int k = 0; k < kN; ++k) benchmark::DoNotOptimize(F(in->a[k]));
  per_call(state, kN);
}

template <float (*F)(float, float)>
void binary(benchmark::State& state, const Inputs* in) {
  for (auto _ : state)
    for (int k = 0; k < kN; ++k) benchmark::DoNotOptimize(F(in->a[k], in->b[k]));
  per_call(state, kN);
}

// One pass makes 1024 / 4 = 256 vector calls but reports 1024, which gives the time per lane. kN
// must stay a multiple of 4, or the last load would run past the array.
template <dyx_f32x4 (*F)(dyx_f32x4)>
void lanes(benchmark::State& state, const Inputs* in) {
  for (auto _ : state)
    for (int k = 0; k < kN; k += 4) {
      dyx_f32x4 v;
      // The copy asks only float alignment of the array, where a load through a cast pointer could
      // require the vector's own.
      std::memcpy(&v, in->a + k, sizeof v);
      benchmark::DoNotOptimize(F(v));
    }
  per_call(state, kN);
}

// The C library's counterparts, one call per lane.
float c_log2(float x) { return log2f(x); }
float c_sin(float x) { return sinf(x); }
float c_cos(float x) { return cosf(x); }
float c_atan2(float y, float x) { return atan2f(y, x); }
float c_sqrt(float x) { return sqrtf(x); }
float c_pow(float a, float b) { return powf(a, b); }
// A division is no function, so it needs a wrapper to be passed as F.
float c_recip(float x) { return 1.0f / x; }
float c_rsqrt(float x) { return 1.0f / sqrtf(x); }

// Each fast function next to its C-library counterpart.
[[maybe_unused]] const int kRegistered = [] {
  // Runs during static initialisation. The library keeps the input pointers until the benchmarks
  // run, so they must refer to objects that live on, as the namespace-scope ones do.
  benchmark::RegisterBenchmark("dyx_fast_log2", unary<dyx_fast_log2>, &kLog);
  benchmark::RegisterBenchmark("log2f", unary<c_log2>, &kLog);
  benchmark::RegisterBenchmark("dyx_fast_sin", unary<dyx_fast_sin>, &kAngle);
  benchmark::RegisterBenchmark("sinf", unary<c_sin>, &kAngle);
  benchmark::RegisterBenchmark("dyx_fast_cos", unary<dyx_fast_cos>, &kAngle);
  benchmark::RegisterBenchmark("cosf", unary<c_cos>, &kAngle);
  benchmark::RegisterBenchmark("dyx_fast_atan2", binary<dyx_fast_atan2>, &kPlane);
  benchmark::RegisterBenchmark("atan2f", binary<c_atan2>, &kPlane);
  benchmark::RegisterBenchmark("dyx_fast_sqrtf", unary<dyx_fast_sqrtf>, &kPositive);
  benchmark::RegisterBenchmark("sqrtf", unary<c_sqrt>, &kPositive);
  benchmark::RegisterBenchmark("dyx_fast_pow", binary<dyx_fast_pow>, &kPow);
  benchmark::RegisterBenchmark("powf", binary<c_pow>, &kPow);
  benchmark::RegisterBenchmark("vsin", lanes<vsin>, &kSmallAngle);
  // Repeats sinf on the range that vsin is given, so that the two times compare like with like.
  benchmark::RegisterBenchmark("sinf_small", unary<c_sin>, &kSmallAngle);
  benchmark::RegisterBenchmark("vcos", lanes<vcos>, &kSmallAngle);
  benchmark::RegisterBenchmark("cosf_small", unary<c_cos>, &kSmallAngle);
  benchmark::RegisterBenchmark("vrecp", lanes<vrecp>, &kPositive);
  benchmark::RegisterBenchmark("one_over_x", unary<c_recip>, &kPositive);
  benchmark::RegisterBenchmark("vsqrt", lanes<vsqrt>, &kPositive);
  benchmark::RegisterBenchmark("sqrtf_lanes", unary<c_sqrt>, &kPositive);
  benchmark::RegisterBenchmark("vrsqrt", lanes<vrsqrt>, &kPositive);
  benchmark::RegisterBenchmark("one_over_sqrtf", unary<c_rsqrt>, &kPositive);
  return 0;
}();

}  // namespace
