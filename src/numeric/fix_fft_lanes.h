// The butterflies of the fixed-point FFT, written once for a value type V: int32_t
// (one butterfly) or four lanes (four butterflies side by side, columns j ... j+3 of
// a block). Integer lanes give the bits of the scalar steps: the same wrapping
// products, the same roundings and shifts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numeric/fix_fft_core.h"

namespace dyx::fixfft {

// ---- scalar operations, named as those of the lanes ----
inline int32_t add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
template <int n> inline int32_t shr(int32_t a) { return a >> n; }
template <int n> inline int32_t shl(int32_t a) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

using V1 = int32_t;
constexpr bool kLanes = false;

template <class V> inline V cst(int32_t c);
template <> inline V1 cst<V1>(int32_t c) { return c; }

template <class V>
struct Cx {
  V r, i;
};

template <class V> inline Cx<V> operator+(Cx<V> a, Cx<V> b) { return {add(a.r, b.r), add(a.i, b.i)}; }
template <class V> inline Cx<V> operator-(Cx<V> a, Cx<V> b) { return {sub(a.r, b.r), sub(a.i, b.i)}; }

template <class V> inline V round15(V x) { return shr<15>(add(x, cst<V>(16384))); }
// One Q15 product: both products summed before the one rounding.
template <class V> inline Cx<V> cmul(Cx<V> a, Cx<V> w) {
  return {round15(sub(mul(a.r, w.r), mul(a.i, w.i))), round15(add(mul(a.r, w.i), mul(a.i, w.r)))};
}
// The radix-4 forward product, with the stage's division by 4 in its rounding.
template <class V> inline Cx<V> cmul4(Cx<V> a, Cx<V> w) {
  return {shr<17>(add(sub(mul(a.r, w.r), mul(a.i, w.i)), cst<V>(65536))),
          shr<17>(add(add(mul(a.r, w.i), mul(a.i, w.r)), cst<V>(65536)))};
}
template <class V> inline Cx<V> smul(Cx<V> a, V c) { return {round15(mul(a.r, c)), round15(mul(a.i, c))}; }

// The values F[j + q*m] of column j (V1) or columns j ... j+3 (four lanes).
template <class V> struct Ref;
template <>
struct Ref<V1> {
  cpx* f;
  ptrdiff_t m;
  Ref(cpx* at, ptrdiff_t stride) : f(at), m(stride) {}
  Cx<V1> operator[](ptrdiff_t q) const { return {f[q * m].r, f[q * m].i}; }
  void put(ptrdiff_t q, Cx<V1> v) const { f[q * m] = cpx{v.r, v.i}; }
};

// Twiddles tw[base], and in further lanes tw[base + step], tw[base + 2 step], ...
inline Cx<V1> twiddles_at(V1*, const cpx* tw, ptrdiff_t base, ptrdiff_t) {
  return {tw[base].r, tw[base].i};
}
template <class V> inline Cx<V> tw_at(const cpx* tw, ptrdiff_t base, ptrdiff_t step) {
  return twiddles_at(static_cast<V*>(nullptr), tw, base, step);
}

// Radix 2 on F[j], F[j+m] with w = w(j fstride). The forward butterfly halves both
// outputs with one rounding: b*w is formed at twice Q15 and halved, a is lifted to it.
template <bool Fwd, class V>
inline void bfly2(Ref<V> F, Cx<V> w) {
  const Cx<V> a = F[0], b = F[1];
  if constexpr (Fwd) {
    const V tr = shr<1>(sub(mul(b.r, w.r), mul(b.i, w.i)));
    const V ti = shr<1>(add(mul(b.r, w.i), mul(b.i, w.r)));
    const V ar = shl<14>(a.r), ai = shl<14>(a.i);
    F.put(1, {round15(sub(ar, tr)), round15(sub(ai, ti))});
    F.put(0, {round15(add(ar, tr)), round15(add(ai, ti))});
  } else {
    const Cx<V> t = cmul(b, w);
    F.put(1, a - t);
    F.put(0, a + t);
  }
}

// Radix 4 on F[j + q m] with twiddles w(q j fstride): tw0 = j fstride, step fstride
// between columns.
template <bool Fwd, class V>
inline void bfly4(Ref<V> F, const cpx* tw, ptrdiff_t tw0, ptrdiff_t fstride) {
  const Cx<V> w1 = tw_at<V>(tw, tw0, fstride), w2 = tw_at<V>(tw, 2 * tw0, 2 * fstride),
              w3 = tw_at<V>(tw, 3 * tw0, 3 * fstride);
  Cx<V> a = F[0], s0, s1, s2;
  if constexpr (Fwd) {
    s0 = cmul4(F[1], w1);
    s1 = cmul4(F[2], w2);
    s2 = cmul4(F[3], w3);
    a = {shr<2>(add(a.r, cst<V>(2))), shr<2>(add(a.i, cst<V>(2)))};
  } else {
    s0 = cmul(F[1], w1);
    s1 = cmul(F[2], w2);
    s2 = cmul(F[3], w3);
  }
  const Cx<V> s5 = a - s1;
  a = a + s1;
  const Cx<V> s3 = s0 + s2, s4 = s0 - s2;
  F.put(2, a - s3);
  F.put(0, a + s3);
  // s4 turned by -i (forward) or +i (inverse).
  const Cx<V> t = Fwd ? Cx<V>{s4.i, sub(cst<V>(0), s4.r)} : Cx<V>{sub(cst<V>(0), s4.i), s4.r};
  F.put(1, s5 + t);
  F.put(3, s5 - t);
}

// Radix 3; epi3 is the imaginary part of w(fstride m).
template <bool Fwd, class V>
inline void bfly3(Ref<V> F, const cpx* tw, ptrdiff_t tw0, ptrdiff_t fstride, int32_t epi3) {
  Cx<V> f0 = F[0], f1 = F[1], f2 = F[2];
  if constexpr (Fwd) {
    f0 = smul(f0, cst<V>(10922));
    f1 = smul(f1, cst<V>(10922));
    f2 = smul(f2, cst<V>(10922));
  }
  const Cx<V> s1 = cmul(f1, tw_at<V>(tw, tw0, fstride));
  const Cx<V> s2 = cmul(f2, tw_at<V>(tw, 2 * tw0, 2 * fstride));
  const Cx<V> s3 = s1 + s2;
  const Cx<V> s0 = smul(s1 - s2, cst<V>(epi3));
  const Cx<V> g = {sub(f0.r, shr<1>(s3.r)), sub(f0.i, shr<1>(s3.i))};
  F.put(0, f0 + s3);
  F.put(2, {add(g.r, s0.i), sub(g.i, s0.r)});
  F.put(1, {sub(g.r, s0.i), add(g.i, s0.r)});
}

// Radix 5; ya = w(fstride m), yb = w(2 fstride m).
template <bool Fwd, class V>
inline void bfly5(Ref<V> F, const cpx* tw, ptrdiff_t tw0, ptrdiff_t fstride, cpx ya, cpx yb) {
  Cx<V> s0 = F[0], f[5];
  if constexpr (Fwd) s0 = smul(s0, cst<V>(6553));
  Cx<V> s[5];
  for (int q = 1; q < 5; ++q) {
    f[q] = F[q];
    if constexpr (Fwd) f[q] = smul(f[q], cst<V>(6553));
    s[q] = cmul(f[q], tw_at<V>(tw, q * tw0, q * fstride));
  }
  const Cx<V> s7 = s[1] + s[4], s10 = s[1] - s[4], s8 = s[2] + s[3], s9 = s[2] - s[3];
  F.put(0, s0 + s7 + s8);
  const Cx<V> s7a = smul(s7, cst<V>(ya.r)), s8b = smul(s8, cst<V>(yb.r)), s7b = smul(s7, cst<V>(yb.r)), s8a = smul(s8, cst<V>(ya.r));
  const Cx<V> s10a = smul(s10, cst<V>(ya.i)), s9b = smul(s9, cst<V>(yb.i)), s10b = smul(s10, cst<V>(yb.i)), s9a = smul(s9, cst<V>(ya.i));
  const Cx<V> s5 = s0 + s7a + s8b;
  const Cx<V> s6 = {add(s10a.i, s9b.i), sub(sub(cst<V>(0), s10a.r), s9b.r)};
  F.put(1, s5 - s6);
  F.put(4, s5 + s6);
  const Cx<V> s11 = s0 + s7b + s8a;
  const Cx<V> s12 = {sub(s9a.i, s10b.i), sub(s10b.r, s9a.r)};
  F.put(2, s11 + s12);
  F.put(3, s11 - s12);
}

}  // namespace dyx::fixfft
