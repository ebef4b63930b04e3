// Complex helpers: the published values, each helper against its model bit for bit on
// random pairs (in every aliasing the helper allows), and the dot products' two
// partial sums.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dyx_numeric.h"
#include "numeric/complex_model.h"
#include "numeric/numeric_testing.h"
#include "testing/huge_span.h"

using namespace numeric_testing;
using complex_model::C;

namespace {

#define EXPECT_SAME(got, want) \
  EXPECT_TRUE(same(got, want)) << std::hex << "got 0x" << bits(got) << ", want 0x" << bits(want)

void expect_pair(const float* got, C want, const char* what) {
  EXPECT_TRUE(same(got[0], want.re) && same(got[1], want.im))
      << what << ": got (" << got[0] << ", " << got[1] << "), want (" << want.re << ", "
      << want.im << ")";
}

TEST(Complex, PublishedValues) {
  const float a[2] = {1, 2}, b[2] = {3, 4};
  float out[2];
  EXPECT_EQ(MultiC1(a, b, out), -5.0f);
  expect_pair(out, {-5, 10}, "MultiC1");
  float in_place[2] = {1, 2};
  EXPECT_EQ(MultiC1(in_place, b, in_place), -5.0f);
  expect_pair(in_place, {-5, 10}, "MultiC1 into a");
  ConjMultiC(a, b, out);
  expect_pair(out, {11, 2}, "ConjMultiC");
  ConjMultiC1(a, b, out);
  expect_pair(out, {11, -2}, "ConjMultiC1");
  float acc[2] = {1, 1};
  MultiAddC1(a, b, acc);
  expect_pair(acc, {-4, 11}, "MultiAddC1");
  EXPECT_EQ(DivC1(a, b, out), 11.0f / 25.0f);
  expect_pair(out, {11.0f / 25.0f, 2.0f / 25.0f}, "DivC1");
  const float c[2] = {1, -0.0f};
  AddC2(c, out, 2);
  expect_pair(out, {3, -0.0f}, "AddC2");
  const float d[2] = {3, 4};
  EXPECT_EQ(PowC1(d), 25.0f);
  EXPECT_EQ(bits(ABSC1(d)), bits(dyx_fast_sqrtf(25.0f)));
}

TEST(Complex, DivisionFloor) {
  // Below the double 1e-10 the quotient is zero: (1e-6, 0), (0, 0), and (1e-5, 0)
  // whose squared magnitude rounds to 9.9999994e-11.
  const float a[2] = {1, 2};
  for (float br : {1e-6f, 0.0f, 1e-5f}) {
    const float b[2] = {br, 0.0f};
    float out[2] = {7, 7};
    EXPECT_EQ(bits(DivC1(a, b, out)), bits(0.0f)) << br;
    expect_pair(out, {0, 0}, "DivC1 below the floor");
  }
  // A divisor whose squared magnitude is the float nearest 1e-10 (1.00000001e-10,
  // above the double) is divided.
  float b[2] = {0.0f, 0.0f};
  for (float br = 1e-5f; b[0] == 0.0f; br = std::nextafter(br, 0.0f)) {
    const float rest =
        std::sqrt(static_cast<float>(1e-10 - static_cast<double>(br) * static_cast<double>(br)));
    for (float bi : {rest, std::nextafter(rest, 0.0f), std::nextafter(rest, 1.0f)})
      if (std::fma(br, br, bi * bi) == 1e-10f) b[0] = br, b[1] = bi;
  }
  float out[2];
  const C want = complex_model::div({a[0], a[1]}, {b[0], b[1]});
  EXPECT_EQ(DivC1(a, b, out), want.re);
  expect_pair(out, want, "DivC1 at the floor");
  EXPECT_NE(out[0], 0.0f);
  // A NaN squared magnitude is no reason for zero.
  const float nan_b[2] = {NAN, 0.0f};
  EXPECT_TRUE(std::isnan(DivC1(a, nan_b, out)));
}

// Each helper against its model, out of place and in every aliasing it allows.
TEST(Complex, HelpersMatchTheModels) {
  Floats rnd(21, true);
  for (int rep = 0; rep < 4000; ++rep) {
    const C a{rnd(), rnd()}, b{rnd(), rnd()};
    const float s = rnd();
    const float pa[2] = {a.re, a.im}, pb[2] = {b.re, b.im};
    float out[2];
    // Two-operand helpers whose output may be either operand.
    struct Binary {
      const char* name;
      void (*f)(const float*, const float*, float*);
      C (*model)(C, C);
    };
    const Binary any_alias[] = {
        {"MultiC1", [](const float* x, const float* y, float* o) { MultiC1(x, y, o); },
         complex_model::multi},
        {"ConjMultiC", ConjMultiC, complex_model::conj_multi},
        {"ConjMultiC1", ConjMultiC1, complex_model::conj_multi1},
    };
    for (const Binary& h : any_alias) {
      const C want = h.model(a, b);
      h.f(pa, pb, out);
      expect_pair(out, want, h.name);
      float x[2] = {a.re, a.im}, y[2] = {b.re, b.im};
      h.f(x, pb, x);
      expect_pair(x, want, h.name);
      h.f(pa, y, y);
      expect_pair(y, want, h.name);
    }
    // Output may be an operand only as the very same pair.
    const Binary same_pair[] = {
        {"MinusC1", MinusC1, complex_model::sub},
        {"SubC1", SubC1, complex_model::sub},
        {"AddC1", AddC1, complex_model::add},
        {"DivC1", [](const float* x, const float* y, float* o) { DivC1(x, y, o); },
         complex_model::div},
    };
    for (const Binary& h : same_pair) {
      const C want = h.model(a, b);
      h.f(pa, pb, out);
      expect_pair(out, want, h.name);
      if (h.f == same_pair[3].f) continue;  // DivC1's output shares nothing
      float x[2] = {a.re, a.im}, y[2] = {b.re, b.im};
      h.f(x, pb, x);
      expect_pair(x, want, h.name);
      h.f(pa, y, y);
      expect_pair(y, want, h.name);
    }
    EXPECT_SAME(DivC1(pa, pb, out), complex_model::div(a, b).re);
    EXPECT_SAME(MultiC1(pa, pb, out), complex_model::multi(a, b).re);
    // Accumulating helpers, into a fresh accumulator and into an operand.
    const C acc{rnd(), rnd()};
    float pacc[2] = {acc.re, acc.im};
    MultiAddC1(pa, pb, pacc);
    expect_pair(pacc, complex_model::multi_add(a, b, acc), "MultiAddC1");
    pacc[0] = acc.re, pacc[1] = acc.im;
    ConjMultiAddC1(pa, pb, pacc);
    expect_pair(pacc, complex_model::conj_multi_add(a, b, acc), "ConjMultiAddC1");
    float x[2] = {a.re, a.im};
    MultiAddC1(x, pb, x);
    expect_pair(x, complex_model::multi_add(a, b, a), "MultiAddC1 into a");
    x[0] = b.re, x[1] = b.im;
    ConjMultiAddC1(pa, x, x);
    expect_pair(x, complex_model::conj_multi_add(a, b, b), "ConjMultiAddC1 into b");
    // Real scalars.
    struct Scalar {
      const char* name;
      void (*f)(const float*, float*, float);
      C (*model)(C, float);
    };
    const Scalar scalar[] = {{"MultiC2", MultiC2, complex_model::multi2},
                             {"AddC2", AddC2, complex_model::add2},
                             {"DivC2", DivC2, complex_model::div2}};
    for (const Scalar& h : scalar) {
      h.f(pa, out, s);
      expect_pair(out, h.model(a, s), h.name);
      float y[2] = {a.re, a.im};
      h.f(y, y, s);
      expect_pair(y, h.model(a, s), h.name);
    }
    EXPECT_SAME(PowC1(pa), complex_model::pow(a));
    EXPECT_SAME(ABSC1(pa), complex_model::abs(a));
  }
}

TEST(Complex, AddC2CopiesTheImaginaryPartBitForBit) {
  const float a[2] = {1.0f, dyx::from_bits(0x7FA00001u)};  // a signalling NaN
  float out[2];
  AddC2(a, out, 1.0f);
  EXPECT_EQ(bits(out[1]), 0x7FA00001u);
}

TEST(ComplexDot, TwoPartialSums) {
  // n = 3: a0*b0 and a2*b2 in the first partial sum, a1*b1 in the second; 2^24 in
  // the first keeps the 1 of the third element from counting, but not the second's.
  // Exactly three elements, then a fault.
  const float av[6] = {16777216.0f, 0, 1, 0, 1, 0}, bv[6] = {1, 0, 1, 0, 1, 0};
  HugeSpan a(sizeof av, HugeSpan::Kind::kSparse), b(sizeof bv, HugeSpan::Kind::kSparse);
  a.put_back(av, sizeof av);
  b.put_back(bv, sizeof bv);
  float out[2];
  MatirxMultiC1(a.data<float>(), b.data<float>(), out, 3);
  EXPECT_EQ(out[0], 16777216.0f);  // (2^24 + 1) + 1, each sum rounded to even
  MatirxConjMultiC1(a.data<float>(), b.data<float>(), out, 3);
  EXPECT_EQ(out[0], 16777216.0f);
  float zero[2] = {7, 7};
  MatirxMultiC1(nullptr, nullptr, zero, 0);
  expect_pair(zero, {0, 0}, "n = 0");
  MatirxConjMultiC1(nullptr, nullptr, zero, -5);
  expect_pair(zero, {0, 0}, "n < 0");
}

TEST(ComplexDot, MatchesTheModel) {
  Floats rnd(22, true);
  for (int n : lengths())
    for (int rep = 0; rep < 4; ++rep) {
      const std::vector<float> a = rnd.vec(2 * n), b = rnd.vec(2 * n);
      for (bool conj : {false, true}) {
        auto f = conj ? MatirxConjMultiC1 : MatirxMultiC1;
        const C want = complex_model::dot(a.data(), b.data(), n, conj);
        Guarded<float> out(2);
        f(a.data(), b.data(), out.data(), n);
        expect_pair(out.data(), want, conj ? "MatirxConjMultiC1" : "MatirxMultiC1");
        EXPECT_TRUE(out.guards_intact());
        // The output is written once, after the last read: it may be any element.
        if (n > 0) {
          std::vector<float> x = a;
          f(x.data(), b.data(), x.data() + 2 * (n - 1), n);
          expect_pair(x.data() + 2 * (n - 1), want, "into the last element of a");
          std::vector<float> y = b;
          f(a.data(), y.data(), y.data(), n);
          expect_pair(y.data(), want, "into the first element of b");
        }
      }
    }
}

TEST(ComplexDot, CountNearTheTopOfTheIntRange) {
  const int n = kTopCount;
  HugeSpan a(size_t(n) * 8, HugeSpan::Kind::kWritable), b(size_t(n) * 8, HugeSpan::Kind::kWritable);
  REQUIRE_SPAN(a);
  REQUIRE_SPAN(b);
  // Only the last element and its copies (every tile before it, all at even
  // indices, so in the first partial sum) are not zero.
  const int64_t copies = (n - 1) / static_cast<int64_t>(HugeSpan::kTile / 8) + 1;
  const float c = static_cast<float>(copies);
  const float av[2] = {1.0f, 2.0f}, bv[2] = {3.0f, 4.0f};
  a.put_back(av, sizeof av);
  b.put_back(bv, sizeof bv);
  float out[2];
  MatirxMultiC1(a.data<float>(), b.data<float>(), out, n);
  expect_pair(out, {-5 * c, 10 * c}, "MatirxMultiC1");
  MatirxConjMultiC1(a.data<float>(), b.data<float>(), out, n);
  expect_pair(out, {11 * c, -2 * c}, "MatirxConjMultiC1");
}

}  // namespace
