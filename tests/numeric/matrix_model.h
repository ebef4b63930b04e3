// Scalar models of the matrix products, column by column: the real product's groups
// of four with plain steps, its remaining columns with four products per step and
// fused last K mod 4 terms; the complex products' column pairs with four plain steps
// per k and the odd last column through the cross-term accumulation.
#pragma once

#include <cmath>
#include <cstdint>

#include "numeric/complex_model.h"

namespace matrix_model {

inline void multi(const float* A, const float* B, float* C, int M, int K, int N) {
  if (M <= 0 || N <= 0) return;
  const int64_t Kc = K > 0 ? K : 0;
  const int64_t groups = N / 4 * 4;
  for (int64_t i = 0; i < M; ++i) {
    for (int64_t j = 0; j < groups; j += 4)
      for (int l = 0; l < 4; ++l) {
        float s = 0.0f;
        for (int64_t k = 0; k < Kc; ++k) s = s + A[i * Kc + k] * B[k * N + j + l];
        C[i * N + j + l] = s;
      }
    for (int64_t j = groups; j < N; ++j) {
      float s = 0.0f;
      int64_t k = 0;
      for (; k + 4 <= Kc; k += 4) {
        float p[4];
        for (int t = 0; t < 4; ++t) p[t] = A[i * Kc + k + t] * B[(k + t) * N + j];
        for (int t = 0; t < 4; ++t) s = s + p[t];
      }
      for (; k < Kc; ++k) s = std::fma(A[i * Kc + k], B[k * N + j], s);
      C[i * N + j] = s;
    }
  }
}

inline void complex_multi(const float* A, const float* B, float* C, int M, int K, int N,
                          bool conj) {
  if (M <= 0 || N <= 0) return;
  const int64_t Kc = K > 0 ? K : 0;
  const int64_t pairs = N / 2 * 2;
  for (int64_t i = 0; i < M; ++i) {
    for (int64_t j = 0; j < pairs; ++j) {
      float re = 0.0f, im = 0.0f;
      for (int64_t k = 0; k < Kc; ++k) {
        const float ar = A[2 * (i * Kc + k)], ai = A[2 * (i * Kc + k) + 1];
        const float br = B[2 * (k * N + j)], bi = B[2 * (k * N + j) + 1];
        re = re + ar * br;
        im = im + ar * bi;
        if (conj) {
          re = re + ai * bi;
          im = im - ai * br;
        } else {
          re = re - ai * bi;
          im = im + ai * br;
        }
      }
      C[2 * (i * N + j)] = re;
      C[2 * (i * N + j) + 1] = im;
    }
    if (pairs < N) {
      const int64_t j = N - 1;
      complex_model::C acc{0.0f, 0.0f};
      for (int64_t k = 0; k < Kc; ++k) {
        const complex_model::C a{A[2 * (i * Kc + k)], A[2 * (i * Kc + k) + 1]};
        const complex_model::C b{B[2 * (k * N + j)], B[2 * (k * N + j) + 1]};
        acc = conj ? complex_model::conj_multi_add(a, b, acc) : complex_model::multi_add(a, b, acc);
      }
      C[2 * (i * N + j)] = acc.re;
      C[2 * (i * N + j) + 1] = acc.im;
    }
  }
}

}  // namespace matrix_model
