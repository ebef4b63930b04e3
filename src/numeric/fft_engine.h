// The mixed-radix complex FFT shared by spx_drft_* (at half the real length) and
// kiss_fft*, and the real-input layer around it: the innermost pass reads the
// input in digit-reversed order, the others run in place on the output. Twiddles
// come from a table of the transform's own length, w(t) = e^(-+2 pi i t/N).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/lanes.h"

namespace dyx::fft {

namespace ln = dyx::lanes;

// Arithmetic on one float or on four lanes, each operation rounded once, so that a
// butterfly is written once for both.
inline float add(float a, float b) { return a + b; }
inline float sub(float a, float b) { return a - b; }
inline float mul(float a, float b) { return a * b; }
using ln::add;
using ln::mul;
using ln::sub;
template <class T> T splat(float x);
template <> inline float splat<float>(float x) { return x; }
template <> inline ln::f32x4 splat<ln::f32x4>(float x) { return ln::dup(x); }

// A complex value, or four of them with real and imaginary parts in separate lanes.
template <class T>
struct C {
  T r, i;
};
using cpx = C<float>;
using vcpx = C<ln::f32x4>;

template <class T> inline C<T> operator+(C<T> a, C<T> b) { return {add(a.r, b.r), add(a.i, b.i)}; }
template <class T> inline C<T> operator-(C<T> a, C<T> b) { return {sub(a.r, b.r), sub(a.i, b.i)}; }
template <class T>
inline C<T> cmul(C<T> a, C<T> b) {
  return {sub(mul(a.r, b.r), mul(a.i, b.i)), add(mul(a.r, b.i), mul(a.i, b.r))};
}
template <class T> inline C<T> scale(C<T> a, T s) { return {mul(a.r, s), mul(a.i, s)}; }

// One value, or four consecutive ones.
template <class T> C<T> get(const cpx* p);
template <> inline cpx get<float>(const cpx* p) { return *p; }
template <> inline vcpx get<ln::f32x4>(const cpx* p) {
  ln::f32x4x2 x = ln::load_deinterleave2(&p->r);
  return {x.val[0], x.val[1]};
}
inline void put(cpx* p, cpx v) { *p = v; }
inline void put(cpx* p, vcpx v) {
  ln::f32x4x2 x;
  x.val[0] = v.r;
  x.val[1] = v.i;
  ln::store_interleave2(&p->r, x);
}
// Four values in either layout: interleaved (real, imaginary, real, ...) or split
// (four real parts, then four imaginary parts), in which the passes between the
// innermost and the outermost keep the data to spare the lanes the interleaving.
template <class T, bool Split>
C<T> get_as(const cpx* p) {
  if constexpr (Split && sizeof(T) != sizeof(float)) {
    const float* f = &p->r;
    return {ln::load_f32x4(f), ln::load_f32x4(f + 4)};
  } else {
    return get<T>(p);
  }
}
template <bool Split, class T>
void put_as(cpx* p, C<T> v) {
  if constexpr (Split && sizeof(T) != sizeof(float)) {
    float* f = &p->r;
    ln::store(f, v.r);
    ln::store(f + 4, v.i);
  } else {
    put(p, v);
  }
}

// p[0], p[step], p[2 step], p[3 step] in the lanes.
inline vcpx gather(const cpx* p, ptrdiff_t step) {
  const cpx a = p[0], b = p[step], c = p[2 * step], d = p[3 * step];
  ln::f32x4 re = ln::dup(a.r), im = ln::dup(a.i);
  re = ln::set_lane<1>(re, b.r);
  im = ln::set_lane<1>(im, b.i);
  re = ln::set_lane<2>(re, c.r);
  im = ln::set_lane<2>(im, c.i);
  re = ln::set_lane<3>(re, d.r);
  im = ln::set_lane<3>(im, d.i);
  return {re, im};
}

// The factors of a length, outermost first, with the length that remains after each.
struct Plan {
  int32_t n = 0;
  int32_t count = 0;
  int32_t radix[32] = {};
  int32_t rest[32] = {};
};

// Radices 4 as long as they divide, then 2, 3, 5, 7, 9, ...; once p*p exceeds
// what remains, the rest is one factor. n >= 1.
inline void factorize(int32_t n, Plan& plan) {
  plan.n = n;
  plan.count = 0;
  int32_t p = 4;
  int32_t left = n;
  do {
    while (left % p) {
      p = p == 4 ? 2 : p == 2 ? 3 : p + 2;
      if (p > 32000 || static_cast<int64_t>(p) * p > left) p = left;
    }
    left /= p;
    plan.radix[plan.count] = p;
    plan.rest[plan.count] = left;
    ++plan.count;
  } while (left > 1);
}

// Twiddle table of length n in the direction given: (cos t, sin t), t = -+2 pi k/n,
// computed in double precision.
inline void make_twiddles(cpx* tw, int32_t n, bool inverse) {
  const double pi = 3.14159265358979323846264338327;
  for (int32_t k = 0; k < n; ++k) {
    double phase = (-2.0 * pi / n) * k;
    if (inverse) phase = -phase;
    tw[k] = {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))};
  }
}

// e^(-2 pi i num/den) in floats, exact at the quarter turns.
inline cpx root(int64_t num, int64_t den) {
  num %= den;
  if (num < 0) num += den;
  if (num * 4 % den == 0) {
    const cpx quarter[4] = {{1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}};
    return quarter[num * 4 / den];
  }
  const double pi = 3.14159265358979323846264338327;
  const double phase = -2.0 * pi * static_cast<double>(num) / static_cast<double>(den);
  return {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))};
}

// Engine for one direction. Inverse selects the sign of the quarter turns of the
// radix-4 pass; Conj reads the twiddle table conjugated (a forward table serving an
// inverse transform).
//
// The passes run in the reverse order of the plan (the 4s innermost, the odd
// radices outermost): the innermost pass needs no twiddles and reads the input
// straight from its digit-reversed places, and the passes further out have long
// blocks, whose columns j run four at a time on the lanes. Each pass takes its
// butterflies column by column (the same j in every block), so that the twiddles of
// a column are formed once. Which path a length takes depends on the length only,
// never on where the arrays lie.
template <bool Inverse, bool Conj>
struct Engine {
  const Plan& plan;
  const cpx* tw;
  // At least the largest radix above 5 of values, or null: then radices above 17
  // are skipped (the caller reports them), and the others use a local array.
  cpx* scratch;

  cpx w(ptrdiff_t t) const {
    cpx v = tw[t];
    if (Conj) v.i = -v.i;
    return v;
  }
  // Twiddle t, or twiddles t, t + step, t + 2 step, t + 3 step.
  template <class T>
  C<T> w(ptrdiff_t t, ptrdiff_t step) const {
    if constexpr (sizeof(T) == sizeof(float)) {
      (void)step;
      return w(t);
    } else {
      vcpx v = gather(tw + t, step);
      if (Conj) v.i = ln::neg(v.i);
      return v;
    }
  }

  void run(const cpx* fin, ptrdiff_t s, cpx* fout) const {
    // Products, not quotients: a transform divides nothing.
    Plan order;
    order.n = plan.n;
    order.count = plan.count;
    for (int k = 0; k < plan.count; ++k) order.radix[k] = plan.radix[plan.count - 1 - k];
    order.rest[plan.count - 1] = 1;
    for (int k = plan.count - 2; k >= 0; --k) order.rest[k] = order.rest[k + 1] * order.radix[k + 1];
    // After two innermost radices 4, every pass has whole groups of four columns;
    // when all of them are of radix 2 to 5 the data stays in the split layout
    // until the outermost pass.
    const int last = order.count - 1;
    bool split = last >= 2 && order.radix[last] == 4 && order.radix[last - 1] == 4;
    for (int k = 0; k < last - 1 && split; ++k) split = order.radix[k] <= 5;
    const int done = leaf(order, fin, s, fout, split);
    ptrdiff_t blocks[32];  // blocks of pass k: the product of the radices outside it
    blocks[0] = 1;
    for (int k = 1; k <= last; ++k) blocks[k] = blocks[k - 1] * order.radix[k - 1];
    for (int k = last - done; k >= 0; --k) {
      const int32_t p = order.radix[k], m = order.rest[k];
      const ptrdiff_t f = blocks[k];
      if (!split)
        run_pass<false, false>(p, fout, f, m);
      else if (k > 0)
        run_pass<true, true>(p, fout, f, m);
      else
        run_pass<true, false>(p, fout, f, m);
    }
  }

  template <bool In, bool Out>
  void run_pass(int32_t p, cpx* out, ptrdiff_t f, int32_t m) const {
    switch (p) {
      case 2: pass<2, In, Out>(out, f, m); break;
      case 3: pass<3, In, Out>(out, f, m); break;
      case 4: pass<4, In, Out>(out, f, m); break;
      case 5: pass<5, In, Out>(out, f, m); break;
      default:
        if constexpr (!In)
          for (ptrdiff_t b = 0; b < f; ++b) generic(out + b * p * m, f, m, p);
    }
  }

  // The radix-4 butterfly on values already twiddled: forward, X1 = s5 - i s4 and
  // X3 = s5 + i s4; inverse the other way round.
  template <class T>
  static void core4(C<T>& a, C<T>& b, C<T>& c, C<T>& d) {
    C<T> s5 = a - c, t = a + c, s3 = b + d, s4 = b - d;
    C<T> lo = {add(s5.r, s4.i), sub(s5.i, s4.r)}, hi = {sub(s5.r, s4.i), add(s5.i, s4.r)};
    a = t + s3;
    c = t - s3;
    b = Inverse ? hi : lo;
    d = Inverse ? lo : hi;
  }

  // The innermost passes on the input in digit-reversed order; returns how many
  // were done. Two radices 4 innermost: both passes, 16 values at a time (the first
  // with the four sub-blocks in the lanes, the second, after a transposition, with
  // the four columns in the lanes). One radix 2 or 4: its butterflies straight from
  // the input. Any other radix: after a copy.
  // split: the 16-value blocks are written in the split layout.
  int leaf(const Plan& order, const cpx* fin, ptrdiff_t s, cpx* fout, bool split) const {
    const int last = order.count - 1;
    const bool sixteen = last >= 1 && order.radix[last] == 4 && order.radix[last - 1] == 4;
    const int outer = sixteen ? last - 1 : last;  // levels counted by the digits
    const int32_t p = sixteen ? 16 : order.radix[last];
    int32_t digit[32] = {};
    ptrdiff_t step[32];  // input distance of a digit of level k
    ptrdiff_t in = 0;
    step[0] = s;
    for (int k = 1; k <= last; ++k) step[k] = step[k - 1] * order.radix[k - 1];
    const ptrdiff_t S = step[last];  // of a leaf's values
    ptrdiff_t blocks = 1;
    for (int k = 0; k < outer; ++k) blocks *= order.radix[k];
    vcpx w16[3];
    if (sixteen)
      for (int q = 1; q < 4; ++q) w16[q - 1] = w<ln::f32x4>(0, q * blocks);
    for (ptrdiff_t b = 0; b < blocks; ++b) {
      cpx* o = fout + b * p;
      const cpx* x = fin + in;
      if (sixteen) {
        const ptrdiff_t R = step[last - 1];
        vcpx a0 = gather(x, R), a1 = gather(x + S, R), a2 = gather(x + 2 * S, R),
             a3 = gather(x + 3 * S, R);
        core4(a0, a1, a2, a3);
        ln::f32x4 re[4] = {a0.r, a1.r, a2.r, a3.r}, im[4] = {a0.i, a1.i, a2.i, a3.i};
        ln::transpose4x4(re);
        ln::transpose4x4(im);
        vcpx c0 = {re[0], im[0]}, c1 = cmul(vcpx{re[1], im[1]}, w16[0]),
             c2 = cmul(vcpx{re[2], im[2]}, w16[1]), c3 = cmul(vcpx{re[3], im[3]}, w16[2]);
        core4(c0, c1, c2, c3);
        if (split) {
          put_as<true>(o, c0);
          put_as<true>(o + 4, c1);
          put_as<true>(o + 8, c2);
          put_as<true>(o + 12, c3);
        } else {
          put(o, c0);
          put(o + 4, c1);
          put(o + 8, c2);
          put(o + 12, c3);
        }
      } else if (p == 4) {
        cpx a0 = x[0], a1 = x[S], a2 = x[2 * S], a3 = x[3 * S];
        core4(a0, a1, a2, a3);
        o[0] = a0;
        o[1] = a1;
        o[2] = a2;
        o[3] = a3;
      } else if (p == 2) {
        cpx a0 = x[0], a1 = x[S];
        o[0] = a0 + a1;
        o[1] = a0 - a1;
      } else {
        for (int32_t j = 0; j < p; ++j) o[j] = x[j * S];
      }
      // Next block: count up the digits of the outer radices, innermost first.
      for (int k = outer - 1; k >= 0; --k) {
        if (++digit[k] < order.radix[k]) {
          in += step[k];
          break;
        }
        digit[k] = 0;
        in -= step[k] * (order.radix[k] - 1);
      }
    }
    if (sixteen) return 2;
    if (p == 3) pass<3>(fout, blocks, 1);
    if (p == 5) pass<5>(fout, blocks, 1);
    if (p > 5)
      for (ptrdiff_t b = 0; b < blocks; ++b) generic(fout + b * p, blocks, 1, p);
    return 1;
  }

  // A pass of radix P over f blocks of P*m values: columns j four at a time, then
  // one at a time. The twiddles of four columns are those of the first times the
  // pass's steps (1, w(qf), w(2qf), w(3qf)), which are gathered once.
  template <int P, bool In = false, bool Out = false>
  void pass(cpx* out, ptrdiff_t f, int32_t m) const {
    int32_t j = 0;
    if (m >= 4) {
      vcpx step[P - 1];
      for (int q = 1; q < P; ++q) step[q - 1] = w<ln::f32x4>(0, q * f);
      for (; j <= m - 4; j += 4) {
        vcpx wq[P - 1];
        for (int q = 1; q < P; ++q) {
          const cpx b = w(q * j * f);
          wq[q - 1] = cmul(vcpx{ln::dup(b.r), ln::dup(b.i)}, step[q - 1]);
        }
        column<P, In, Out>(out, f, m, j, wq);
      }
    }
    for (; j < m; ++j) {
      cpx wq[P - 1];
      for (int q = 1; q < P; ++q) wq[q - 1] = w(q * j * f);
      column<P, false, false>(out, f, m, j, wq);
    }
  }

  template <int P, bool In, bool Out, class T>
  void column(cpx* out, ptrdiff_t f, int32_t m, int32_t j, const C<T>* wq) const {
    const ptrdiff_t len = static_cast<ptrdiff_t>(P) * m;
    if constexpr (P == 2) {
      for (ptrdiff_t b = 0; b < f; ++b) bfly2<T, In, Out>(out + b * len + j, m, wq);
    } else if constexpr (P == 3) {
      const T e = splat<T>(w(f * m).i);  // -+sin(2 pi/3)
      for (ptrdiff_t b = 0; b < f; ++b) bfly3<T, In, Out>(out + b * len + j, m, wq, e);
    } else if constexpr (P == 4) {
      for (ptrdiff_t b = 0; b < f; ++b) bfly4<T, In, Out>(out + b * len + j, m, wq);
    } else {
      const cpx a = w(f * m), c = w(2 * f * m);
      const C<T> ya = {splat<T>(a.r), splat<T>(a.i)}, yb = {splat<T>(c.r), splat<T>(c.i)};
      for (ptrdiff_t b = 0; b < f; ++b) bfly5<T, In, Out>(out + b * len + j, m, wq, ya, yb);
    }
  }

  // Butterflies on F[0], F[m], ... (F points at column j of a block), w[q-1] the
  // twiddle of F[q*m].
  template <class T, bool In, bool Out>
  static void bfly2(cpx* F, int32_t m, const C<T>* w) {
    C<T> a = get_as<T, In>(F), t = cmul(get_as<T, In>(F + m), w[0]);
    put_as<Out>(F + m, a - t);
    put_as<Out>(F, a + t);
  }

  template <class T, bool In, bool Out>
  static void bfly3(cpx* F, int32_t m, const C<T>* w, T e) {
    C<T> s1 = cmul(get_as<T, In>(F + m), w[0]);
    C<T> s2 = cmul(get_as<T, In>(F + 2 * m), w[1]);
    C<T> s3 = s1 + s2;
    C<T> s0 = scale(s1 - s2, e);
    C<T> a = get_as<T, In>(F);
    C<T> h = a - scale(s3, splat<T>(0.5f));
    put_as<Out>(F, a + s3);
    put_as<Out>(F + m, C<T>{sub(h.r, s0.i), add(h.i, s0.r)});
    put_as<Out>(F + 2 * m, C<T>{add(h.r, s0.i), sub(h.i, s0.r)});
  }

  template <class T, bool In, bool Out>
  static void bfly4(cpx* F, int32_t m, const C<T>* w) {
    C<T> a = get_as<T, In>(F), b = cmul(get_as<T, In>(F + m), w[0]);
    C<T> c = cmul(get_as<T, In>(F + 2 * m), w[1]), d = cmul(get_as<T, In>(F + 3 * m), w[2]);
    core4(a, b, c, d);
    put_as<Out>(F, a);
    put_as<Out>(F + m, b);
    put_as<Out>(F + 2 * m, c);
    put_as<Out>(F + 3 * m, d);
  }

  template <class T, bool In, bool Out>
  static void bfly5(cpx* F, int32_t m, const C<T>* w, C<T> ya, C<T> yb) {
    C<T> s0 = get_as<T, In>(F);
    C<T> s1 = cmul(get_as<T, In>(F + m), w[0]);
    C<T> s2 = cmul(get_as<T, In>(F + 2 * m), w[1]);
    C<T> s3 = cmul(get_as<T, In>(F + 3 * m), w[2]);
    C<T> s4 = cmul(get_as<T, In>(F + 4 * m), w[3]);
    C<T> s7 = s1 + s4, s10 = s1 - s4, s8 = s2 + s3, s9 = s2 - s3;
    put_as<Out>(F, s0 + s7 + s8);
    C<T> s5 = {add(add(s0.r, mul(s7.r, ya.r)), mul(s8.r, yb.r)),
               add(add(s0.i, mul(s7.i, ya.r)), mul(s8.i, yb.r))};
    C<T> s6 = {add(mul(s10.i, ya.i), mul(s9.i, yb.i)),
               sub(sub(splat<T>(0.0f), mul(s10.r, ya.i)), mul(s9.r, yb.i))};
    put_as<Out>(F + m, s5 - s6);
    put_as<Out>(F + 4 * m, s5 + s6);
    C<T> s11 = {add(add(s0.r, mul(s7.r, yb.r)), mul(s8.r, ya.r)),
                add(add(s0.i, mul(s7.i, yb.r)), mul(s8.i, ya.r))};
    C<T> s12 = {sub(mul(s9.i, ya.i), mul(s10.i, yb.i)), sub(mul(s10.r, yb.i), mul(s9.r, ya.i))};
    put_as<Out>(F + 2 * m, s11 + s12);
    put_as<Out>(F + 3 * m, s11 - s12);
  }

  // Any radix, O(p^2) per column.
  void generic(cpx* F, ptrdiff_t f, int32_t m, int32_t p) const;
};

// The passes of radix above 17 that the KISS FFT reports: one line per block.
void report_radix();

template <bool Inverse, bool Conj>
void Engine<Inverse, Conj>::generic(cpx* F, ptrdiff_t f, int32_t m, int32_t p) const {
  cpx local[17];
  cpx* tmp = scratch;
  if (!tmp) {
    if (p > 17) return;
    tmp = local;
  }
  const int64_t n = plan.n;
  for (int32_t u = 0; u < m; ++u) {
    for (int32_t q = 0; q < p; ++q) tmp[q] = F[u + static_cast<ptrdiff_t>(q) * m];
    for (int32_t q1 = 0; q1 < p; ++q1) {
      const int64_t k = u + static_cast<int64_t>(q1) * m;
      const int64_t step = f * k;
      int64_t idx = 0;
      cpx acc = tmp[0];
      for (int32_t q = 1; q < p; ++q) {
        idx += step;
        if (idx >= n) idx -= n;
        acc = acc + cmul(tmp[q], w(idx));
      }
      F[k] = acc;
    }
  }
}

// The real-input layer around a complex FFT of length m, read as m complex values
// (even samples real, odd imaginary): s[k] = -i e^(-i pi k/m), k = 0 ... m/2, for a
// forward split (or its conjugate, for the other direction's table).
//
// The bins X1 ... X(m-1) of the real signal lie at x + 2k + off: off -1 for the
// half-complex order (X0 at x[0], Re Xm at x[2m-1]), off 0 for m+1 complex values
// (X0 and Xm complex with imaginary part 0). Pairs (k, m-k) run four at a time, the
// upper four in reversed lanes; X(m-k) is written second, so that for k = m/2 it is
// X(k) once more.

// From the complex spectrum z to the bins.
inline void split_real(const cpx* z, int32_t m, const cpx* s, float* x, int off) {
  x[0] = z[0].r + z[0].i;
  x[2 * static_cast<ptrdiff_t>(m) + off] = z[0].r - z[0].i;
  if (off == 0) x[1] = x[2 * static_cast<ptrdiff_t>(m) + 1] = 0.0f;
  const int32_t half = m / 2;
  const vcpx h4 = {ln::dup(0.5f), ln::dup(0.5f)};
  int32_t k = 1;
  if (half >= 4)
    for (; k <= half - 3; k += 4) {
      const ptrdiff_t u = m - k - 3;  // the upper four, m-k-3 ... m-k
      vcpx a = get<ln::f32x4>(z + k), c = get<ln::f32x4>(z + u);
      vcpx b = {ln::reverse(c.r), ln::neg(ln::reverse(c.i))};
      vcpx f1 = a + b, f2 = a - b;
      vcpx t = cmul(f2, get<ln::f32x4>(s + k));
      vcpx lo = {ln::mul(h4.r, ln::add(f1.r, t.r)), ln::mul(h4.i, ln::add(f1.i, t.i))};
      vcpx hi = {ln::mul(h4.r, ln::sub(f1.r, t.r)), ln::mul(h4.i, ln::sub(t.i, f1.i))};
      put(reinterpret_cast<cpx*>(x + 2 * k + off), lo);
      put(reinterpret_cast<cpx*>(x + 2 * u + off), vcpx{ln::reverse(hi.r), ln::reverse(hi.i)});
    }
  for (; k <= half; ++k) {
    cpx a = z[k], b = {z[m - k].r, -z[m - k].i};
    cpx f1 = a + b, f2 = a - b;
    cpx t = cmul(f2, s[k]);
    float* lo = x + 2 * k + off;
    float* hi = x + 2 * static_cast<ptrdiff_t>(m - k) + off;
    lo[0] = 0.5f * (f1.r + t.r);
    lo[1] = 0.5f * (f1.i + t.i);
    hi[0] = 0.5f * (f1.r - t.r);
    hi[1] = 0.5f * (t.i - f1.i);
  }
}

// From the bins (the imaginary parts of X0 and Xm not read) to the complex spectrum
// z whose inverse transform is twice the samples. Conj reads s conjugated.
template <bool Conj>
void merge_real(const float* x, int off, int32_t m, const cpx* s, cpx* z) {
  const float x0 = x[0], xm = x[2 * static_cast<ptrdiff_t>(m) + off];
  z[0] = {x0 + xm, x0 - xm};
  const int32_t half = m / 2;
  int32_t k = 1;
  if (half >= 4)
    for (; k <= half - 3; k += 4) {
      const ptrdiff_t u = m - k - 3;
      vcpx a = get<ln::f32x4>(reinterpret_cast<const cpx*>(x + 2 * k + off));
      vcpx c = get<ln::f32x4>(reinterpret_cast<const cpx*>(x + 2 * u + off));
      vcpx b = {ln::reverse(c.r), ln::neg(ln::reverse(c.i))};
      vcpx f1 = a + b, f2 = a - b;
      vcpx w = get<ln::f32x4>(s + k);
      if (Conj) w.i = ln::neg(w.i);
      vcpx t = cmul(f2, w);
      vcpx hi = {ln::sub(f1.r, t.r), ln::sub(t.i, f1.i)};
      put(z + k, f1 + t);
      put(z + u, vcpx{ln::reverse(hi.r), ln::reverse(hi.i)});
    }
  for (; k <= half; ++k) {
    const float* lo = x + 2 * k + off;
    const float* hi = x + 2 * static_cast<ptrdiff_t>(m - k) + off;
    cpx a = {lo[0], lo[1]}, b = {hi[0], -hi[1]};
    cpx f1 = a + b, f2 = a - b;
    cpx w = s[k];
    if (Conj) w.i = -w.i;
    cpx t = cmul(f2, w);
    z[k] = f1 + t;
    z[m - k] = {f1.r - t.r, t.i - f1.i};
  }
}

// Split factors s[k] = e^(-+i pi (k/m + 1/2)) for k = 0 ... count-1.
inline void make_split(cpx* s, int32_t m, int32_t count, bool inverse) {
  const double pi = 3.14159265358979323846264338327;
  for (int32_t k = 0; k < count; ++k) {
    double phase = -pi * (static_cast<double>(k) / m + 0.5);
    if (inverse) phase = -phase;
    s[k] = {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))};
  }
}

}  // namespace dyx::fft
