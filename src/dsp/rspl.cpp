// Resampler instance: rate check, one-block allocation, per-channel dispatch, and
// the two ratio-3 chains built from the fixed-point stages.
#include "rspl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/rspl_filters.h"
#include "platform/arith.h"
#include "platform/diag.h"

namespace {

// Record, then work buffer, then states; the record takes eight words.
constexpr int kRecordWords = 8;
constexpr int kStateWords = 32;
constexpr int kHistory = 8;
static_assert(sizeof(rspl_handle) == kRecordWords * sizeof(int32_t), "record layout");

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

// Brings the 8 history values kept in state words 16-23 in front of the new stretch
// at work + 16 and keeps the last 8 values of the stretch for the next call. The
// history goes in first: a stretch shorter than 8 takes part of it along.
inline void carry_history(int32_t* state, int32_t* work, int stretch) {
  std::memcpy(work + kHistory, state + 16, kHistory * sizeof(int32_t));
  std::memcpy(state + 16, work + stretch + kHistory, kHistory * sizeof(int32_t));
}

// The ratio-3 chains run their three stages together, a few samples at a time, so
// that the all-pass chains of the first and the last stage, which do not wait for
// each other, overlap. Every value lands in the work buffer where the stage-by-stage
// order puts it, and every stage step sees the same inputs, so outputs, state and
// work buffer come out as if the stages ran one after the other. The last stage
// trails the first by kLag units, which keeps its reads clear of the first stage's
// most recent stores.
constexpr int kLag = 1;

// Up by 3 in units of 2 input samples: the up-by-2 stage makes 4 stream values, one
// 4:3 group turns stream values 4j ... 4j + 7 (the history standing in front) into
// 3, and the last up-by-2 stage makes 6 output samples of them.
[[gnu::always_inline]] inline void up_by_3(int32_t* state, const int16_t* in, int16_t* out, int units,
                    int32_t* work, int stride) {
  using namespace dyx::rspl;
  std::memcpy(work + kHistory, state + 16, kHistory * sizeof(int32_t));
  int32_t* s = work + kHistory;
  L::i32x4 taps[8];
  for (int j = 0; j < 8; ++j) taps[j] = lanes_of(kT[0][j], kT[1][j], kT[2][j], 0);
  AllPass4 first(state, {4, 0, -1, -1}, {kA, kB, kIdle, kIdle});
  AllPass4 last(state + 24, {4, 0, -1, -1}, {kA, kB, kIdle, kIdle});
  for (ptrdiff_t u = 0; u < units + kLag; ++u) {
    if (u < units) {
      ptrdiff_t i = 2 * u;
      L::i32x4 w0 = first.step(L::dup(lift(in[i * stride])));
      L::i32x4 w1 = first.step(L::dup(lift(in[(i + 1) * stride])));
      L::store(s + 8 + 4 * u, L::shr<15>(L::combine_low(w0, w1)));
    }
    if (u >= kLag) {
      ptrdiff_t k = u - kLag;
      L::i32x4 acc = L::dup(int32_t{16384});
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) acc = L::mla(acc, L::load(s + 4 * k + j), taps[j]);
      int32_t v[3] = {L::get<0>(acc), L::get<1>(acc), L::get<2>(acc)};
#pragma GCC unroll 3
      for (int m = 0; m < 3; ++m) {
        work[3 * k + m] = v[m];
        L::i32x4 w = last.step(L::dup(v[m]));
        ptrdiff_t o = 6 * k + 2 * m;
        out[o * stride] = dyx::sat16(L::get<0>(w) >> 15);
        out[(o + 1) * stride] = dyx::sat16(L::get<1>(w) >> 15);
      }
    }
  }
  first.save(state);
  last.save(state + 24);
}

// Down by 3 in units of 6 input samples: the low-pass stage makes 6 stream values,
// two 3:2 groups turn stream values 6j ... 6j + 11 into 4, and the down-by-2 stage
// makes 2 output samples of them.
[[gnu::always_inline]] inline void down_by_3(int32_t* state, const int16_t* in, int16_t* out, int units,
                      int32_t* work, int stride) {
  using namespace dyx::rspl;
  std::memcpy(work + kHistory, state + 16, kHistory * sizeof(int32_t));
  int32_t* s = work + kHistory;
  // Lanes 0, 1: both outputs of group 2j; lanes 2, 3: those of group 2j + 1, whose
  // inputs stand 3 further on, so that their taps come one load later.
  L::i32x4 taps[9];
  for (int p = 0; p < 9; ++p)
    taps[p] = lanes_of(p < 8 ? kU[0][p] : 0, p < 8 ? kU[1][p] : 0, p > 0 ? kU[0][p - 1] : 0,
                       p > 0 ? kU[1][p - 1] : 0);
  AllPass4 lp(state, {0, 4, 8, 12}, {kB, kA, kB, kA});
  AllPass4 dn(state + 24, {0, 4, -1, -1}, {kB, kA, kIdle, kIdle});
  int32_t prev_odd = state[12];
  for (ptrdiff_t u = 0; u < units + kLag; ++u) {
    if (u < units) {
      const int16_t* x = in + 6 * u * stride;
      int32_t l[6];
#pragma GCC unroll 6
      for (int m = 0; m < 6; ++m) l[m] = lift(x[m * stride]);
      L::i32x4 h0 = L::shr<1>(lp.step(lanes_of(prev_odd, l[0], l[0], l[1])));
      L::i32x4 h1 = L::shr<1>(lp.step(lanes_of(l[1], l[2], l[2], l[3])));
      L::i32x4 h2 = L::shr<1>(lp.step(lanes_of(l[3], l[4], l[4], l[5])));
      prev_odd = l[5];
      int32_t* o = s + 8 + 6 * u;
      L::store(o, L::shr<15>(L::padd(h0, h1)));
      L::i32x4 q = L::shr<15>(L::padd(h2, h2));
      o[4] = L::get<0>(q);
      o[5] = L::get<1>(q);
    }
    if (u >= kLag) {
      ptrdiff_t k = u - kLag;
      L::i32x4 acc = L::dup(int32_t{16384});
#pragma GCC unroll 9
      for (int p = 0; p < 9; ++p) acc = L::mla(acc, L::load(s + 6 * k + p), taps[p]);
      L::i32x4 g0 = L::shr<1>(dn.step(acc));
      L::i32x4 g1 = L::shr<1>(dn.step(L::ext<2>(acc, acc)));
      L::i32x4 g = L::combine_low(g0, g1);
      L::store(work + 4 * k, g);
      L::i32x4 y = L::shr<15>(L::padd(g, g));
      out[2 * k * stride] = dyx::sat16(L::get<0>(y));
      out[(2 * k + 1) * stride] = dyx::sat16(L::get<1>(y));
    }
  }
  lp.save(state);
  dn.save(state + 24);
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
  return (frames + kStateWords * channels + 40) * 4;
}

DYX_API rspl_handle* rspl_init(int in_rate, int out_rate, int out_len, int channels) {
  int conv;
  if (rspl_get_conv(in_rate, out_rate, &conv) != 0) return nullptr;
  if (channels < 1 || !out_len_allowed(conv, out_len)) return nullptr;
  int64_t frames = frames_of(conv, out_len);
  int64_t size = (frames + (int64_t)kStateWords * channels + 40) * 4;
  if (size <= 0 || size > INT32_MAX) return nullptr;
  void* block = calloc(1, (size_t)size);
  if (!block) return nullptr;
  auto* h = static_cast<rspl_handle*>(block);
  h->conv = conv;
  h->channels = channels;
  h->out_len = out_len;
  h->work = static_cast<int32_t*>(block) + kRecordWords;
  h->states = h->work + frames + 32;
  return h;
}

DYX_API int rspl_process(rspl_handle* h, const int16_t* in, int16_t* out, int nch) {
  if (!h || nch > h->channels) return -1;
  for (int ch = 0; ch < nch; ++ch) {
    int32_t* st = h->states + kStateWords * ch;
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

// Up by 2, 4:3 down, up by 2. State words 0-7 and 24-31 are the two up-by-2 stages,
// 16-23 the last 8 values of the doubled-rate stream.
DYX_API DYX_AVX2_CLONES void rspl_16to48(int32_t* state, const int16_t* in, int16_t* out,
                                         int out_len, int32_t* work, int stride) {
  if (out_len <= 0) return;
  int n = out_len / 3;
  if (out_len % 6 != 0) {
    rspl_up2short2int(in, n, work + 16, state, stride);
    carry_history(state, work, 2 * n);
    rspl_32to24(work + kHistory, work, out_len / 6);
    rspl_up2int2short(work, (3 * n) / 2, out, state + 24, stride);
    return;
  }
  up_by_3(state, in, out, n / 2, work, stride);
  std::memcpy(state + 16, work + 2 * n + kHistory, kHistory * sizeof(int32_t));
}

// Half-band low-pass, 3:2 down, down by 2. State words 0-15 are the low-pass stage,
// 16-23 the last 8 values of the low-passed stream, 24-31 the down-by-2 stage.
DYX_API DYX_AVX2_CLONES void rspl_48to16(int32_t* state, const int16_t* in, int16_t* out,
                                         int out_len, int32_t* work, int stride) {
  if (out_len <= 0) return;
  if (out_len % 2 != 0) {
    rspl_lp2short2int(in, 3 * out_len, work + 16, state, stride);
    carry_history(state, work, 3 * out_len);
    rspl_48to32(work + kHistory, work, (size_t)out_len);
    rspl_lp2int2short(work, 2 * out_len, out, state + 24, stride);
    return;
  }
  down_by_3(state, in, out, out_len / 2, work, stride);
  std::memcpy(state + 16, work + 3 * out_len + kHistory, kHistory * sizeof(int32_t));
}

}  // extern "C"
