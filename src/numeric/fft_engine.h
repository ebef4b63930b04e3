// The mixed-radix complex FFT shared by spx_drft_* (at half the real length) and
// kiss_fft*: a digit-reversing copy of the input, then one pass per factor from the
// innermost to the outermost, in place on the output. Twiddles come from a table of
// the transform's own length, w(t) = e^(-+2 pi i t/N).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dyx::fft {

struct cpx {
  float r, i;
};

inline cpx operator+(cpx a, cpx b) { return {a.r + b.r, a.i + b.i}; }
inline cpx operator-(cpx a, cpx b) { return {a.r - b.r, a.i - b.i}; }
inline cpx cmul(cpx a, cpx b) { return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r}; }
inline cpx scale(cpx a, float s) { return {a.r * s, a.i * s}; }

// The factors of a length, outermost first, with the length that remains after each.
struct Plan {
  int32_t n = 0;
  int32_t count = 0;
  int32_t radix[32] = {};
  int32_t rest[32] = {};
};

// Radices 4 as long as they divide, then 2, 3, 5, 7, 9, ...; once p*p exceeds
// what remains, the rest is one factor. Reads (radix, rest) pairs into factors[]
// when given. n >= 1.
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
template <bool Inverse, bool Conj>
struct Engine {
  const Plan& plan;
  const cpx* tw;
  // At least the largest radix above 5 of values, or null: then radices above 17
  // are reported and their passes skipped, and the others use a local array.
  cpx* scratch;

  cpx w(ptrdiff_t t) const {
    cpx v = tw[t];
    if (Conj) v.i = -v.i;
    return v;
  }

  // fout[o] = fin[digit reversal of o], the input read with stride s.
  void shuffle(const cpx* fin, ptrdiff_t s, cpx* fout) const {
    const int last = plan.count - 1;
    const int32_t p = plan.radix[last];
    const ptrdiff_t leaf_stride = static_cast<ptrdiff_t>(plan.n / p) * s;
    int32_t digit[32] = {};
    ptrdiff_t in = 0;
    const ptrdiff_t blocks = plan.n / p;
    for (ptrdiff_t b = 0; b < blocks; ++b) {
      cpx* o = fout + b * p;
      for (int32_t j = 0; j < p; ++j) o[j] = fin[in + j * leaf_stride];
      // Next block: count up the digits of the outer factors, innermost first.
      ptrdiff_t step = s;
      for (int k = 0; k < last; ++k) step *= plan.radix[k];
      for (int k = last - 1; k >= 0; --k) {
        step /= plan.radix[k];
        if (++digit[k] < plan.radix[k]) {
          in += step;
          break;
        }
        digit[k] = 0;
        in -= step * (plan.radix[k] - 1);
      }
    }
  }

  void run(const cpx* fin, ptrdiff_t s, cpx* fout) const {
    shuffle(fin, s, fout);
    for (int k = plan.count - 1; k >= 0; --k) {
      const int32_t p = plan.radix[k];
      const int32_t m = plan.rest[k];
      const ptrdiff_t fstride = plan.n / (static_cast<ptrdiff_t>(p) * m);
      for (ptrdiff_t b = 0; b < fstride; ++b) {
        cpx* F = fout + b * p * m;
        switch (p) {
          case 2: bfly2(F, fstride, m); break;
          case 3: bfly3(F, fstride, m); break;
          case 4: bfly4(F, fstride, m); break;
          case 5: bfly5(F, fstride, m); break;
          case 1: break;
          default:
            if (!generic(F, fstride, m, p)) return;
        }
      }
    }
  }

  void bfly2(cpx* F, ptrdiff_t f, int32_t m) const {
    for (int32_t j = 0; j < m; ++j) {
      cpx t = cmul(F[j + m], w(j * f));
      F[j + m] = F[j] - t;
      F[j] = F[j] + t;
    }
  }

  void bfly3(cpx* F, ptrdiff_t f, int32_t m) const {
    const float e = w(f * m).i;  // -+sin(2 pi/3)
    for (int32_t j = 0; j < m; ++j) {
      cpx s1 = cmul(F[j + m], w(j * f));
      cpx s2 = cmul(F[j + 2 * m], w(2 * j * f));
      cpx s3 = s1 + s2;
      cpx s0 = scale(s1 - s2, e);
      cpx a = F[j];
      cpx h = {a.r - 0.5f * s3.r, a.i - 0.5f * s3.i};
      F[j] = a + s3;
      F[j + m] = {h.r - s0.i, h.i + s0.r};
      F[j + 2 * m] = {h.r + s0.i, h.i - s0.r};
    }
  }

  void bfly4(cpx* F, ptrdiff_t f, int32_t m) const {
    for (int32_t j = 0; j < m; ++j) {
      cpx s0 = cmul(F[j + m], w(j * f));
      cpx s1 = cmul(F[j + 2 * m], w(2 * j * f));
      cpx s2 = cmul(F[j + 3 * m], w(3 * j * f));
      cpx a = F[j];
      cpx s5 = a - s1;
      a = a + s1;
      cpx s3 = s0 + s2;
      cpx s4 = s0 - s2;
      F[j + 2 * m] = a - s3;
      F[j] = a + s3;
      // Forward: s5 - i s4 and s5 + i s4; inverse the other way round.
      cpx lo = {s5.r + s4.i, s5.i - s4.r}, hi = {s5.r - s4.i, s5.i + s4.r};
      F[j + m] = Inverse ? hi : lo;
      F[j + 3 * m] = Inverse ? lo : hi;
    }
  }

  void bfly5(cpx* F, ptrdiff_t f, int32_t m) const {
    const cpx ya = w(f * m), yb = w(2 * f * m);
    for (int32_t j = 0; j < m; ++j) {
      cpx s0 = F[j];
      cpx s1 = cmul(F[j + m], w(j * f));
      cpx s2 = cmul(F[j + 2 * m], w(2 * j * f));
      cpx s3 = cmul(F[j + 3 * m], w(3 * j * f));
      cpx s4 = cmul(F[j + 4 * m], w(4 * j * f));
      cpx s7 = s1 + s4, s10 = s1 - s4, s8 = s2 + s3, s9 = s2 - s3;
      F[j] = s0 + s7 + s8;
      cpx s5 = {s0.r + s7.r * ya.r + s8.r * yb.r, s0.i + s7.i * ya.r + s8.i * yb.r};
      cpx s6 = {s10.i * ya.i + s9.i * yb.i, -(s10.r * ya.i) - s9.r * yb.i};
      F[j + m] = s5 - s6;
      F[j + 4 * m] = s5 + s6;
      cpx s11 = {s0.r + s7.r * yb.r + s8.r * ya.r, s0.i + s7.i * yb.r + s8.i * ya.r};
      cpx s12 = {s9.i * ya.i - s10.i * yb.i, s10.r * yb.i - s9.r * ya.i};
      F[j + 2 * m] = s11 + s12;
      F[j + 3 * m] = s11 - s12;
    }
  }

  // Any radix, O(p^2) per group. Returns false when the pass is refused.
  bool generic(cpx* F, ptrdiff_t f, int32_t m, int32_t p) const;
};

void report_radix();  // the KISS FFT's line for a radix above 17

// The real-input layer around a complex FFT of length m, read as m complex values
// (even samples real, odd imaginary): s[k] = -i e^(-i pi k/m), k = 0 ... m/2, for a
// forward split (or its conjugate, for the other direction's table).
//
// From the complex spectrum z to the bins X0 ... Xm of the real signal, through
// put(k, X) (the imaginary parts of X0 and Xm are zero).
template <class Put>
void split_real(const cpx* z, int32_t m, const cpx* s, Put put) {
  put(0, cpx{z[0].r + z[0].i, 0.0f});
  put(m, cpx{z[0].r - z[0].i, 0.0f});
  for (int32_t k = 1; k <= m / 2; ++k) {
    cpx a = z[k], b = {z[m - k].r, -z[m - k].i};
    cpx f1 = a + b, f2 = a - b;
    cpx t = cmul(f2, s[k]);
    // X(m-k) second: for k = m/2 it is X(k) once more.
    put(k, cpx{0.5f * (f1.r + t.r), 0.5f * (f1.i + t.i)});
    put(m - k, cpx{0.5f * (f1.r - t.r), 0.5f * (t.i - f1.i)});
  }
}

// The other way: from the bins get(k), k = 0 ... m (imaginary parts of X0 and Xm
// not read), to the complex spectrum z whose inverse transform is twice the
// samples. Conj reads s conjugated.
template <bool Conj, class Get>
void merge_real(Get get, int32_t m, const cpx* s, cpx* z) {
  const float x0 = get(0).r, xm = get(m).r;
  z[0] = {x0 + xm, x0 - xm};
  for (int32_t k = 1; k <= m / 2; ++k) {
    cpx a = get(k), c = get(m - k);
    cpx b = {c.r, -c.i};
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

template <bool Inverse, bool Conj>
bool Engine<Inverse, Conj>::generic(cpx* F, ptrdiff_t f, int32_t m, int32_t p) const {
  cpx local[17];
  cpx* tmp = scratch;
  if (!tmp) {
    if (p > 17) {
      report_radix();
      return true;
    }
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
  return true;
}

}  // namespace dyx::fft
