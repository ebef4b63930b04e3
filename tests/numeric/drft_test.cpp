// Real FFT of any length (spx_drft_*): the record, exact small cases, and every
// length against a double-precision DFT both ways.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dyx_fft.h"
#include "numeric/fft_model.h"
#include "testing/bits.h"

using dyxtest::bits;
using dyxtest::same_bits;

namespace {

struct Table {
  dyx_fft_table t{};
  explicit Table(int n) { spx_drft_init(&t, n); }
  ~Table() { spx_drft_clear(&t); }
};

TEST(DrftRecord, LayoutAndFactorTable) {
  EXPECT_EQ(sizeof(dyx_fft_table), 24u);
  EXPECT_EQ(offsetof(dyx_fft_table, n), 0u);
  EXPECT_EQ(offsetof(dyx_fft_table, trig_table), 8u);
  EXPECT_EQ(offsetof(dyx_fft_table, factor_table), 16u);

  struct Case {
    int n;
    std::vector<int32_t> factors;
  };
  const Case cases[] = {
      {2, {2}},          {4, {4}},          {6, {2, 3}},        {8, {4, 2}},
      {12, {4, 3}},      {9, {3, 3}},       {38, {2, 19}},      {49, {7, 7}},
      {257, {257}},      {512, {4, 4, 4, 4, 2}}, {1000, {4, 2, 5, 5, 5}}, {480, {4, 4, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    Table tab(c.n);
    ASSERT_NE(tab.t.trig_table, nullptr);
    ASSERT_NE(tab.t.factor_table, nullptr);
    EXPECT_EQ(tab.t.n, c.n);
    std::vector<int32_t> want(32, 0);
    want[0] = c.n;
    want[1] = static_cast<int32_t>(c.factors.size());
    for (size_t k = 0; k < c.factors.size(); ++k) want[2 + k] = c.factors[k];
    EXPECT_EQ(std::vector<int32_t>(tab.t.factor_table, tab.t.factor_table + 32), want) << c.n;
  }

  // n = 1: the factor table stays zero and nothing is computed.
  Table one(1);
  ASSERT_NE(one.t.trig_table, nullptr);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(one.t.factor_table[k], 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(one.t.trig_table[k]), 0u);
}

TEST(DrftRecord, ClearFreesTablesAndAcceptsNull) {
  dyx_fft_table t{};
  spx_drft_init(&t, 64);
  spx_drft_clear(&t);
  EXPECT_EQ(t.trig_table, nullptr);
  EXPECT_EQ(t.factor_table, nullptr);
  spx_drft_clear(&t);  // twice is harmless once the pointers are cleared
  spx_drft_clear(nullptr);
}

// Lengths whose table would not fit 32-bit sizes, or below 1: no work table, and the
// transforms leave the data as it was.
TEST(DrftRecord, UnsupportedLengthsWriteNothing) {
  for (int n : {0, -4, 0x20000001, 0x15555556, INT32_MAX}) {
    Table tab(n);
    EXPECT_EQ(tab.t.n, n);
    EXPECT_EQ(tab.t.trig_table, nullptr) << n;
    float data[4] = {1, 2, 3, 4};
    spx_drft_forward(&tab.t, data);
    spx_drft_backward(&tab.t, data);
    EXPECT_EQ(data[0], 1.0f);
    EXPECT_EQ(data[3], 4.0f);
  }
}

// Exact values (the sign of a zero is not part of the result).
TEST(Drft, SmallCasesExact) {
  struct Case {
    std::vector<float> in, spectrum;
  };
  const Case cases[] = {
      {{7.5f}, {7.5f}},
      {{1, 2}, {3, -1}},
      {{1, 2, 3, 4}, {10, -2, 2, -2}},
      {{1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 1, 0, 1}},
      {{3, 3, 3, 3, 3, 3}, {18, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.in.size());
    Table tab(n);
    std::vector<float> d = c.in;
    spx_drft_forward(&tab.t, d.data());
    for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], c.spectrum[i]) << n << " " << i;
    spx_drft_backward(&tab.t, d.data());
    for (int i = 0; i < n; ++i) EXPECT_EQ(d[i], c.in[i] * n) << n << " " << i;
  }
}

// Forward against the DFT, backward against the inverse DFT of a random
// half-complex spectrum, and backward after forward giving n times the samples.
TEST(Drft, EveryLengthAgainstDft) {
  for (int n : fft_model::lengths()) {
    Table tab(n);
    const double bound = fft_model::bound(n);
    std::vector<float> x = fft_model::random_floats(n, 1000 + n);
    std::vector<float> d = x;
    spx_drft_forward(&tab.t, d.data());
    std::vector<double> want = fft_model::half_complex(fft_model::real_dft(x));
    EXPECT_LE(fft_model::rel_error(d, want), bound) << "forward " << n;

    spx_drft_backward(&tab.t, d.data());
    std::vector<double> nx(x.begin(), x.end());
    for (double& v : nx) v *= n;
    EXPECT_LE(fft_model::rel_error(d, nx), bound) << "round trip " << n;

    // Backward alone: a half-complex spectrum h is the forward transform of the
    // signal (1/n) sum of X_k e^(+2 pi i jk/n); its backward transform is n times that.
    std::vector<float> h = fft_model::random_floats(n, 2000 + n);
    std::vector<fft_model::cd> X(n);
    X[0] = h[0];
    for (int k = 1; 2 * k < n; ++k) {
      X[k] = fft_model::cd(h[2 * k - 1], h[2 * k]);
      X[n - k] = std::conj(X[k]);
    }
    if (n % 2 == 0 && n > 1) X[n / 2] = h[n - 1];
    std::vector<fft_model::cd> t = fft_model::dft(X, +1);
    std::vector<double> tr(n);
    for (int j = 0; j < n; ++j) tr[j] = t[j].real();
    spx_drft_backward(&tab.t, h.data());
    EXPECT_LE(fft_model::rel_error(h, tr), bound) << "backward " << n;
  }
}

// The same bits wherever the data lies; both transforms are in place.
TEST(Drft, ResultDoesNotDependOnAlignment) {
  for (int n : {15, 64, 100, 256, 480, 1024}) {
    Table tab(n);
    std::vector<float> x = fft_model::random_floats(n, 7 + n);
    std::vector<float> buf(n + 4);
    std::vector<std::vector<float>> results;
    for (int off = 0; off < 4; ++off) {
      std::memcpy(buf.data() + off, x.data(), sizeof(float) * n);
      spx_drft_forward(&tab.t, buf.data() + off);
      std::vector<float> f(buf.begin() + off, buf.begin() + off + n);
      spx_drft_backward(&tab.t, buf.data() + off);
      f.insert(f.end(), buf.begin() + off, buf.begin() + off + n);
      results.push_back(f);
    }
    for (int off = 1; off < 4; ++off) EXPECT_TRUE(same_bits(results[off], results[0])) << n << " " << off;
  }
}

}  // namespace
