// Dense row-major matrix products, sums and differences.
//
// The real product takes its columns in groups of four (s += rnd(a * b), k
// ascending); the last N mod 4 columns take the same steps for the first
// 4 * floor(K / 4) values of k and fused steps for the last K mod 4. The complex
// products take their columns in pairs with four plain steps per k; an odd last
// column accumulates through the cross-term product of the complex helpers.
#include <cstddef>
#include <cstdint>

#include "dyx_numeric.h"
#include "numeric/complex_ops.h"
#include "platform/arith.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;

namespace {

// The first r (1 to 3) floats of p in lanes 0 to r - 1, zeros above; and back.
[[gnu::always_inline]] inline L::f32x4 load_part(const float* p, int r) {
  return L::f32x4{p[0], r > 1 ? p[1] : 0.0f, r > 2 ? p[2] : 0.0f, 0.0f};
}
[[gnu::always_inline]] inline void store_part(float* p, L::f32x4 v, int r) {
  p[0] = L::get_lane<0>(v);
  if (r > 1) p[1] = L::get_lane<1>(v);
  if (r > 2) p[2] = L::get_lane<2>(v);
}

// Columns j ... j + 4G - 1 of one row of the real product: a is the row of A, b
// points at B[0][j], n is the row length of B.
template <int G>
[[gnu::always_inline]] inline void real_groups(const float* a, const float* b, float* c, int64_t K,
                                               ptrdiff_t n) {
  L::f32x4 s[G];
  for (int g = 0; g < G; ++g) s[g] = L::dup(0.0f);
  for (int64_t k = 0; k < K; ++k) {
    const L::f32x4 x = L::dup(a[k]);
    const float* row = b + k * n;
    for (int g = 0; g < G; ++g) s[g] = L::add(s[g], L::mul(x, L::load_f32x4(row + 4 * g)));
  }
  for (int g = 0; g < G; ++g) L::store(c + 4 * g, s[g]);
}

// The last r (1 to 3) columns: plain steps up to the last multiple of four values of
// k, fused steps for the rest.
[[gnu::always_inline]] inline void real_remaining(const float* a, const float* b, float* c,
                                                  int64_t K, ptrdiff_t n, int r) {
  const int64_t plain = K >= 4 ? K & ~int64_t{3} : 0;
  L::f32x4 s = L::dup(0.0f);
  for (int64_t k = 0; k < plain; ++k) s = L::add(s, L::mul(L::dup(a[k]), load_part(b + k * n, r)));
  for (int64_t k = plain; k < K; ++k) s = L::fmla(s, L::dup(a[k]), load_part(b + k * n, r));
  store_part(c, s, r);
}

// Columns j ... j + 4G - 1 of one row of a complex product (pairs of columns, two
// pairs per group of lanes, de-interleaved): per k, in this order,
//   re += rnd(ar*br); im += rnd(ar*bi); re -/+= rnd(ai*bi); im +/-= rnd(ai*br)
// with - and + for A, + and - for conj(A). a, b and c point at complex elements.
template <bool Conj, int G>
[[gnu::always_inline]] inline void complex_groups(const float* a, const float* b, float* c,
                                                  int64_t K, ptrdiff_t n) {
  L::f32x4 re[G], im[G];
  for (int g = 0; g < G; ++g) re[g] = im[g] = L::dup(0.0f);
  for (int64_t k = 0; k < K; ++k) {
    const L::f32x4 ar = L::dup(a[2 * k]), ai = L::dup(a[2 * k + 1]);
    const float* row = b + 2 * k * n;
    for (int g = 0; g < G; ++g) {
      const L::f32x4x2 v = L::load_deinterleave2(row + 8 * g);
      re[g] = L::add(re[g], L::mul(ar, v.val[0]));
      im[g] = L::add(im[g], L::mul(ar, v.val[1]));
      if (Conj) {
        re[g] = L::add(re[g], L::mul(ai, v.val[1]));
        im[g] = L::sub(im[g], L::mul(ai, v.val[0]));
      } else {
        re[g] = L::sub(re[g], L::mul(ai, v.val[1]));
        im[g] = L::add(im[g], L::mul(ai, v.val[0]));
      }
    }
  }
  for (int g = 0; g < G; ++g) L::store_interleave2(c + 8 * g, L::f32x4x2{{re[g], im[g]}});
}

// One pair of columns: the same steps in lanes 0 and 1.
template <bool Conj>
[[gnu::always_inline]] inline void complex_pair(const float* a, const float* b, float* c, int64_t K,
                                                ptrdiff_t n) {
  L::f32x4 re = L::dup(0.0f), im = L::dup(0.0f);
  for (int64_t k = 0; k < K; ++k) {
    const L::f32x4 ar = L::dup(a[2 * k]), ai = L::dup(a[2 * k + 1]);
    const float* e = b + 2 * k * n;
    const L::f32x4 br = {e[0], e[2], 0.0f, 0.0f}, bi = {e[1], e[3], 0.0f, 0.0f};
    re = L::add(re, L::mul(ar, br));
    im = L::add(im, L::mul(ar, bi));
    if (Conj) {
      re = L::add(re, L::mul(ai, bi));
      im = L::sub(im, L::mul(ai, br));
    } else {
      re = L::sub(re, L::mul(ai, bi));
      im = L::add(im, L::mul(ai, br));
    }
  }
  c[0] = L::get_lane<0>(re);
  c[1] = L::get_lane<0>(im);
  c[2] = L::get_lane<1>(re);
  c[3] = L::get_lane<1>(im);
}

template <bool Conj>
[[gnu::always_inline]] inline void complex_product(const float* A, const float* B, float* C, int M,
                                                   int K, int N) {
  if (M <= 0 || N <= 0) return;
  const int64_t k_count = K > 0 ? K : 0;
  for (int64_t i = 0; i < M; ++i) {
    const float* a = A + 2 * i * k_count;
    float* c = C + 2 * i * N;
    int64_t j = 0;
    for (; N - j >= 8; j += 8) complex_groups<Conj, 2>(a, B + 2 * j, c + 2 * j, k_count, N);
    for (; N - j >= 4; j += 4) complex_groups<Conj, 1>(a, B + 2 * j, c + 2 * j, k_count, N);
    if (N - j >= 2) {
      complex_pair<Conj>(a, B + 2 * j, c + 2 * j, k_count, N);
      j += 2;
    }
    if (j < N) {
      float acc[2] = {0.0f, 0.0f};
      for (int64_t k = 0; k < k_count; ++k) {
        const float* x = a + 2 * k;
        const float* y = B + 2 * (k * N + j);
        if (Conj)
          dyx::conj_mul_add(x, y, acc);
        else
          dyx::mul_add(x, y, acc);
      }
      c[2 * j] = acc[0];
      c[2 * j + 1] = acc[1];
    }
  }
}

template <bool Sub>
[[gnu::always_inline]] inline void elementwise(const float* A, const float* B, float* C, int rows,
                                               int cols) {
  if (rows <= 0 || cols <= 0) return;
  const int64_t count = static_cast<int64_t>(rows) * cols;
  const int64_t q = count >= 4 ? count & ~int64_t{3} : 0;
  for (int64_t t = 0; t < q; t += 4) {
    const L::f32x4 a = L::load_f32x4(A + t), b = L::load_f32x4(B + t);
    L::store(C + t, Sub ? L::sub(a, b) : L::add(a, b));
  }
  for (int64_t t = q; t < count; ++t) C[t] = Sub ? A[t] - B[t] : A[t] + B[t];
}

}  // namespace

extern "C" {

DYX_FMA_CLONES void ZQ_MATRIX_MULTI_F(const float* A, const float* B, float* C, int M, int K,
                                      int N) {
  if (M <= 0 || N <= 0) return;
  const int64_t k_count = K > 0 ? K : 0;
  for (int64_t i = 0; i < M; ++i) {
    const float* a = A + i * k_count;
    float* c = C + i * N;
    int64_t j = 0;
    for (; N - j >= 16; j += 16) real_groups<4>(a, B + j, c + j, k_count, N);
    for (; N - j >= 4; j += 4) real_groups<1>(a, B + j, c + j, k_count, N);
    if (j < N) real_remaining(a, B + j, c + j, k_count, N, static_cast<int>(N - j));
  }
}

DYX_FMA_CLONES void ZQ_COMPLEX_MATRIX_MULTI_F(const float* A, const float* B, float* C, int M,
                                              int K, int N) {
  complex_product<false>(A, B, C, M, K, N);
}

DYX_FMA_CLONES void ZQ_COMPLEX_MATRIX_CONJ_MULTI_F(const float* A, const float* B, float* C,
                                                   int M, int K, int N) {
  complex_product<true>(A, B, C, M, K, N);
}

void ZQ_MATRIX_ADD_F(const float* A, const float* B, float* C, int rows, int cols) {
  elementwise<false>(A, B, C, rows, cols);
}

void ZQ_MATRIX_SUB_F(const float* A, const float* B, float* C, int rows, int cols) {
  elementwise<true>(A, B, C, rows, cols);
}

}  // extern "C"
