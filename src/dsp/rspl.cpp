// Resampler instance: rate check, one-block allocation, per-channel dispatch, and
// the two ratio-3 chains built from the fixed-point stages.
#include "rspl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
DYX_API void rspl_16to48(int32_t* state, const int16_t* in, int16_t* out, int out_len,
                         int32_t* work, int stride) {
  if (out_len <= 0) return;
  int n = out_len / 3;
  rspl_up2short2int(in, n, work + 16, state, stride);
  carry_history(state, work, 2 * n);
  rspl_32to24(work + kHistory, work, out_len / 6);
  rspl_up2int2short(work, (3 * n) / 2, out, state + 24, stride);
}

// Half-band low-pass, 3:2 down, down by 2. State words 0-15 are the low-pass stage,
// 16-23 the last 8 values of the low-passed stream, 24-31 the down-by-2 stage.
DYX_API void rspl_48to16(int32_t* state, const int16_t* in, int16_t* out, int out_len,
                         int32_t* work, int stride) {
  if (out_len <= 0) return;
  rspl_lp2short2int(in, 3 * out_len, work + 16, state, stride);
  carry_history(state, work, 3 * out_len);
  rspl_48to32(work + kHistory, work, (size_t)out_len);
  rspl_lp2int2short(work, 2 * out_len, out, state + 24, stride);
}

}  // extern "C"
