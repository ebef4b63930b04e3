// The butterflies of the fixed-point FFT, written once for a value type V: int32_t
// (one butterfly) or four lanes (four butterflies side by side). Integer lanes give
// the bits of the scalar steps: the same wrapping products, roundings and shifts.
// A butterfly works on the P values x[0 ... P-1] of one column, with w[q-1] the
// twiddle of value q; the stage drivers load and store the columns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numeric/fix_fft_core.h"
#include "platform/lanes.h"

namespace dyx::fixfft {

namespace L = dyx::lanes;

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
using L::add;
using L::mul;
using L::shl;
using L::shr;
using L::sub;

using V1 = int32_t;
using V4 = L::i32x4;

template <class V> inline V cst(int32_t c);
template <> inline V1 cst<V1>(int32_t c) { return c; }
template <> inline V4 cst<V4>(int32_t c) { return L::dup(c); }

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

// What radix 3 and 5 take from the stage besides the column's twiddles: the
// imaginary part of w(fstride m) (radix 3), w(fstride m) and w(2 fstride m) (radix 5).
struct Rot {
  cpx ya, yb;
};

// Radix 2. The forward butterfly halves both outputs with one rounding: b*w is
// formed at twice Q15 and halved, a is lifted to it.
template <bool Fwd, class V>
inline void bfly(Cx<V> (&x)[2], const Cx<V> (&w)[1], const Rot&) {
  const Cx<V> a = x[0], b = x[1];
  if constexpr (Fwd) {
    const V tr = shr<1>(sub(mul(b.r, w[0].r), mul(b.i, w[0].i)));
    const V ti = shr<1>(add(mul(b.r, w[0].i), mul(b.i, w[0].r)));
    const V ar = shl<14>(a.r), ai = shl<14>(a.i);
    x[1] = {round15(sub(ar, tr)), round15(sub(ai, ti))};
    x[0] = {round15(add(ar, tr)), round15(add(ai, ti))};
  } else {
    const Cx<V> t = cmul(b, w[0]);
    x[1] = a - t;
    x[0] = a + t;
  }
}

// Radix 4; the forward butterfly divides by 4 in its products and its rounding of x[0].
template <bool Fwd, class V>
inline void bfly(Cx<V> (&x)[4], const Cx<V> (&w)[3], const Rot&) {
  Cx<V> a = x[0], s0, s1, s2;
  if constexpr (Fwd) {
    s0 = cmul4(x[1], w[0]);
    s1 = cmul4(x[2], w[1]);
    s2 = cmul4(x[3], w[2]);
    a = {shr<2>(add(a.r, cst<V>(2))), shr<2>(add(a.i, cst<V>(2)))};
  } else {
    s0 = cmul(x[1], w[0]);
    s1 = cmul(x[2], w[1]);
    s2 = cmul(x[3], w[2]);
  }
  const Cx<V> s5 = a - s1;
  a = a + s1;
  const Cx<V> s3 = s0 + s2, s4 = s0 - s2;
  x[2] = a - s3;
  x[0] = a + s3;
  // s4 turned by -i (forward) or +i (inverse).
  const Cx<V> t = Fwd ? Cx<V>{s4.i, sub(cst<V>(0), s4.r)} : Cx<V>{sub(cst<V>(0), s4.i), s4.r};
  x[1] = s5 + t;
  x[3] = s5 - t;
}

// Radix 3 (forward: each value divided by 3 first).
template <bool Fwd, class V>
inline void bfly(Cx<V> (&x)[3], const Cx<V> (&w)[2], const Rot& rot) {
  if constexpr (Fwd)
    for (auto& v : x) v = smul(v, cst<V>(10922));
  const Cx<V> s1 = cmul(x[1], w[0]), s2 = cmul(x[2], w[1]);
  const Cx<V> s3 = s1 + s2;
  const Cx<V> s0 = smul(s1 - s2, cst<V>(rot.ya.i));
  const Cx<V> g = {sub(x[0].r, shr<1>(s3.r)), sub(x[0].i, shr<1>(s3.i))};
  x[0] = x[0] + s3;
  x[2] = {add(g.r, s0.i), sub(g.i, s0.r)};
  x[1] = {sub(g.r, s0.i), add(g.i, s0.r)};
}

// Radix 5 (forward: each value divided by 5 first).
template <bool Fwd, class V>
inline void bfly(Cx<V> (&x)[5], const Cx<V> (&w)[4], const Rot& rot) {
  if constexpr (Fwd)
    for (auto& v : x) v = smul(v, cst<V>(6553));
  const Cx<V> s0 = x[0];
  Cx<V> s[5];
  for (int q = 1; q < 5; ++q) s[q] = cmul(x[q], w[q - 1]);
  const V yar = cst<V>(rot.ya.r), yai = cst<V>(rot.ya.i), ybr = cst<V>(rot.yb.r), ybi = cst<V>(rot.yb.i);
  const Cx<V> s7 = s[1] + s[4], s10 = s[1] - s[4], s8 = s[2] + s[3], s9 = s[2] - s[3];
  x[0] = s0 + s7 + s8;
  const Cx<V> s5 = s0 + smul(s7, yar) + smul(s8, ybr);
  const Cx<V> s10a = smul(s10, yai), s9b = smul(s9, ybi);
  const Cx<V> s6 = {add(s10a.i, s9b.i), sub(sub(cst<V>(0), s10a.r), s9b.r)};
  x[1] = s5 - s6;
  x[4] = s5 + s6;
  const Cx<V> s11 = s0 + smul(s7, ybr) + smul(s8, yar);
  const Cx<V> s10b = smul(s10, ybi), s9a = smul(s9, yai);
  const Cx<V> s12 = {sub(s9a.i, s10b.i), sub(s10b.r, s9a.r)};
  x[2] = s11 + s12;
  x[3] = s11 - s12;
}

// ---- moving columns between memory and values ----

// Complex values stored as pairs of words from p on: one (V1) or four (V4), the four
// in memory order or (rev) in reverse order, so that lane l of a value read from the
// top end pairs with lane l read from the bottom end.
template <class V> Cx<V> load_pairs(const int32_t* p, bool rev = false);
template <> inline Cx<V1> load_pairs<V1>(const int32_t* p, bool) { return {p[0], p[1]}; }
template <> inline Cx<V4> load_pairs<V4>(const int32_t* p, bool rev) {
  const L::i32x4x2 x = L::load_deinterleave2(p);
  if (rev) return {L::reverse(x.val[0]), L::reverse(x.val[1])};
  return {x.val[0], x.val[1]};
}
inline void store_pairs(int32_t* p, Cx<V1> v, bool = false) {
  p[0] = v.r;
  p[1] = v.i;
}
inline void store_pairs(int32_t* p, Cx<V4> v, bool rev = false) {
  L::i32x4x2 x;
  x.val[0] = rev ? L::reverse(v.r) : v.r;
  x.val[1] = rev ? L::reverse(v.i) : v.i;
  L::store_interleave2(p, x);
}
inline Cx<V1> load1(const cpx* p) { return load_pairs<V1>(&p->r); }
inline void store1(cpx* p, Cx<V1> v) { store_pairs(&p->r, v); }
inline Cx<V4> load4(const cpx* p) { return load_pairs<V4>(&p->r); }
inline void store4(cpx* p, Cx<V4> v) { store_pairs(&p->r, v); }

// The complex values *a, *b, *c, *d as lanes.
inline Cx<V4> lanes_of(const cpx* a, const cpx* b, const cpx* c, const cpx* d) {
  const L::i32x4x2 x = L::gather_deinterleave2(&a->r, &b->r, &c->r, &d->r);
  return {x.val[0], x.val[1]};
}

}  // namespace dyx::fixfft
