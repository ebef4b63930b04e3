// Resampler instance: rate check, one-block allocation, per-channel dispatch, and
// the two ratio-3 chains built from the fixed-point stages.
#include "rspl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/rspl_filters.h"
#include "platform/arith.h"
#include "platform/diag.h"

namespace {

using namespace dyx::rspl;

// The instance is one block of int32 words: the record, the work buffer (the input
// frames of one call and kWorkExtra words), then kStateWords per channel.
constexpr int kRecordWords = 8;  // the record, padded to whole words
constexpr int kWorkExtra = 32;   // work words beyond the frames of one call
static_assert(sizeof(rspl_handle) == kRecordWords * sizeof(int32_t), "record layout");

// The work buffer of the ratio-3 chains: the middle stage's output from word 0, its
// input (the kHistory kept values, then the first stage's new output) from word
// kHistory; the middle stage writes behind its reads.
enum WorkWord : int {
  kMiddleOut = 0,
  kMiddleIn = kHistory,
  kFirstOut = 2 * kHistory,
};

// Input frames per call on which the work buffer is sized.
inline int64_t frames_of(int conv, int out_len) {
  return conv > 0 ? (int64_t)out_len : -(int64_t)conv * out_len;
}

// Block lengths that each code turns into whole output blocks.
bool out_len_allowed(int conv, int out_len) {
  if (out_len <= 0) return false;
  switch (conv) {
    case 3: return out_len % 6 == 0;
    case 2:
    case -3: return out_len % 2 == 0;
    default: return true;
  }
}

// Bytes of an instance; a 64-bit count, which the callers check or truncate.
inline int64_t instance_bytes(int64_t frames, int64_t channels) {
  return (kRecordWords + frames + kWorkExtra + kStateWords * channels) * 4;
}

// Brings the history values kept in the state in front of the first stage's new
// stretch, and keeps the last kHistory values of the stretch for the next call. The
// history goes in first: a stretch shorter than kHistory takes part of it along.
inline void history_in(const int32_t* state, int32_t* work) {
  std::memcpy(work + kMiddleIn, state + kStreamHistory, kHistory * sizeof(int32_t));
}
inline void history_out(int32_t* state, const int32_t* work, ptrdiff_t stretch) {
  std::memcpy(state + kStreamHistory, work + kMiddleIn + stretch, kHistory * sizeof(int32_t));
}
inline void carry_history(int32_t* state, int32_t* work, ptrdiff_t stretch) {
  history_in(state, work);
  history_out(state, work, stretch);
}

// Calls stage(at, len) over 0 ... n - 1 in blocks of at most kBlock values, for a
// stage whose length is an int. The stages join blocks without a seam when each
// block but the last is a multiple of 4 long, so this gives what one call would.
constexpr int kBlock = 1 << 30;
template <class Stage>
inline void in_blocks(ptrdiff_t n, Stage stage) {
  for (ptrdiff_t at = 0; at < n; at += kBlock) stage(at, n - at < kBlock ? int(n - at) : kBlock);
}

// The ratio-3 chains run their three stages together, a few samples at a time, so
// that the all-pass chains of the first and the last stage, which do not wait for
// each other, overlap: their steps alternate in the code, so that the processor
// finds work of both in its window. Every value lands in the work buffer where the
// stage-by-stage order puts it, and every stage step sees the same inputs, so
// outputs, state and work buffer come out as if the stages ran one after the other.
// The last stage trails the first by kLag units, which keeps its reads clear of the
// first stage's most recent stores.
constexpr int kLag = 2;

// Runs units 0 ... units - 1 of a fused chain, the last two stages trailing the first
// by kLag units: c.first(u) alone at the start, c.both(u, u - kLag) with the steps of
// the first and the last stage alternating, c.rest(k) alone at the end.
template <class Chain>
[[gnu::always_inline]] inline void run_fused(Chain& c, ptrdiff_t units) {
  ptrdiff_t u = 0;
  for (; u < units && u < kLag; ++u) c.first(u);
#if defined(__aarch64__)
  // Each all-pass step moves a chain's state values one register on. Both chains
  // of a fused ratio take a multiple of 5 steps in 5 units (3 + 2 or 2 + 3 per
  // unit), so that a body of 5 units ends with every state value back in the
  // register it started in, and no copies are needed. x86-64, with half the
  // vector registers, keeps the shorter body.
  for (; units - u >= 5; u += 5) {
#pragma GCC unroll 5
    for (int j = 0; j < 5; ++j) c.both(u + j, u + j - kLag);
  }
#endif
#pragma GCC unroll 2
  for (; u < units; ++u) c.both(u, u - kLag);
  for (; u < units + kLag; ++u) {
    if (u >= kLag) c.rest(u - kLag);
  }
}

// Up by 3 in units of 2 input samples: the up-by-2 stage makes 4 stream values, one
// 4:3 group turns stream values 4j ... 4j + 7 (the history standing in front) into
// 3, and the last up-by-2 stage makes 6 output samples of them.
struct UpBy3 {
  const int16_t* in;
  int16_t* out;
  int32_t* work;
  int32_t* s;  // the doubled-rate stream: kHistory kept values, then the new ones
  int stride;
  Up2Chains up_first, up_last;

  UpBy3(int32_t* state, const int16_t* in_, int16_t* out_, int32_t* work_, int stride_)
      : in(in_), out(out_), work(work_), s(work_ + kMiddleIn), stride(stride_),
        up_first(state + kFirstStage, kUp2Words), up_last(state + kLastStage, kUp2Words) {}

  L::i32x4 first_step(ptrdiff_t i) { return up_first.step(L::dup(lift(in[i * stride]))); }
  void first_store(ptrdiff_t u, L::i32x4 w0, L::i32x4 w1) {
    L::store(s + kHistory + 4 * u, L::shr<15>(L::combine_low(w0, w1)));
  }
  // One 4:3 group in lanes 0-2 (lane 3 reads one word further and has zero taps).
  L::i32x4 middle(ptrdiff_t k) {
    static constexpr int32_t kTaps[8][4] = {
        {kT[0][0], kT[1][0], kT[2][0], 0}, {kT[0][1], kT[1][1], kT[2][1], 0},
        {kT[0][2], kT[1][2], kT[2][2], 0}, {kT[0][3], kT[1][3], kT[2][3], 0},
        {kT[0][4], kT[1][4], kT[2][4], 0}, {kT[0][5], kT[1][5], kT[2][5], 0},
        {kT[0][6], kT[1][6], kT[2][6], 0}, {kT[0][7], kT[1][7], kT[2][7], 0}};
    L::i32x4 acc = L::dup(int32_t{16384});
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) acc = L::mla(acc, L::load_i32x4(s + 4 * k + j), L::load_i32x4(kTaps[j]));
    work[3 * k] = L::get_lane<0>(acc);
    work[3 * k + 1] = L::get_lane<1>(acc);
    work[3 * k + 2] = L::get_lane<2>(acc);
    return acc;
  }
  void last_out(ptrdiff_t o, L::i32x4 w) {
    out[o * stride] = dyx::sat16(L::get_lane<0>(w) >> 15);
    out[(o + 1) * stride] = dyx::sat16(L::get_lane<1>(w) >> 15);
  }
  void last_step(ptrdiff_t o, int32_t t) { last_out(o, up_last.step(L::dup(t))); }

  void first(ptrdiff_t u) {
    L::i32x4 w0 = first_step(2 * u);
    first_store(u, w0, first_step(2 * u + 1));
  }
  void both(ptrdiff_t u, ptrdiff_t k) {
    L::i32x4 v = middle(k);
    L::i32x4 w0 = L::dup(lift(in[2 * u * stride])), y0 = L::dup(L::get_lane<0>(v));
    step_both(up_first, w0, up_last, y0);
    last_out(6 * k, y0);
    L::i32x4 w1 = L::dup(lift(in[(2 * u + 1) * stride])), y1 = L::dup(L::get_lane<1>(v));
    step_both(up_first, w1, up_last, y1);
    last_out(6 * k + 2, y1);
    first_store(u, w0, w1);
    last_step(6 * k + 4, L::get_lane<2>(v));
  }
  void rest(ptrdiff_t k) {
    L::i32x4 v = middle(k);
    last_step(6 * k, L::get_lane<0>(v));
    last_step(6 * k + 2, L::get_lane<1>(v));
    last_step(6 * k + 4, L::get_lane<2>(v));
  }
};

// Down by 3 in units of 6 input samples: the low-pass stage makes 6 stream values,
// two 3:2 groups turn stream values 6j ... 6j + 11 into 4, and the down-by-2 stage
// makes 2 output samples of them.
struct DownBy3 {
  const int16_t* in;
  int16_t* out;
  int32_t* work;
  int32_t* s;  // the low-passed stream: kHistory kept values, then the new ones
  int stride;
  LowPassChains lp;
  Down2Chains dn;
  L::i32x4 t;  // the last low-pass input; lane 3 holds the lifted last odd sample

  DownBy3(int32_t* state, const int16_t* in_, int16_t* out_, int32_t* work_, int stride_)
      : in(in_), out(out_), work(work_), s(work_ + kMiddleIn), stride(stride_),
        lp(state + kFirstStage, kLowPassWords), dn(state + kLastStage, kDown2Words),
        t(L::dup(state[kLiftedOdd])) {}

  // The 6 samples of unit u, lifted, each twice: l0 l0 l1 l1, l2 l2 l3 l3, l4 l4 l5 l5.
  // A plain array and one channel of a stereo stream are read with two overlapping
  // four-sample loads; the second stereo load starts one element early and takes the
  // odd elements, so that it ends on the channel's sample 5.
  void pairs(ptrdiff_t u, L::i32x4 (&z)[3]) const {
    const int16_t* x = in + 6 * u * stride;
    if (stride == 1 || stride == 2) {
      L::i32x4 a =
          lift_scaled(stride == 1 ? L::load_i16_shl<15>(x) : L::load_even_i16_shl<15>(x));
      L::i32x4 b =
          lift_scaled(stride == 1 ? L::load_i16_shl<15>(x + 2) : L::load_odd_i16_shl<15>(x + 3));
      z[0] = L::zip_low(a, a);
      z[1] = L::zip_high(a, a);
      z[2] = L::zip_high(b, b);
      return;
    }
    for (ptrdiff_t m = 0; m < 3; ++m) {
      int32_t e = lift(x[2 * m * stride]), o = lift(x[(2 * m + 1) * stride]);
      z[m] = lanes_of(e, e, o, o);
    }
  }
  // Low-pass step over the samples of z, the odd sample before them taken from the
  // last input: even output on (odd before, even), odd output on (even, odd). Halved.
  L::i32x4 next_input(L::i32x4 z) {
    t = L::ext<3>(t, z);
    return t;
  }
  L::i32x4 first_step(L::i32x4 z) { return L::shr<1>(lp.step(next_input(z))); }
  void first_store(ptrdiff_t u, L::i32x4 h0, L::i32x4 h1) {
    L::store(s + kHistory + 6 * u, L::shr<15>(L::add_pairwise(h0, h1)));
  }
  void first_store(ptrdiff_t u, L::i32x4 h2) {
    L::store_low(s + kHistory + 6 * u + 4, L::shr<15>(L::add_pairwise(h2, h2)));
  }
  // Groups 2k and 2k + 1: lanes 0, 1 give both outputs of the first, lanes 2, 3
  // those of the second, whose inputs stand 3 further on, so that their taps come
  // one load later. The first group's first taps and the second group's last ones
  // share one product, on the first two values of the first load beside the last
  // two of the ninth.
  L::i32x4 middle(ptrdiff_t k) {
    static constexpr int32_t kTaps[8][4] = {
        {kU[0][0], kU[1][0], kU[0][7], kU[1][7]},
        {kU[0][1], kU[1][1], kU[0][0], kU[1][0]}, {kU[0][2], kU[1][2], kU[0][1], kU[1][1]},
        {kU[0][3], kU[1][3], kU[0][2], kU[1][2]}, {kU[0][4], kU[1][4], kU[0][3], kU[1][3]},
        {kU[0][5], kU[1][5], kU[0][4], kU[1][4]}, {kU[0][6], kU[1][6], kU[0][5], kU[1][5]},
        {kU[0][7], kU[1][7], kU[0][6], kU[1][6]}};
    const int32_t* x = s + 6 * k;
    L::i32x4 ends = L::combine_low(L::load_i32x4(x), L::load_i32x4(x + 10));
    L::i32x4 acc = L::mla(L::dup(int32_t{16384}), ends, L::load_i32x4(kTaps[0]));
#pragma GCC unroll 7
    for (int p = 1; p < 8; ++p) acc = L::mla(acc, L::load_i32x4(x + p), L::load_i32x4(kTaps[p]));
    return acc;
  }
  // Down-by-2 step over the pair in lanes 0, 1 of v, halved.
  L::i32x4 last_step(L::i32x4 v) { return L::shr<1>(dn.step(v)); }
  void last_store(ptrdiff_t k, L::i32x4 g0, L::i32x4 g1) {
    down2_finish(g0, g1, work + 4 * k, out + 2 * k * stride, stride);
  }

  void first(ptrdiff_t u) {
    L::i32x4 z[3];
    pairs(u, z);
    L::i32x4 h0 = first_step(z[0]);
    first_store(u, h0, first_step(z[1]));
    first_store(u, first_step(z[2]));
  }
  void both(ptrdiff_t u, ptrdiff_t k) {
    L::i32x4 z[3];
    pairs(u, z);
    L::i32x4 v = middle(k);
    L::i32x4 h0 = next_input(z[0]), g0 = v;
    step_both(lp, h0, dn, g0);
    L::i32x4 h1 = next_input(z[1]), g1 = L::ext<2>(v, v);
    step_both(lp, h1, dn, g1);
    first_store(u, L::shr<1>(h0), L::shr<1>(h1));
    first_store(u, first_step(z[2]));
    last_store(k, L::shr<1>(g0), L::shr<1>(g1));
  }
  void rest(ptrdiff_t k) {
    L::i32x4 v = middle(k);
    L::i32x4 g0 = last_step(v);
    last_store(k, g0, last_step(L::ext<2>(v, v)));
  }
};

[[gnu::always_inline]] inline void up_by_3(int32_t* state, const int16_t* in, int16_t* out,
                                           int units, int32_t* work, int stride) {
  history_in(state, work);
  UpBy3 c(state, in, out, work, stride);
  run_fused(c, units);
  c.up_first.save(state + kFirstStage);
  c.up_last.save(state + kLastStage);
}

[[gnu::always_inline]] inline void down_by_3(int32_t* state, const int16_t* in, int16_t* out,
                                             int units, int32_t* work, int stride) {
  history_in(state, work);
  DownBy3 c(state, in, out, work, stride);
  run_fused(c, units);
  c.lp.save(state + kFirstStage);
  c.dn.save(state + kLastStage);
}

}  // namespace

extern "C" {

DYX_API int rspl_get_conv(int in_rate, int out_rate, int* conv) {
  // Integer quotient of the larger rate by the smaller; a zero divisor gives 0.
  bool up = out_rate > in_rate;
  int big = up ? out_rate : in_rate, small = up ? in_rate : out_rate;
  int q = small != 0 ? big / small : 0;
  if (small * q != big) {
    dyx_warn("rspl_get_conv", 713,
             "resampling rate not multiple of input rate, in=%d, out=%d\n\n", in_rate,
             out_rate);
    return -1;
  }
  int code = up ? q : -q;
  if (code != 2 && code != -2 && code != 3 && code != -3) {
    dyx_warn("rspl_get_conv", 707,
             "Don't support the resampling rate, in=%d, out=%d, conv = %d\n\n", in_rate,
             out_rate, code);
    return -1;
  }
  *conv = code;
  return 0;
}

DYX_API int rspl_size(int frames, int channels) {
  return static_cast<int>(instance_bytes(frames, channels));  // wraps as 32-bit arithmetic would
}

DYX_API rspl_handle* rspl_init(int in_rate, int out_rate, int out_len, int channels) {
  int conv;
  if (rspl_get_conv(in_rate, out_rate, &conv) != 0) return nullptr;
  if (channels < 1 || !out_len_allowed(conv, out_len)) return nullptr;
  int64_t frames = frames_of(conv, out_len);
  int64_t size = instance_bytes(frames, channels);
  if (size <= 0 || size > INT32_MAX) return nullptr;
  void* block = calloc(1, (size_t)size);
  if (!block) return nullptr;
  auto* h = static_cast<rspl_handle*>(block);
  h->conv = conv;
  h->channels = channels;
  h->out_len = out_len;
  h->work = static_cast<int32_t*>(block) + kRecordWords;
  h->states = h->work + frames + kWorkExtra;
  return h;
}

DYX_API int rspl_process(rspl_handle* h, const int16_t* in, int16_t* out, int nch) {
  if (!h || nch > h->channels) return -1;
  for (int ch = 0; ch < nch; ++ch) {
    int32_t* st = h->states + static_cast<ptrdiff_t>(kStateWords) * ch;
    switch (h->conv) {
      case 3: rspl_16to48(st, in + ch, out + ch, h->out_len, h->work, nch); break;
      case 2: rspl_upspl(st, in + ch, out + ch, h->out_len, nch); break;
      case -3: rspl_48to16(st, in + ch, out + ch, h->out_len, h->work, nch); break;
      case -2: rspl_downspl(st, in + ch, out + ch, (size_t)h->out_len, nch); break;
      default: break;
    }
  }
  return 0;
}

DYX_API void rspl_destroy(rspl_handle* h) { free(h); }

// Up by 2, 4:3 down, up by 2. The state holds the two up-by-2 stages and the last
// kHistory values of the doubled-rate stream.
DYX_API DYX_AVX2_CLONES [[gnu::flatten]] void rspl_16to48(int32_t* state, const int16_t* in,
                                                         int16_t* out, int out_len,
                                                         int32_t* work, int stride) {
  if (out_len <= 0) return;
  int n = out_len / 3;
  if (out_len % 6 != 0) {
    rspl_up2short2int(in, n, work + kFirstOut, state + kFirstStage, stride);
    carry_history(state, work, 2 * n);
    rspl_32to24(work + kMiddleIn, work + kMiddleOut, out_len / 6);
    rspl_up2int2short(work + kMiddleOut, (3 * n) / 2, out, state + kLastStage, stride);
    return;
  }
  // A mono stream (and, down by 3, a stereo one) gets its own build of the loop, with
  // the stride known.
  if (stride == 1)
    up_by_3(state, in, out, n / 2, work, 1);
  else
    up_by_3(state, in, out, n / 2, work, stride);
  history_out(state, work, 2 * n);
}

// Half-band low-pass, 3:2 down, down by 2. The state holds the low-pass stage, the
// last kHistory values of the low-passed stream and the down-by-2 stage.
DYX_API DYX_AVX2_CLONES [[gnu::flatten]] void rspl_48to16(int32_t* state, const int16_t* in,
                                                         int16_t* out, int out_len,
                                                         int32_t* work, int stride) {
  if (out_len <= 0) return;
  // 3 * out_len input samples: past INT32_MAX / 3 more than an int counts.
  const ptrdiff_t n_in = 3 * static_cast<ptrdiff_t>(out_len);
  if (out_len % 2 != 0) {
    in_blocks(n_in, [&](ptrdiff_t at, int len) {
      rspl_lp2short2int(in + at * stride, len, work + kFirstOut + at, state + kFirstStage, stride);
    });
    carry_history(state, work, n_in);
    rspl_48to32(work + kMiddleIn, work + kMiddleOut, (size_t)out_len);
    in_blocks(2 * static_cast<ptrdiff_t>(out_len), [&](ptrdiff_t at, int len) {
      rspl_lp2int2short(work + kMiddleOut + at, len, out + at / 2 * stride, state + kLastStage,
                        stride);
    });
    return;
  }
  if (stride == 1)
    down_by_3(state, in, out, out_len / 2, work, 1);
  else if (stride == 2)
    down_by_3(state, in, out, out_len / 2, work, 2);
  else
    down_by_3(state, in, out, out_len / 2, work, stride);
  history_out(state, work, n_in);
}

}  // extern "C"
