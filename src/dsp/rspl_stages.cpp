// Fixed-point stages of the resampler: polyphase half-band filters made of
// three-section all-pass chains, a two-branch down-by-2 converter and two short
// fractional FIR filters. All arithmetic is 32-bit and wraps.
//
// The all-pass passes of a stage are independent of each other wherever the
// buffers do not overlap (which the interface requires), so each stage runs its
// chains side by side, as the lanes of one vector step per sample, with the state
// in registers.
#include "rspl.h"

#include <cstdint>

#include "dsp/rspl_filters.h"
#include "platform/arith.h"

namespace {

using namespace dyx::rspl;

// Both up-by-2 chains over len inputs. Emit receives (i, even w, odd w).
template <class Lift, class Emit>
inline void up2(int len, int32_t* state, Lift get, Emit put) {
  if (len <= 0) return;
  Up2Chains ch(state, kUp2Words);
  for (ptrdiff_t i = 0; i < len; ++i) {
    L::i32x4 w = ch.step(L::dup(get(i)));
    put(i, L::get_lane<0>(w), L::get_lane<1>(w));
  }
  ch.save(state);
}

// Sample i of a strided 16-bit channel, lifted.
struct Lifted {
  const int16_t* in;
  int stride;
  int32_t operator()(ptrdiff_t i) const { return lift(in[i * stride]); }
};

// Both outputs of input i, saturated, into a strided 16-bit channel.
struct Saturated {
  int16_t* out;
  int stride;
  void operator()(ptrdiff_t i, int32_t wa, int32_t wb) const {
    out[2 * i * stride] = dyx::sat16(wa >> 15);
    out[(2 * i + 1) * stride] = dyx::sat16(wb >> 15);
  }
};

inline bool disjoint(const int32_t* a, size_t na, const int32_t* b, size_t nb) {
  auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa + na * sizeof(int32_t) <= pb || pb + nb * sizeof(int32_t) <= pa;
}

// One group of a fractional stage: R outputs from the R + 7 inputs at in, all read
// before any output is written, so out may coincide with in or lie before it.
template <int R>
inline void fir_group(const int32_t* in, int32_t* out, const int32_t (&taps)[R][8]) {
  int32_t x[R + 7];
#pragma GCC unroll 16
  for (int o = 0; o < R + 7; ++o) x[o] = in[o];
#pragma GCC unroll 3
  for (int m = 0; m < R; ++m) {
    int32_t acc = 16384;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) acc += taps[m][j] * x[m + j];
    out[m] = acc;
  }
}

// Four groups side by side, one group per lane: de-interleaved loads at in, in + S
// and in + 2S give every input offset 0 ... 3S - 1 of the four groups.
template <int R, int S, class X3, class Store>
inline void fir_four_groups(const int32_t* in, int32_t* out, const int32_t (&taps)[R][8],
                            X3 load, Store store) {
  L::i32x4 x[3 * S];
#pragma GCC unroll 3
  for (int q = 0; q < 3; ++q) {
    auto v = load(in + q * S);
#pragma GCC unroll 4
    for (int r = 0; r < S; ++r) x[q * S + r] = v.val[r];
  }
  L::i32x4 acc[R];
#pragma GCC unroll 3
  for (int m = 0; m < R; ++m) {
    acc[m] = L::dup(int32_t{16384});
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) acc[m] = L::mla(acc[m], x[m + j], L::dup(taps[m][j]));
  }
  store(out, acc);
}

// The two first-order all-pass branches of rspl_downspl, coefficients in Q14
// (0.32001 and 0.08496): the output takes the product shifted down by 14, the state
// four times that (a shift by 12).
constexpr int32_t kDownEven = 5243, kDownOdd = 1392;
constexpr int kDownOutShift = 14, kDownStateShift = 12;

}  // namespace

extern "C" {

DYX_API DYX_AVX2_CLONES void rspl_up2short2int(const int16_t* in, int len, int32_t* out,
                                               int32_t* state, int stride) {
  up2(len, state, Lifted{in, stride}, [&](ptrdiff_t i, int32_t wa, int32_t wb) {
    out[2 * i] = wa >> 15;
    out[2 * i + 1] = wb >> 15;
  });
}

DYX_API DYX_AVX2_CLONES void rspl_up2int2short(const int32_t* in, int len, int16_t* out,
                                               int32_t* state, int stride) {
  up2(len, state, [&](ptrdiff_t i) { return in[i]; }, Saturated{out, stride});
}

DYX_API DYX_AVX2_CLONES void rspl_upspl(int32_t* state, const int16_t* in, int16_t* out,
                                        int out_len, int stride) {
  up2(out_len >> 1, state, Lifted{in, stride}, Saturated{out, stride});
}

// Even output i: branch B over the odd sample before it (words 0-3) plus branch A
// over the even sample (words 4-7). Odd output i: branch B over the even sample
// (words 8-11) plus branch A over the odd sample (words 12-15). Word 12, the last
// input of the last chain, carries the lifted last odd sample into the next call.
DYX_API DYX_AVX2_CLONES void rspl_lp2short2int(const int16_t* in, int len, int32_t* out,
                                               int32_t* state, int stride) {
  int n = len >> 1;
  if (n <= 0) return;
  LowPassChains ch(state, kLowPassWords);
  int32_t prev_odd = state[kLiftedOdd];
  for (ptrdiff_t i = 0; i < n; ++i) {
    int32_t te = lift(in[2 * i * stride]);
    int32_t to = lift(in[(2 * i + 1) * stride]);
    L::i32x4 h = L::shr<1>(ch.step(lanes_of(prev_odd, te, te, to)));
    out[2 * i] = (L::get_lane<0>(h) + L::get_lane<1>(h)) >> 15;
    out[2 * i + 1] = (L::get_lane<2>(h) + L::get_lane<3>(h)) >> 15;
    prev_odd = to;
  }
  ch.save(state);
}

// Branch B over the even positions (words 0-3), branch A over the odd ones (words
// 4-7); both halved values replace their inputs, and each pair gives one output.
// Exactly len >> 1 outputs, whatever its parity: nothing past the block is read. Two
// pairs at a time come in with one load; an odd last pair comes alone.
DYX_API DYX_AVX2_CLONES void rspl_lp2int2short(int32_t* in, int len, int16_t* out,
                                               int32_t* state, int stride) {
  int n = len >> 1;
  if (n <= 0) return;
  Down2Chains ch(state, kDown2Words);
  ptrdiff_t i = 0;
  for (; i + 1 < n; i += 2) {
    L::i32x4 v = L::load_i32x4(in + 2 * i);
    L::i32x4 g0 = L::shr<1>(ch.step(v));
    L::i32x4 g1 = L::shr<1>(ch.step(L::ext<2>(v, v)));
    down2_finish(g0, g1, in + 2 * i, out + i * stride, stride);
  }
  if (i < n) {
    L::i32x4 h = L::shr<1>(ch.step(lanes_of(in[2 * i], in[2 * i + 1], 0, 0)));
    int32_t e = L::get_lane<0>(h), o = L::get_lane<1>(h);
    in[2 * i] = e;
    in[2 * i + 1] = o;
    out[i * stride] = dyx::sat16((e + o) >> 15);
  }
  ch.save(state);
}

// The four-lane path keeps at least one group for the one-group path, so that its
// loads (up to in[4k + 23]) stay inside in[0 .. 4K + 5].
DYX_API DYX_AVX2_CLONES void rspl_32to24(const int32_t* in, int32_t* out, int K) {
  if (K <= 0) return;
  size_t k = 0, groups = (size_t)K;
  if (groups >= 5 && disjoint(out, 3 * groups, in, 4 * groups + 6)) {
    for (; k + 4 < groups; k += 4)
      fir_four_groups<3, 4>(
          in + 4 * k, out + 3 * k, kT, [](const int32_t* p) { return L::load_deinterleave4(p); },
          [](int32_t* p, const L::i32x4* acc) { L::store_interleave3(p, L::i32x4x3{{acc[0], acc[1], acc[2]}}); });
  }
  for (; k < groups; ++k) fir_group(in + 4 * k, out + 3 * k, kT);
}

DYX_API DYX_AVX2_CLONES void rspl_48to32(const int32_t* in, int32_t* out, size_t K) {
  size_t k = 0;
  if (K >= 5 && disjoint(out, 2 * K, in, 3 * K + 6)) {
    for (; k + 4 < K; k += 4)
      fir_four_groups<2, 3>(
          in + 3 * k, out + 2 * k, kU, [](const int32_t* p) { return L::load_deinterleave3(p); },
          [](int32_t* p, const L::i32x4* acc) { L::store_interleave2(p, L::i32x4x2{{acc[0], acc[1]}}); });
  }
  for (; k < K; ++k) fir_group(in + 3 * k, out + 2 * k, kU);
}

DYX_API void rspl_downspl(int32_t* state, const int16_t* in, int16_t* out, size_t count,
                          int stride) {
  if (count == 0) return;
  int32_t s0 = state[0], s1 = state[1];
  for (size_t k = 0; k < count; ++k) {
    ptrdiff_t i = (ptrdiff_t)k;
    int32_t xe = in[2 * i * stride], xo = in[(2 * i + 1) * stride];
    int16_t y0 = (int16_t)((s0 >> 1) + ((xe * kDownEven) >> kDownOutShift));
    s0 = xe - ((y0 * kDownEven) >> kDownStateShift);
    int16_t y1 = (int16_t)((s1 >> 1) + ((xo * kDownOdd) >> kDownOutShift));
    s1 = xo - ((y1 * kDownOdd) >> kDownStateShift);
    out[i * stride] = (int16_t)(y0 + y1);
  }
  state[0] = s0;
  state[1] = s1;
}

}  // extern "C"
