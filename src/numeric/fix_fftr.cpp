// Fixed-point real FFT of even length N on the complex FFT of length N/2: the
// samples are read as N/2 complex values (even samples real, odd imaginary),
// transformed into the state's scratch and split into the spectrum of the real
// signal with the split twiddles; the inverse merges the bins into the scratch and
// transforms them into the samples. Every bin is read before any output is written,
// so input and output may be one array.
#include <cstdlib>

#include "numeric/fix_fft_core.h"
#include "numeric/fix_fft_lanes.h"
#include "platform/arith.h"
#include "platform/diag.h"

namespace dyx::fixfft {
namespace {

constexpr int64_t kPointers = 3 * sizeof(void*);

// Division by 2 with rounding: 16383 is 32767 / 2.
inline int32_t half(int32_t x) { return r15(mul(x, 16383)); }

void usage(const fix_kiss_fftr_state* st, bool want_inverse, const char* name, int num) {
  if ((st->half_state->inverse != 0) != want_inverse)
    dyx_log(name, num, "kiss fft usage error: improper alloc\n\n");
}

// The spectrum of the samples into the scratch, with the scratch's bin 0 halved as d.
cpx forward_half(fix_kiss_fftr_state* st, const int32_t* timedata) {
  transform(st->half_state, reinterpret_cast<const cpx*>(timedata), st->scratch, 1);
  return cpx{half(st->scratch[0].r), half(st->scratch[0].i)};
}

// Bins k and nc - k of the real spectrum from scratch values k and nc - k, for
// k = 1 ... nc/2; the second write of k = nc/2 is the one that stays.
template <class Put>
void split(const fix_kiss_fftr_state* st, int nc, Put put) {
  const cpx* S = st->scratch;
  const cpx* tw = st->split_twiddles;
  for (ptrdiff_t k = 1; k <= nc / 2; ++k) {
    const cpx a = {half(S[k].r), half(S[k].i)};
    const cpx b = {half(S[nc - k].r), r15(mul(S[nc - k].i, -16383))};
    const Cx<V1> f1 = Cx<V1>{a.r, a.i} + Cx<V1>{b.r, b.i};
    const Cx<V1> f2 = Cx<V1>{a.r, a.i} - Cx<V1>{b.r, b.i};
    const Cx<V1> t = cmul(f2, Cx<V1>{tw[k].r, tw[k].i});
    put(k, cpx{shr<1>(add(f1.r, t.r)), shr<1>(add(f1.i, t.i))},
        cpx{shr<1>(sub(f1.r, t.r)), shr<1>(sub(t.i, f1.i))});
  }
}

// The half-complex split: (a.r + b.r) and (a.i - b.i) lifted by 2^13, the difference
// halved (real part truncated, imaginary rounded) before the twiddle product, which
// is halved too; one Q15 rounding of each sum.
void split2(const fix_kiss_fftr_state* st, int nc, int32_t* out) {
  const cpx* S = st->scratch;
  const cpx* tw = st->split_twiddles;
  for (ptrdiff_t k = 1; k <= nc / 2; ++k) {
    const cpx a = S[k], b = S[nc - k], w = tw[k];
    const int32_t f2r = shr<1>(sub(a.r, b.r)), f2i = shr<1>(add(add(a.i, b.i), 1));
    const int32_t f1r = shl<13>(add(a.r, b.r)), f1i = shl<13>(sub(a.i, b.i));
    const int32_t twr = shr<1>(sub(mul(f2r, w.r), mul(f2i, w.i)));
    const int32_t twi = shr<1>(add(mul(f2i, w.r), mul(f2r, w.i)));
    out[2 * k - 1] = r15(add(f1r, twr));
    out[2 * k] = r15(add(f1i, twi));
    out[2 * (nc - k) - 1] = r15(sub(f1r, twr));
    out[2 * (nc - k)] = r15(sub(twi, f1i));
  }
}

// The inverse merge into the scratch from bin k given by get(k), then the inverse
// complex transform into the samples. Bins 0 and nc are real.
template <class Get>
void merge_and_transform(fix_kiss_fftr_state* st, int nc, int32_t re0, int32_t renc, Get get,
                         int32_t* timedata) {
  cpx* S = st->scratch;
  const cpx* tw = st->split_twiddles;
  S[0] = cpx{add(re0, renc), sub(re0, renc)};
  for (ptrdiff_t k = 1; k <= nc / 2; ++k) {
    const cpx a = get(k), b = get(nc - k);
    const Cx<V1> e = {add(a.r, b.r), sub(a.i, b.i)};
    const Cx<V1> t = {sub(a.r, b.r), add(a.i, b.i)};
    const Cx<V1> o = cmul(t, Cx<V1>{tw[k].r, tw[k].i});
    S[k] = cpx{add(e.r, o.r), add(e.i, o.i)};
    S[nc - k] = cpx{sub(e.r, o.r), sub(o.i, e.i)};
  }
  transform(st->half_state, S, reinterpret_cast<cpx*>(timedata), 1);
}

}  // namespace
}  // namespace dyx::fixfft

using namespace dyx::fixfft;

DYX_API fix_kiss_fftr_state* fix_kiss_fftr_alloc(int nfft, int inverse_fft, void* mem,
                                                 size_t* lenmem) {
  if (nfft & 1) return nullptr;
  // Half lengths 1 ... kMaxLength; the split phases (j + N/4) * 65536 then fit too.
  if (nfft < 2 || nfft > 2 * kMaxLength) return nullptr;
  const int nc = nfft / 2;
  const int64_t sub = state_bytes(nc);
  const int64_t need = kPointers + sub + 8 * (2 * static_cast<int64_t>(nc));
  if (!lenmem) {
    mem = calloc(1, static_cast<size_t>(need));
    if (!mem) return nullptr;
  } else {
    const bool fits = *lenmem >= static_cast<size_t>(need);
    *lenmem = static_cast<size_t>(need);
    if (!fits || !mem) return nullptr;
  }
  auto* st = static_cast<fix_kiss_fftr_state*>(mem);
  char* base = static_cast<char*>(mem);
  st->half_state = reinterpret_cast<fix_kiss_fft_state*>(base + kPointers);
  st->scratch = reinterpret_cast<cpx*>(base + kPointers + sub);
  st->split_twiddles = st->scratch + nc;
  build_state(st->half_state, nc, inverse_fft);
  for (int j = 0; j < nc; ++j) {
    const uint32_t q = static_cast<uint32_t>(j + (nfft >> 2));
    const uint32_t qq = inverse_fft ? q : 0u - q;
    st->split_twiddles[j] = twiddle(static_cast<int32_t>(qq << 16) / nc);
  }
  return st;
}

DYX_API void fix_kiss_fftr(fix_kiss_fftr_state* st, const int32_t* timedata,
                           fix_kiss_fft_cpx* freqdata) {
  usage(st, false, "fix_kiss_fftr", 76);
  const int nc = st->half_state->nfft;
  const cpx d = forward_half(st, timedata);
  freqdata[0] = cpx{add(d.r, d.i), 0};
  freqdata[nc] = cpx{sub(d.r, d.i), 0};
  split(st, nc, [&](ptrdiff_t k, cpx lo, cpx hi) {
    freqdata[k] = lo;
    freqdata[nc - k] = hi;
  });
}

DYX_API void fix_kiss_fftr2(fix_kiss_fftr_state* st, const int32_t* timedata, int32_t* freqdata) {
  usage(st, false, "fix_kiss_fftr2", 169);
  const int nc = st->half_state->nfft;
  const cpx d = forward_half(st, timedata);
  freqdata[0] = add(d.r, d.i);
  freqdata[2 * static_cast<ptrdiff_t>(nc) - 1] = sub(d.r, d.i);
  split2(st, nc, freqdata);
}

DYX_API void fix_kiss_fftri(fix_kiss_fftr_state* st, const fix_kiss_fft_cpx* freqdata,
                            int32_t* timedata) {
  usage(st, true, "fix_kiss_fftri", 130);
  const int nc = st->half_state->nfft;
  merge_and_transform(st, nc, freqdata[0].r, freqdata[nc].r,
                      [&](ptrdiff_t k) { return freqdata[k]; }, timedata);
}

DYX_API void fix_kiss_fftri2(fix_kiss_fftr_state* st, const int32_t* freqdata, int32_t* timedata) {
  usage(st, true, "fix_kiss_fftri2", 247);
  const int nc = st->half_state->nfft;
  merge_and_transform(st, nc, freqdata[0], freqdata[2 * static_cast<ptrdiff_t>(nc) - 1],
                      [&](ptrdiff_t k) { return cpx{freqdata[2 * k - 1], freqdata[2 * k]}; },
                      timedata);
}
