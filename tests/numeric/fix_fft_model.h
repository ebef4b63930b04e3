// Scalar model of the fixed-point KISS FFT, written step by step for the tests: the
// complex transform in its recursive form (each block shuffled and transformed by
// its sub-blocks before its own butterflies run), the real transforms on top.
// 32-bit arithmetic wraps (the tests build with -fwrapv).
#pragma once

#include <cstdint>
#include <vector>

namespace fixmodel {

struct C {
  int32_t r, i;
};

inline int32_t R15(int32_t x) { return (x + 16384) >> 15; }
inline C CMUL(C a, C w) { return {R15(a.r * w.r - a.i * w.i), R15(a.r * w.i + a.i * w.r)}; }
inline C CMUL4(C a, C w) {
  return {(a.r * w.r - a.i * w.i + 65536) >> 17, (a.r * w.i + a.i * w.r + 65536) >> 17};
}
inline int32_t SMUL(int32_t x, int32_t c) { return R15(x * c); }
inline C DIV(C a, int p) { return {R15(a.r * (32767 / p)), R15(a.i * (32767 / p))}; }
inline C add(C a, C b) { return {a.r + b.r, a.i + b.i}; }
inline C sub(C a, C b) { return {a.r - b.r, a.i - b.i}; }

inline int32_t P(int32_t x) {
  int32_t x2 = (x * x + 16384) >> 15;
  int32_t t = (x2 * -626 + 16384) >> 15;
  t = (x2 * (8277 + t) + 16384) >> 15;
  t = (x2 * (-7651 + t) + 16384) >> 15;
  int32_t y = (32767 - x2) + t;
  if (y > 32766) y = 32766;
  return y + 1;
}
inline int32_t COSN(int32_t x) {
  x &= 131071;
  if (x > 65536) x = 131072 - x;
  if (x & 32767) return x <= 32767 ? P(x) : -P(65536 - x);
  if (x == 0) return 32767;
  return x == 32768 ? 0 : -32767;
}

inline std::vector<int> factors(int n) {
  std::vector<int> f;
  int p = 4;
  do {
    while (n % p) {
      p = p == 4 ? 2 : p == 2 ? 3 : p + 2;
      if (p > 32000 || p * p > n) p = n;
    }
    n /= p;
    f.push_back(p);
    f.push_back(n);
  } while (n > 1);
  return f;
}

inline std::vector<C> twiddles(int n, bool inverse) {
  std::vector<C> t(n);
  for (int k = 0; k < n; ++k) {
    int32_t phase = ((inverse ? k : -k) * 131072) / n;
    t[k] = {COSN(phase), COSN(phase - 32768)};
  }
  return t;
}

struct Fft {
  int n;
  bool inverse;
  std::vector<int> fac;
  std::vector<C> tw;
  Fft(int n_, bool inv) : n(n_), inverse(inv), fac(factors(n_)), tw(twiddles(n_, inv)) {}
  C w(long t) const { return tw[t]; }

  void bfly2(C* F, long fs, int m) const {
    for (int j = 0; j < m; ++j) {
      C wj = w(j * fs), a = F[j], b = F[j + m];
      if (!inverse) {
        int32_t tr = (b.r * wj.r - b.i * wj.i) >> 1, ti = (b.r * wj.i + b.i * wj.r) >> 1;
        F[j + m] = {R15(a.r * 16384 - tr), R15(a.i * 16384 - ti)};
        F[j] = {R15(a.r * 16384 + tr), R15(a.i * 16384 + ti)};
      } else {
        C t = CMUL(b, wj);
        F[j + m] = sub(a, t);
        F[j] = add(a, t);
      }
    }
  }
  void bfly4(C* F, long fs, int m) const {
    for (int j = 0; j < m; ++j) {
      C w1 = w(j * fs), w2 = w(2 * j * fs), w3 = w(3 * j * fs), a, s0, s1, s2;
      if (!inverse) {
        s0 = CMUL4(F[j + m], w1);
        s1 = CMUL4(F[j + 2 * m], w2);
        s2 = CMUL4(F[j + 3 * m], w3);
        a = {(F[j].r + 2) >> 2, (F[j].i + 2) >> 2};
      } else {
        s0 = CMUL(F[j + m], w1);
        s1 = CMUL(F[j + 2 * m], w2);
        s2 = CMUL(F[j + 3 * m], w3);
        a = F[j];
      }
      C s5 = sub(a, s1);
      a = add(a, s1);
      C s3 = add(s0, s2), s4 = sub(s0, s2);
      F[j + 2 * m] = sub(a, s3);
      F[j] = add(a, s3);
      if (!inverse) {
        F[j + m] = {s5.r + s4.i, s5.i - s4.r};
        F[j + 3 * m] = {s5.r - s4.i, s5.i + s4.r};
      } else {
        F[j + m] = {s5.r - s4.i, s5.i + s4.r};
        F[j + 3 * m] = {s5.r + s4.i, s5.i - s4.r};
      }
    }
  }
  void bfly3(C* F, long fs, int m) const {
    C e = w(fs * m);
    for (int j = 0; j < m; ++j) {
      if (!inverse)
        for (int q = 0; q < 3; ++q) F[j + q * m] = DIV(F[j + q * m], 3);
      C s1 = CMUL(F[j + m], w(j * fs)), s2 = CMUL(F[j + 2 * m], w(2 * j * fs));
      C s3 = add(s1, s2), s0 = sub(s1, s2);
      F[j + m] = {F[j].r - (s3.r >> 1), F[j].i - (s3.i >> 1)};
      s0 = {SMUL(s0.r, e.i), SMUL(s0.i, e.i)};
      F[j] = add(F[j], s3);
      F[j + 2 * m] = {F[j + m].r + s0.i, F[j + m].i - s0.r};
      F[j + m] = {F[j + m].r - s0.i, F[j + m].i + s0.r};
    }
  }
  void bfly5(C* F, long fs, int m) const {
    C ya = w(fs * m), yb = w(2 * fs * m);
    for (int j = 0; j < m; ++j) {
      if (!inverse)
        for (int q = 0; q < 5; ++q) F[j + q * m] = DIV(F[j + q * m], 5);
      C s[13];
      s[0] = F[j];
      for (int q = 1; q <= 4; ++q) s[q] = CMUL(F[j + q * m], w(q * j * fs));
      s[7] = add(s[1], s[4]);
      s[10] = sub(s[1], s[4]);
      s[8] = add(s[2], s[3]);
      s[9] = sub(s[2], s[3]);
      F[j] = add(add(s[0], s[7]), s[8]);
      s[5] = {s[0].r + SMUL(s[7].r, ya.r) + SMUL(s[8].r, yb.r),
              s[0].i + SMUL(s[7].i, ya.r) + SMUL(s[8].i, yb.r)};
      s[6] = {SMUL(s[10].i, ya.i) + SMUL(s[9].i, yb.i), -SMUL(s[10].r, ya.i) - SMUL(s[9].r, yb.i)};
      F[j + m] = sub(s[5], s[6]);
      F[j + 4 * m] = add(s[5], s[6]);
      s[11] = {s[0].r + SMUL(s[7].r, yb.r) + SMUL(s[8].r, ya.r),
               s[0].i + SMUL(s[7].i, yb.r) + SMUL(s[8].i, ya.r)};
      s[12] = {SMUL(s[9].i, ya.i) - SMUL(s[10].i, yb.i), SMUL(s[10].r, yb.i) - SMUL(s[9].r, ya.i)};
      F[j + 2 * m] = add(s[11], s[12]);
      F[j + 3 * m] = sub(s[11], s[12]);
    }
  }
  // Radices above 17 leave their block as it is (the library reports them).
  void generic(C* F, long fs, int p, int m) const {
    if (p > 17) return;
    C scratch[17];
    for (int u = 0; u < m; ++u) {
      for (int q = 0; q < p; ++q) {
        scratch[q] = F[u + q * m];
        if (!inverse) scratch[q] = DIV(scratch[q], p);
      }
      for (int q1 = 0; q1 < p; ++q1) {
        long k = u + q1 * m, idx = 0;
        F[k] = scratch[0];
        for (int q = 1; q < p; ++q) {
          idx += fs * k;
          if (idx >= n) idx -= n;
          F[k] = add(F[k], CMUL(scratch[q], w(idx)));
        }
      }
    }
  }

  void work(C* out, const C* in, long fstride, long in_stride, size_t fi) const {
    const int p = fac[fi], m = fac[fi + 1];
    if (m == 1) {
      for (int q = 0; q < p; ++q) out[q] = in[q * fstride * in_stride];
    } else {
      for (int q = 0; q < p; ++q)
        work(out + q * m, in + q * fstride * in_stride, fstride * p, in_stride, fi + 2);
    }
    switch (p) {
      case 2: bfly2(out, fstride, m); break;
      case 3: bfly3(out, fstride, m); break;
      case 4: bfly4(out, fstride, m); break;
      case 5: bfly5(out, fstride, m); break;
      default: generic(out, fstride, p, m); break;
    }
  }
  void run(const C* in, C* out, long stride = 1) const { work(out, in, 1, stride, 0); }
};

// Real transforms of even length N on the complex model of length N/2.
struct Fftr {
  int n, nc;
  bool inverse;
  Fft half;
  std::vector<C> super;
  Fftr(int n_, bool inv) : n(n_), nc(n_ / 2), inverse(inv), half(n_ / 2, inv), super(n_ / 2) {
    for (int j = 0; j < nc; ++j) {
      int32_t q = j + (n >> 2);
      int32_t phase = ((inverse ? q : -q) * 65536) / nc;
      super[j] = {COSN(phase), COSN(phase - 32768)};
    }
  }
  static int32_t HALF(int32_t x) { return R15(x * 16383); }

  std::vector<C> spectrum(const int32_t* x) const {  // the inner transform
    std::vector<C> S(nc);
    half.run(reinterpret_cast<const C*>(x), S.data());
    return S;
  }
  // nc + 1 bins.
  std::vector<C> fftr(const int32_t* x) const {
    std::vector<C> S = spectrum(x), out(nc + 1);
    C d = {HALF(S[0].r), HALF(S[0].i)};
    out[0] = {d.r + d.i, 0};
    out[nc] = {d.r - d.i, 0};
    for (int k = 1; k <= nc / 2; ++k) {
      C a = {HALF(S[k].r), HALF(S[k].i)};
      C b = {HALF(S[nc - k].r), R15(S[nc - k].i * -16383)};
      C f1 = add(a, b), f2 = sub(a, b), t = CMUL(f2, super[k]);
      out[k] = {(f1.r + t.r) >> 1, (f1.i + t.i) >> 1};
      out[nc - k] = {(f1.r - t.r) >> 1, (t.i - f1.i) >> 1};
    }
    return out;
  }
  std::vector<int32_t> fftr2(const int32_t* x) const {
    std::vector<C> S = spectrum(x);
    std::vector<int32_t> out(n);
    C d = {HALF(S[0].r), HALF(S[0].i)};
    out[0] = d.r + d.i;
    out[n - 1] = d.r - d.i;
    for (int k = 1; k <= nc / 2; ++k) {
      C a = S[k], b = S[nc - k], w = super[k];
      int32_t f2r = (a.r - b.r) >> 1, f2i = (a.i + b.i + 1) >> 1;
      int32_t f1r = (a.r + b.r) * 8192, f1i = (a.i - b.i) * 8192;
      int32_t twr = (f2r * w.r - f2i * w.i) >> 1, twi = (f2i * w.r + f2r * w.i) >> 1;
      out[2 * k - 1] = R15(f1r + twr);
      out[2 * k] = R15(f1i + twi);
      out[2 * (nc - k) - 1] = R15(f1r - twr);
      out[2 * (nc - k)] = R15(twi - f1i);
    }
    return out;
  }
  // Bins X0 ... X(nc) (imaginary parts of 0 and nc ignored) to N samples.
  std::vector<int32_t> fftri(const std::vector<C>& X) const {
    std::vector<C> S(nc);
    S[0] = {X[0].r + X[nc].r, X[0].r - X[nc].r};
    for (int k = 1; k <= nc / 2; ++k) {
      C a = X[k], b = X[nc - k];
      C e = {a.r + b.r, a.i - b.i}, t = {a.r - b.r, a.i + b.i}, o = CMUL(t, super[k]);
      S[k] = {e.r + o.r, e.i + o.i};
      S[nc - k] = {e.r - o.r, o.i - e.i};
    }
    std::vector<int32_t> out(n);
    half.run(S.data(), reinterpret_cast<C*>(out.data()));
    return out;
  }
  std::vector<int32_t> fftri2(const int32_t* hc) const {
    std::vector<C> X(nc + 1);
    X[0] = {hc[0], 0};
    X[nc] = {hc[n - 1], 0};
    for (int k = 1; k < nc; ++k) X[k] = {hc[2 * k - 1], hc[2 * k]};
    return fftri(X);
  }
};

}  // namespace fixmodel
