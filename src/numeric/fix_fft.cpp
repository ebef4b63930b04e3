// Fixed-point mixed-radix complex FFT of the KISS design: the input is copied in
// digit-reversed order, then the stages run in place on the output, the last
// factor's first, with butterflies for radix 2, 3, 4 and 5 and a generic one for any
// other radix up to 17. Q15 twiddles, 32-bit wrapping arithmetic throughout.
#include <cstdlib>

#include "numeric/fix_fft_core.h"
#include "numeric/fix_fft_lanes.h"
#include "platform/arith.h"
#include "platform/diag.h"

namespace dyx::fixfft {

namespace {

// cos(pi/2 * x/32768) in Q15 for x in 1 ... 32767, never above 32767.
int32_t quarter_cos(int32_t x) {
  int32_t x2 = r15(mul(x, x));
  int32_t t = r15(mul(x2, -626));
  t = r15(mul(x2, 8277 + t));
  t = r15(mul(x2, -7651 + t));
  int32_t y = (32767 - x2) + t;
  if (y > 32766) y = 32766;
  return y + 1;
}

// Factor pairs (radix, remaining length): fours first, then at most one two, then
// odd radices in ascending order; the rest is taken whole once p * p exceeds it.
void factor(int n, int32_t* facbuf) {
  int p = 4;
  do {
    while (n % p) {
      switch (p) {
        case 4: p = 2; break;
        case 2: p = 3; break;
        default: p += 2; break;
      }
      if (p > 32000 || static_cast<int64_t>(p) * p > n) p = n;
    }
    n /= p;
    *facbuf++ = p;
    *facbuf++ = n;
  } while (n > 1);
}

// The digit-reversed copy: with the pair (p, m) and input step s, value j of each
// group of p goes m places apart, recursively, until m is 1.
void shuffle(cpx* out, const cpx* in, ptrdiff_t s, const int32_t* f) {
  const int p = f[0], m = f[1];
  if (m == 1) {
    for (int q = 0; q < p; ++q) out[q] = in[q * s];
    return;
  }
  for (int j = 0; j < p; ++j) shuffle(out + static_cast<ptrdiff_t>(j) * m, in + j * s, s * p, f + 2);
}

// Butterflies on one stage: blocks of p * m values, twiddles at multiples of fstride.
struct Stage {
  cpx* out;
  const cpx* tw;
  int n, p, m, fstride;
};

template <int P>
Rot rot_of(const Stage& s) {
  const ptrdiff_t at = static_cast<ptrdiff_t>(s.fstride) * s.m;
  if constexpr (P == 3) return Rot{s.tw[at], cpx{}};
  if constexpr (P == 5) return Rot{s.tw[at], s.tw[2 * at]};
  return Rot{};
}

// The twiddles w(q j fstride) of columns j ... j+3, q = 1 ... P-1.
template <int P>
void twiddles_of(const Stage& s, ptrdiff_t j, Cx<V4> (&w)[P - 1]) {
  for (int q = 1; q < P; ++q) {
    const ptrdiff_t t = q * j * s.fstride, st = q * s.fstride;
    w[q - 1] = st == 1 ? load4(s.tw + t) : lanes_of(s.tw + t, s.tw + t + st, s.tw + t + 2 * st, s.tw + t + 3 * st);
  }
}

// The stage of radix P (2, 3, 4 or 5) four butterflies at a time where the layout
// allows: with m >= 4, four consecutive columns of a block, whose twiddles serve every
// block; with m = 2, both columns of two neighbouring blocks; with m = 1 (radix 2 and
// 4), four neighbouring blocks, their rows turned into lanes. The rest one by one.
template <int P, bool Fwd>
void stage(const Stage& s) {
  const ptrdiff_t m = s.m, fs = s.fstride, len = P * m;
  const Rot rot = rot_of<P>(s);
  ptrdiff_t j0 = 0, b0 = 0;  // columns done in every block, blocks done in full
  if (m >= 4) {
    for (; j0 <= m - 4; j0 += 4) {
      Cx<V4> w[P - 1];
      twiddles_of<P>(s, j0, w);
      for (ptrdiff_t b = 0; b < fs; ++b) {
        cpx* F = s.out + b * len + j0;
        Cx<V4> x[P];
        for (int q = 0; q < P; ++q) x[q] = load4(F + q * m);
        bfly<Fwd>(x, w, rot);
        for (int q = 0; q < P; ++q) store4(F + q * m, x[q]);
      }
    }
  } else if (m == 2) {
    // Lanes (b, 0), (b, 1), (b + 1, 0), (b + 1, 1).
    Cx<V4> w[P - 1];
    for (int q = 1; q < P; ++q) w[q - 1] = lanes_of(s.tw, s.tw + q * fs, s.tw, s.tw + q * fs);
    for (; b0 <= fs - 2; b0 += 2) {
      cpx* F = s.out + b0 * len;
      Cx<V4> x[P];
      for (int q = 0; q < P; ++q) {
        const V4 u = L::load_i32x4(&F[2 * q].r), v = L::load_i32x4(&F[len + 2 * q].r);
        const V4 lo = L::zip_low(u, v), hi = L::zip_high(u, v);
        x[q] = {L::zip_low(lo, hi), L::zip_high(lo, hi)};
      }
      bfly<Fwd>(x, w, rot);
      for (int q = 0; q < P; ++q) {
        L::store(&F[2 * q].r, L::zip_low(x[q].r, x[q].i));
        L::store(&F[len + 2 * q].r, L::zip_high(x[q].r, x[q].i));
      }
    }
  } else if (m == 1 && P % 2 == 0) {
    // Lane k is block b + k; every twiddle is w(0).
    Cx<V4> w[P - 1];
    for (auto& v : w) v = {L::dup(s.tw[0].r), L::dup(s.tw[0].i)};
    for (; b0 <= fs - 4; b0 += 4) {
      cpx* F = s.out + b0 * P;
      Cx<V4> x[P];
      for (int h = 0; h < P; h += 2) {
        V4 r[4];
        for (int k = 0; k < 4; ++k) r[k] = L::load_i32x4(&F[k * P + h].r);
        L::transpose4x4(r);
        x[h] = {r[0], r[1]};
        x[h + 1] = {r[2], r[3]};
      }
      bfly<Fwd>(x, w, rot);
      for (int h = 0; h < P; h += 2) {
        V4 r[4] = {x[h].r, x[h].i, x[h + 1].r, x[h + 1].i};
        L::transpose4x4(r);
        for (int k = 0; k < 4; ++k) L::store(&F[k * P + h].r, r[k]);
      }
    }
  }
  // What is left: the same column of four blocks side by side, gathered into the
  // lanes (their twiddles are the same), then one by one.
  if (j0 < m)
    for (; b0 <= fs - 4; b0 += 4)
      for (ptrdiff_t j = j0; j < m; ++j) {
        cpx* F = s.out + b0 * len + j;
        Cx<V4> w[P - 1], x[P];
        for (int q = 1; q < P; ++q) {
          const cpx t = s.tw[q * j * fs];
          w[q - 1] = {L::dup(t.r), L::dup(t.i)};
        }
        for (int q = 0; q < P; ++q)
          x[q] = lanes_of(F + q * m, F + len + q * m, F + 2 * len + q * m, F + 3 * len + q * m);
        bfly<Fwd>(x, w, rot);
        for (int q = 0; q < P; ++q) {
          cpx* o = F + q * m;
          o[0] = cpx{L::get_lane<0>(x[q].r), L::get_lane<0>(x[q].i)};
          o[len] = cpx{L::get_lane<1>(x[q].r), L::get_lane<1>(x[q].i)};
          o[2 * len] = cpx{L::get_lane<2>(x[q].r), L::get_lane<2>(x[q].i)};
          o[3 * len] = cpx{L::get_lane<3>(x[q].r), L::get_lane<3>(x[q].i)};
        }
      }
  for (ptrdiff_t b = b0; b < fs; ++b)
    for (ptrdiff_t j = j0; j < m; ++j) {
      cpx* F = s.out + b * len + j;
      Cx<V1> w[P - 1], x[P];
      for (int q = 1; q < P; ++q) w[q - 1] = load1(s.tw + q * j * fs);
      for (int q = 0; q < P; ++q) x[q] = load1(F + q * m);
      bfly<Fwd>(x, w, rot);
      for (int q = 0; q < P; ++q) store1(F + q * m, x[q]);
    }
}

// Any other radix up to 17 (radix 1 included): a direct DFT of the p values of each
// column, twiddle index fstride * k taken modulo N. A larger radix is reported once
// per block and its block left as it is.
template <bool Fwd>
void stage_generic(const Stage& s) {
  const ptrdiff_t p = s.p, m = s.m, len = p * m;
  const int32_t q = 32767 / s.p;
  for (ptrdiff_t b = 0; b < s.fstride; ++b) {
    cpx* F = s.out + b * len;
    if (p > 17) {
      dyx_log("kf_bfly_generic", 292, "KissFFT: max radix supported is 17\n");
      continue;
    }
    cpx scratch[17];
    for (ptrdiff_t u = 0; u < m; ++u) {
      for (ptrdiff_t q1 = 0; q1 < p; ++q1) {
        scratch[q1] = F[u + q1 * m];
        if constexpr (Fwd) scratch[q1] = {r15(mul(scratch[q1].r, q)), r15(mul(scratch[q1].i, q))};
      }
      for (ptrdiff_t q1 = 0; q1 < p; ++q1) {
        const ptrdiff_t k = u + q1 * m;
        cpx acc = scratch[0];
        ptrdiff_t idx = 0;
        for (ptrdiff_t q2 = 1; q2 < p; ++q2) {
          idx += s.fstride * k;
          if (idx >= s.n) idx -= s.n;
          const cpx a = scratch[q2], w = s.tw[idx];
          acc.r += r15(mul(a.r, w.r) - mul(a.i, w.i));
          acc.i += r15(mul(a.r, w.i) + mul(a.i, w.r));
        }
        F[k] = acc;
      }
    }
  }
}

// The shuffle and the last pair's stage (radix P, m = 1) in one pass, when the first
// radix is 4 and the input contiguous: the four blocks that differ only in the first
// digit read four consecutive inputs for each of their values, so they run side by
// side, one per lane, and their rows are turned back into blocks on the way out
// (block g at g m1 from the first). The middle digits count like an odometer.
template <int P, bool Fwd>
void first_stage(const fix_kiss_fft_state* st, const cpx* in, cpx* out, int last) {
  const int32_t* f = st->factors;
  const ptrdiff_t n = st->nfft, step = n / P, m1 = f[1];
  const Stage s{out, st->twiddles, st->nfft, P, 1, static_cast<int>(step)};
  const Rot rot = rot_of<P>(s);
  Cx<V4> w[P - 1];
  for (auto& v : w) v = {L::dup(s.tw[0].r), L::dup(s.tw[0].i)};
  // Digits 1 ... last-1: radix, input weight, output weight, value.
  int radix[32], digit[32];
  ptrdiff_t in_w[32], out_w[32], weight = 4;
  for (int k = 1; k < last; ++k) {
    radix[k] = f[2 * k];
    in_w[k] = weight;
    out_w[k] = f[2 * k + 1];
    digit[k] = 0;
    weight *= f[2 * k];
  }
  ptrdiff_t ib = 0, ob = 0;
  for (ptrdiff_t left = n / (4 * P); left > 0; --left) {
    Cx<V4> x[P];
    for (int q = 0; q < P; ++q) x[q] = load4(in + ib + q * step);
    bfly<Fwd>(x, w, rot);
    cpx* o = out + ob;
    int q = 0;
    for (; q <= P - 2; q += 2) {
      V4 r[4] = {x[q].r, x[q].i, x[q + 1].r, x[q + 1].i};
      L::transpose4x4(r);
      for (int g = 0; g < 4; ++g) L::store(&o[g * m1 + q].r, r[g]);
    }
    if (q < P) {
      o[q] = cpx{L::get_lane<0>(x[q].r), L::get_lane<0>(x[q].i)};
      o[m1 + q] = cpx{L::get_lane<1>(x[q].r), L::get_lane<1>(x[q].i)};
      o[2 * m1 + q] = cpx{L::get_lane<2>(x[q].r), L::get_lane<2>(x[q].i)};
      o[3 * m1 + q] = cpx{L::get_lane<3>(x[q].r), L::get_lane<3>(x[q].i)};
    }
    for (int k = 1; k < last; ++k) {
      ib += in_w[k];
      ob += out_w[k];
      if (++digit[k] < radix[k]) break;
      digit[k] = 0;
      ib -= radix[k] * in_w[k];
      ob -= radix[k] * out_w[k];
    }
  }
}

template <bool Fwd>
void run(const fix_kiss_fft_state* st, const cpx* fin, cpx* out, int in_stride) {
  // The pairs from the last to the first; fstride is N over the length before the pair.
  int last = 0, fstride[32] = {1};
  while (st->factors[2 * last + 1] > 1) {
    fstride[last + 1] = fstride[last] * st->factors[2 * last];
    ++last;
  }
  int k = last;
  const int plast = st->factors[2 * last];
  if (in_stride == 1 && last >= 1 && st->factors[0] == 4 && plast >= 2 && plast <= 5) {
    switch (plast) {
      case 2: first_stage<2, Fwd>(st, fin, out, last); break;
      case 3: first_stage<3, Fwd>(st, fin, out, last); break;
      case 4: first_stage<4, Fwd>(st, fin, out, last); break;
      case 5: first_stage<5, Fwd>(st, fin, out, last); break;
    }
    --k;
  } else {
    shuffle(out, fin, in_stride, st->factors);
  }
  for (; k >= 0; --k) {
    const int p = st->factors[2 * k], m = st->factors[2 * k + 1];
    const Stage s{out, st->twiddles, st->nfft, p, m, fstride[k]};
    switch (p) {
      case 2: stage<2, Fwd>(s); break;
      case 3: stage<3, Fwd>(s); break;
      case 4: stage<4, Fwd>(s); break;
      case 5: stage<5, Fwd>(s); break;
      default: stage_generic<Fwd>(s); break;
    }
  }
}

}  // namespace

int32_t cosn(int32_t x) {
  x &= 131071;
  if (x > 65536) x = 131072 - x;
  if (x & 32767) return x <= 32767 ? quarter_cos(x) : -quarter_cos(65536 - x);
  return x == 0 ? 32767 : x == 32768 ? 0 : -32767;
}

fix_kiss_fft_state* build_state(void* mem, int n, int inverse) {
  auto* st = static_cast<fix_kiss_fft_state*>(mem);
  st->nfft = n;
  st->inverse = inverse;
  for (int k = 0; k < n; ++k) {
    // Phase in 1/131072 turns: the shift wraps on 32 bits, the division truncates.
    const uint32_t kk = static_cast<uint32_t>(inverse ? k : -k);
    st->twiddles[k] = twiddle(static_cast<int32_t>(kk << 17) / n);
  }
  factor(n, st->factors);
  return st;
}

DYX_AVX2_CLONES [[gnu::flatten]] void transform(const fix_kiss_fft_state* st, const cpx* fin,
                                                cpx* fout, int in_stride) {
  if (fin == fout) {
    dyx_log("fix_kiss_fft_stride", 498, "In-place FFT not supported\n");
    return;
  }
  if (st->inverse)
    run<false>(st, fin, fout, in_stride);
  else
    run<true>(st, fin, fout, in_stride);
}

}  // namespace dyx::fixfft

using namespace dyx::fixfft;

DYX_API fix_kiss_fft_state* fix_kiss_fft_alloc(int nfft, int inverse_fft, void* mem,
                                               size_t* lenmem) {
  if (nfft < 1 || nfft > kMaxLength) return nullptr;
  const int64_t need = state_bytes(nfft);
  if (!lenmem) {
    mem = calloc(1, static_cast<size_t>(need));
    if (!mem) return nullptr;
  } else {
    const bool fits = mem && *lenmem >= static_cast<size_t>(need);
    *lenmem = static_cast<size_t>(need);
    if (!fits) return nullptr;
  }
  return build_state(mem, nfft, inverse_fft);
}

DYX_API void fix_kiss_fft_stride(const fix_kiss_fft_state* st, const fix_kiss_fft_cpx* fin,
                                 fix_kiss_fft_cpx* fout, int in_stride) {
  transform(st, fin, fout, in_stride);
}

DYX_API void fix_kiss_fft(const fix_kiss_fft_state* st, const fix_kiss_fft_cpx* fin,
                          fix_kiss_fft_cpx* fout) {
  transform(st, fin, fout, 1);
}
