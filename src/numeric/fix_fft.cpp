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

// Radix 2 over the whole stage.
template <bool Fwd>
void stage2(const Stage& s) {
  const ptrdiff_t m = s.m, len = 2 * m;
  for (ptrdiff_t b = 0; b < s.fstride; ++b) {
    cpx* F = s.out + b * len;
    for (ptrdiff_t j = 0; j < m; ++j) bfly2<Fwd>(Ref<V1>(F + j, m), tw_at<V1>(s.tw, j * s.fstride, s.fstride));
  }
}

template <bool Fwd>
void stage4(const Stage& s) {
  const ptrdiff_t m = s.m, len = 4 * m;
  for (ptrdiff_t b = 0; b < s.fstride; ++b) {
    cpx* F = s.out + b * len;
    for (ptrdiff_t j = 0; j < m; ++j) bfly4<Fwd>(Ref<V1>(F + j, m), s.tw, j * s.fstride, s.fstride);
  }
}

template <bool Fwd>
void stage3(const Stage& s) {
  const ptrdiff_t m = s.m, len = 3 * m;
  const int32_t epi3 = s.tw[static_cast<ptrdiff_t>(s.fstride) * m].i;
  for (ptrdiff_t b = 0; b < s.fstride; ++b) {
    cpx* F = s.out + b * len;
    for (ptrdiff_t j = 0; j < m; ++j) bfly3<Fwd>(Ref<V1>(F + j, m), s.tw, j * s.fstride, s.fstride, epi3);
  }
}

template <bool Fwd>
void stage5(const Stage& s) {
  const ptrdiff_t m = s.m, len = 5 * m;
  const cpx ya = s.tw[static_cast<ptrdiff_t>(s.fstride) * m];
  const cpx yb = s.tw[2 * static_cast<ptrdiff_t>(s.fstride) * m];
  for (ptrdiff_t b = 0; b < s.fstride; ++b) {
    cpx* F = s.out + b * len;
    for (ptrdiff_t j = 0; j < m; ++j) bfly5<Fwd>(Ref<V1>(F + j, m), s.tw, j * s.fstride, s.fstride, ya, yb);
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

template <bool Fwd>
void stages(const fix_kiss_fft_state* st, cpx* out) {
  // The pairs from the last to the first; fstride is N over the length before the pair.
  int count = 0;
  while (st->factors[2 * count + 1] > 1) ++count;
  for (int k = count; k >= 0; --k) {
    const int p = st->factors[2 * k], m = st->factors[2 * k + 1];
    const Stage s{out, st->twiddles, st->nfft, p, m, st->nfft / (p * m)};
    switch (p) {
      case 2: stage2<Fwd>(s); break;
      case 3: stage3<Fwd>(s); break;
      case 4: stage4<Fwd>(s); break;
      case 5: stage5<Fwd>(s); break;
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
  shuffle(fout, fin, in_stride, st->factors);
  if (st->inverse)
    stages<false>(st, fout);
  else
    stages<true>(st, fout);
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
