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

template <class V> constexpr ptrdiff_t kWidth = sizeof(V) / sizeof(int32_t);

inline int32_t* words(cpx* p) { return &p->r; }
inline const int32_t* words(const cpx* p) { return &p->r; }

// Division by 2 with rounding: 16383 is 32767 / 2.
template <class V> inline V half(V x) { return round15(mul(x, cst<V>(16383))); }

// Runs body<V>(k) for k = 1 ... nc/2, four at a time while k + 3 <= nc/2, so that a
// group never holds both k and nc - k unless they are the same bin, whose second write
// (the one from nc - k) comes last there as in the one-by-one order.
template <class Body>
inline void pairs_of_bins(int nc, Body body) {
  ptrdiff_t k = 1;
  for (; k <= nc / 2 - 3; k += 4) body.template operator()<V4>(k);
  for (; k <= nc / 2; ++k) body.template operator()<V1>(k);
}

void usage(const fix_kiss_fftr_state* st, bool want_inverse, const char* name, int num) {
  if ((st->half_state->inverse != 0) != want_inverse)
    dyx_log(name, num, "kiss fft usage error: improper alloc\n\n");
}

// The spectrum of the samples into the scratch, with the scratch's bin 0 halved as d.
cpx forward_half(fix_kiss_fftr_state* st, const int32_t* timedata) {
  transform(st->half_state, reinterpret_cast<const cpx*>(timedata), st->scratch, 1);
  return cpx{half(st->scratch[0].r), half(st->scratch[0].i)};
}

// Bins k and nc - k of the real spectrum from scratch values k and nc - k: a and the
// conjugate of b halved (b's imaginary part negated before the rounding), their sum
// and their difference turned by the split twiddle, averaged.
void split(const fix_kiss_fftr_state* st, int nc, cpx* out) {
  const cpx* S = st->scratch;
  const cpx* tw = st->split_twiddles;
  pairs_of_bins(nc, [&]<class V>(ptrdiff_t k) {
    const ptrdiff_t top = nc - k - (kWidth<V> - 1);
    const Cx<V> sa = load_pairs<V>(words(S + k)), sb = load_pairs<V>(words(S + top), true);
    const Cx<V> a = {half(sa.r), half(sa.i)};
    const Cx<V> b = {half(sb.r), round15(mul(sb.i, cst<V>(-16383)))};
    const Cx<V> f1 = a + b, t = cmul(a - b, load_pairs<V>(words(tw + k)));
    store_pairs(words(out + k), Cx<V>{shr<1>(add(f1.r, t.r)), shr<1>(add(f1.i, t.i))});
    store_pairs(words(out + top), Cx<V>{shr<1>(sub(f1.r, t.r)), shr<1>(sub(t.i, f1.i))}, true);
  });
}

// The half-complex split: (a.r + b.r) and (a.i - b.i) lifted by 2^13, the difference
// halved (real part truncated, imaginary rounded) before the twiddle product, which
// is halved too; one Q15 rounding of each sum. Bin k is out[2k-1], out[2k].
void split2(const fix_kiss_fftr_state* st, int nc, int32_t* out) {
  const cpx* S = st->scratch;
  const cpx* tw = st->split_twiddles;
  pairs_of_bins(nc, [&]<class V>(ptrdiff_t k) {
    const ptrdiff_t top = nc - k - (kWidth<V> - 1);
    const Cx<V> a = load_pairs<V>(words(S + k)), b = load_pairs<V>(words(S + top), true);
    const Cx<V> w = load_pairs<V>(words(tw + k));
    const V f2r = shr<1>(sub(a.r, b.r)), f2i = shr<1>(add(add(a.i, b.i), cst<V>(1)));
    const V f1r = shl<13>(add(a.r, b.r)), f1i = shl<13>(sub(a.i, b.i));
    const V twr = shr<1>(sub(mul(f2r, w.r), mul(f2i, w.i)));
    const V twi = shr<1>(add(mul(f2i, w.r), mul(f2r, w.i)));
    store_pairs(out + 2 * k - 1, Cx<V>{round15(add(f1r, twr)), round15(add(f1i, twi))});
    store_pairs(out + 2 * top - 1, Cx<V>{round15(sub(f1r, twr)), round15(sub(twi, f1i))}, true);
  });
}

// The inverse merge into the scratch from the bins, bin k at bins[2k + off] (off 0
// for complex bins, -1 for the half-complex order), then the inverse complex
// transform into the samples. Bins 0 and nc are real, given as re0 and renc.
void merge_and_transform(fix_kiss_fftr_state* st, int nc, int32_t re0, int32_t renc,
                         const int32_t* bins, ptrdiff_t off, int32_t* timedata) {
  cpx* S = st->scratch;
  const cpx* tw = st->split_twiddles;
  S[0] = cpx{add(re0, renc), sub(re0, renc)};
  pairs_of_bins(nc, [&]<class V>(ptrdiff_t k) {
    const ptrdiff_t top = nc - k - (kWidth<V> - 1);
    const Cx<V> a = load_pairs<V>(bins + (2 * k + off)), b = load_pairs<V>(bins + (2 * top + off), true);
    const Cx<V> e = {add(a.r, b.r), sub(a.i, b.i)}, t = {sub(a.r, b.r), add(a.i, b.i)};
    const Cx<V> o = cmul(t, load_pairs<V>(words(tw + k)));
    store_pairs(words(S + k), e + o);
    store_pairs(words(S + top), Cx<V>{sub(e.r, o.r), sub(o.i, e.i)}, true);
  });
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
  split(st, nc, freqdata);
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
  merge_and_transform(st, nc, freqdata[0].r, freqdata[nc].r, words(freqdata), 0, timedata);
}

DYX_API void fix_kiss_fftri2(fix_kiss_fftr_state* st, const int32_t* freqdata, int32_t* timedata) {
  usage(st, true, "fix_kiss_fftri2", 247);
  const int nc = st->half_state->nfft;
  merge_and_transform(st, nc, freqdata[0], freqdata[2 * static_cast<ptrdiff_t>(nc) - 1], freqdata,
                      -1, timedata);
}
