// Matrix products, sums and differences: the published column cases, every shape with
// M, K, N from 0 to 9 (and a larger one) against the models bit for bit, and the
// sums in place.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dyx_numeric.h"
#include "numeric/matrix_model.h"
#include "numeric/numeric_testing.h"
#include "testing/huge_span.h"

using namespace numeric_testing;

namespace {

constexpr float kOnePlus = 1.000244140625f;  // 1 + 2^-12

TEST(Matrix, RemainingColumnsFuseTheirLastTerms) {
  // M = 2, K = 3, N = 5: column 4 is fma(a2, b2, fma(a1, b1, fma(a0, b0, 0))).
  Floats rnd(31);
  const std::vector<float> A = rnd.vec(6), B = rnd.vec(15);
  Guarded<float> C(10);
  ZQ_MATRIX_MULTI_F(A.data(), B.data(), C.data(), 2, 3, 5);
  for (int i = 0; i < 2; ++i) {
    const float* a = A.data() + 3 * i;
    EXPECT_EQ(bits(C[5 * i + 4]),
              bits(std::fma(a[2], B[14], std::fma(a[1], B[9], std::fma(a[0], B[4], 0.0f)))));
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(bits(C[5 * i + j]),
                bits(((0.0f + a[0] * B[j]) + a[1] * B[5 + j]) + a[2] * B[10 + j]));
  }
  EXPECT_TRUE(C.guards_intact());
  // M = 1, K = 2, N = 5 with A = (1, 1 + 2^-12) and every column (-1, 1 + 2^-12): the
  // groups round the product 1 + 2^-11 + 2^-24 first, the last column does not.
  const float a[2] = {1.0f, kOnePlus};
  float b[10], c[5];
  for (int j = 0; j < 5; ++j) b[j] = -1.0f, b[5 + j] = kOnePlus;
  ZQ_MATRIX_MULTI_F(a, b, c, 1, 2, 5);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(c[j], 0.00048828125f);
  EXPECT_EQ(c[4], 0.000488340854644775390625f);
}

TEST(Matrix, ComplexOddColumnGoesThroughTheCrossTerm) {
  const float a[2] = {kOnePlus, 1.0f};
  const float b1[2] = {kOnePlus, 1.0f};
  float c[4];
  ZQ_COMPLEX_MATRIX_MULTI_F(a, b1, c, 1, 1, 1);
  EXPECT_EQ(c[0], 0.000488340854644775390625f);
  EXPECT_EQ(c[1], 2.00048828125f);
  const float b2[4] = {kOnePlus, 1.0f, kOnePlus, 1.0f};
  ZQ_COMPLEX_MATRIX_MULTI_F(a, b2, c, 1, 1, 2);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(c[2 * j], 0.00048828125f);
    EXPECT_EQ(c[2 * j + 1], 2.00048828125f);
  }
  // conj(i) * i = 1 and i * i = -1, in the odd column and in a pair.
  const float i[2] = {0.0f, 1.0f}, ii[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  for (int n : {1, 2}) {
    ZQ_COMPLEX_MATRIX_CONJ_MULTI_F(i, ii, c, 1, 1, n);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(c[2 * j], 1.0f);
      EXPECT_EQ(c[2 * j + 1], 0.0f);
    }
    ZQ_COMPLEX_MATRIX_MULTI_F(i, ii, c, 1, 1, n);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(c[2 * j], -1.0f);
      EXPECT_EQ(bits(c[2 * j + 1]), bits(0.0f));
    }
  }
}

TEST(Matrix, EmptyDimensions) {
  const float A[4] = {1, 2, 3, 4}, B[4] = {5, 6, 7, 8};
  Guarded<float> C(4);
  for (auto f : {ZQ_MATRIX_MULTI_F, ZQ_COMPLEX_MATRIX_MULTI_F, ZQ_COMPLEX_MATRIX_CONJ_MULTI_F}) {
    f(A, B, C.data(), 2, 2, 0);  // N = 0: nothing written
    f(A, B, C.data(), 0, 2, 2);
    f(A, B, C.data(), -1, 2, 2);
    EXPECT_TRUE(C.guards_intact());
    EXPECT_EQ(bits(C[0]), bits(Guarded<float>::fill()));
  }
  // K = 0 and K < 0: zeros.
  for (int K : {0, -3}) {
    Guarded<float> R(4);
    ZQ_MATRIX_MULTI_F(nullptr, nullptr, R.data(), 2, K, 2);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bits(R[t]), bits(0.0f));
    Guarded<float> Z(6);
    ZQ_COMPLEX_MATRIX_MULTI_F(nullptr, nullptr, Z.data(), 1, K, 3);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(bits(Z[t]), bits(0.0f));
    EXPECT_TRUE(R.guards_intact() && Z.guards_intact());
  }
}

TEST(Matrix, ProductsMatchTheModelsOnEveryShape) {
  Floats rnd(32, true);
  struct Shape {
    int M, K, N;
  };
  std::vector<Shape> shapes;
  for (int M = 0; M <= 9; ++M)
    for (int K = 0; K <= 9; ++K)
      for (int N = 0; N <= 9; ++N) shapes.push_back({M, K, N});
  shapes.push_back({3, 37, 41});
  shapes.push_back({2, 64, 64});
  for (const Shape& s : shapes) {
    const std::vector<float> A = rnd.vec(2 * s.M * s.K), B = rnd.vec(2 * s.K * s.N);
    std::vector<float> want(2 * s.M * s.N);
    Guarded<float> got(s.M * s.N);
    matrix_model::multi(A.data(), B.data(), want.data(), s.M, s.K, s.N);
    ZQ_MATRIX_MULTI_F(A.data(), B.data(), got.data(), s.M, s.K, s.N);
    for (int t = 0; t < s.M * s.N; ++t)
      ASSERT_TRUE(same(got[t], want[t]))
          << "real " << s.M << "x" << s.K << "x" << s.N << " at " << t;
    EXPECT_TRUE(got.guards_intact());
    for (bool conj : {false, true}) {
      auto f = conj ? ZQ_COMPLEX_MATRIX_CONJ_MULTI_F : ZQ_COMPLEX_MATRIX_MULTI_F;
      matrix_model::complex_multi(A.data(), B.data(), want.data(), s.M, s.K, s.N, conj);
      Guarded<float> cgot(2 * s.M * s.N);
      f(A.data(), B.data(), cgot.data(), s.M, s.K, s.N);
      for (int t = 0; t < 2 * s.M * s.N; ++t)
        ASSERT_TRUE(same(cgot[t], want[t]))
            << (conj ? "conj " : "complex ") << s.M << "x" << s.K << "x" << s.N << " at " << t;
      EXPECT_TRUE(cgot.guards_intact());
    }
  }
}

TEST(Matrix, SumsAndDifferencesInPlace) {
  Floats rnd(33, true);
  for (int rows : {1, 3})
    for (int cols : lengths()) {
      const int n = rows * cols;
      const std::vector<float> A = rnd.vec(n), B = rnd.vec(n);
      for (bool sub : {false, true}) {
        auto f = sub ? ZQ_MATRIX_SUB_F : ZQ_MATRIX_ADD_F;
        std::vector<float> CA = A, CB = B;
        Guarded<float> C(n);
        f(A.data(), B.data(), C.data(), rows, cols);
        f(CA.data(), B.data(), CA.data(), rows, cols);
        f(A.data(), CB.data(), CB.data(), rows, cols);
        for (int t = 0; t < n; ++t) {
          const float want = sub ? A[t] - B[t] : A[t] + B[t];
          ASSERT_TRUE(same(C[t], want) && same(CA[t], want) && same(CB[t], want)) << t;
        }
        EXPECT_TRUE(C.guards_intact());
      }
    }
  // No elements: nothing is touched, also for two negative dimensions.
  for (auto f : {ZQ_MATRIX_ADD_F, ZQ_MATRIX_SUB_F}) {
    f(nullptr, nullptr, nullptr, 3, 0);
    f(nullptr, nullptr, nullptr, 0, 3);
    f(nullptr, nullptr, nullptr, -2, -3);
    f(nullptr, nullptr, nullptr, -2, 3);
  }
}

TEST(Matrix, SizesNearTheTopOfTheIntRange) {
  // One row of INT32_MAX columns, and one column of INT32_MAX rows of B, each array
  // ending at an inaccessible page.
  const int n = kTopCount;
  const HugeSpan::Kind kind = HugeSpan::Kind::kWritable;
  HugeSpan as(size_t(n) * 4, kind), bs(size_t(n) * 4, kind), cs(size_t(n) * 4, kind);
  REQUIRE_SPAN(as);
  REQUIRE_SPAN(bs);
  REQUIRE_SPAN(cs);
  float* a = as.data<float>();
  float* b = bs.data<float>();
  float* c = cs.data<float>();
  as.fill(1.5f);
  bs.fill(2.0f);
  ZQ_MATRIX_ADD_F(a, b, c, 1, n);
  EXPECT_EQ(c[n - 1], 3.5f);
  ZQ_MATRIX_SUB_F(a, b, c, n, 1);
  EXPECT_EQ(c[n - 1], -0.5f);
  const float one = 1.0f;
  ZQ_MATRIX_MULTI_F(&one, b, c, 1, 1, n);
  EXPECT_EQ(c[n - 1], 2.0f);
  // A row times a column: K = INT32_MAX, the column read with a stride of one.
  float dot = 0.0f;
  bs.fill(0.0f);
  ZQ_MATRIX_MULTI_F(a, b, &dot, 1, n, 1);
  EXPECT_EQ(dot, 0.0f);
}

}  // namespace
