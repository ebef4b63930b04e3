// Double-precision DFTs and spectrum comparisons for the float FFT tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace fft_model {

using cd = std::complex<double>;

// X_k = sum of x_j e^(sign 2 pi i j k/n), from a table of the n roots of unity.
inline std::vector<cd> dft(const std::vector<cd>& x, int sign) {
  const size_t n = x.size();
  const long double pi = 3.141592653589793238462643383279L;
  std::vector<cd> root(n);
  for (size_t t = 0; t < n; ++t) {
    long double a = sign * 2 * pi * static_cast<long double>(t) / static_cast<long double>(n);
    root[t] = cd(static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a)));
  }
  std::vector<cd> out(n);
  for (size_t k = 0; k < n; ++k) {
    cd acc = 0;
    size_t t = 0;
    for (size_t j = 0; j < n; ++j) {
      acc += x[j] * root[t];
      t += k;
      if (t >= n) t -= n;
    }
    out[k] = acc;
  }
  return out;
}

inline std::vector<cd> real_dft(const std::vector<float>& x) {
  std::vector<cd> c(x.begin(), x.end());
  return dft(c, -1);
}

// The half-complex order of a spectrum of length n.
inline std::vector<double> half_complex(const std::vector<cd>& X) {
  const size_t n = X.size();
  std::vector<double> h(n);
  h[0] = X[0].real();
  for (size_t k = 1; 2 * k < n; ++k) {
    h[2 * k - 1] = X[k].real();
    h[2 * k] = X[k].imag();
  }
  if (n % 2 == 0 && n > 1) h[n - 1] = X[n / 2].real();
  return h;
}

// Relative error bound of a float transform of length n: 4 single-precision
// rounding units per stage of log2(n), against the largest value of the result.
inline double bound(size_t n) {
  return 4.0 * 0x1p-24 * std::max(1.0, std::log2(static_cast<double>(n)));
}

// Largest |got - want| over the largest |want|.
template <class G>
double rel_error(const G& got, const std::vector<double>& want) {
  double err = 0, top = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    err = std::max(err, std::fabs(static_cast<double>(got[i]) - want[i]));
    top = std::max(top, std::fabs(want[i]));
  }
  return top > 0 ? err / top : err;
}

inline std::vector<float> random_floats(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

// 1 ... 64 and the longer lengths that the float transforms are checked at (112 and
// 224 = 16 * 7 and 32 * 7: two radices 4 innermost beside a generic one).
inline std::vector<int> lengths() {
  std::vector<int> v;
  for (int n = 1; n <= 64; ++n) v.push_back(n);
  for (int n : {96, 100, 112, 121, 128, 224, 240, 256, 257, 480, 512, 1000, 1024, 4096})
    v.push_back(n);
  return v;
}

}  // namespace fft_model
