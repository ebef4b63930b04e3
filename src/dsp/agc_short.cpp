// Interleaved 16-bit multichannel wrapper around the float gain-control core.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/arith.h"
#include "platform/diag.h"
#include "tambrel_agc.h"

namespace {

// Float in integer scale to 16 bits: beyond +-32767.0 gives +-32766, anything else
// truncates toward zero (NaN gives 0).
inline int16_t to_short(float v) {
  // The test is strict: 32767.0 itself goes on to the truncation and gives 32767, while 32767.5
  // gives 32766.
  if (v > 32767.0f) return 32766;
  if (v < -32767.0f) return -32766;
  return static_cast<int16_t>(dyx::f2i_trunc_sat(v));
}

}  // namespace

extern "C" {

tambrelAgcSt* tambrel_agc_short_init(int32_t frame_len, int32_t sample_rate, int32_t channels,
                                     const tambrelAgcParam* param) {
  // The two float frames and the pointer array; past INT32_MAX bytes the wrapper is
  // refused before any channel state is made.
  const int64_t frames = frame_len > 0 ? frame_len : 0, chans = channels > 0 ? channels : 0;
  if (2 * frames * static_cast<int64_t>(sizeof(float)) +
          chans * static_cast<int64_t>(sizeof(tambrelAgcCoreSt*)) > INT32_MAX)
    return nullptr;
  tambrelAgcSt* st = static_cast<tambrelAgcSt*>(calloc(1, sizeof *st));
  if (!st) return nullptr;
  st->sample_rate = sample_rate;
  st->channels = channels;
  st->frame_len = frame_len;

  if (channels > 0) {
    st->channel_st =
        static_cast<tambrelAgcCoreSt**>(calloc(static_cast<size_t>(channels), sizeof *st->channel_st));
    if (!st->channel_st) {
      free(st);
      return nullptr;
    }
    int32_t made = 0;
    for (int32_t ch = 0; ch < channels; ++ch) {
      st->channel_st[ch] = tambrel_agc_init(frame_len, sample_rate, param);
      made += st->channel_st[ch] != nullptr;
    }
    // All channels share one parameter record, so a refusal refuses every channel;
    // some states made and others missing means memory ran out.
    if (made != 0 && made != channels) {
      tambrel_agc_short_destroy(st);
      return nullptr;
    }
  }
  if (frame_len > 0) {
    st->in_float = static_cast<float*>(calloc(static_cast<size_t>(frame_len), sizeof(float)));
    st->out_float = static_cast<float*>(calloc(static_cast<size_t>(frame_len), sizeof(float)));
    if (!st->in_float || !st->out_float) {
      tambrel_agc_short_destroy(st);
      return nullptr;
    }
  }
  return st;
}

int32_t tambrel_agc_short_process(tambrelAgcSt* st, const int16_t* in, int16_t* out) {
  static const char* const kFunc = "tambrel_agc_short_process";
  if (!st) {
    dyx_log(kFunc, 550, "Error: tambrelAgcSt is null!\n");
    return -1;
  }
  if (!in || !out) {
    dyx_log(kFunc, 555, "Error: input audio data is null!\n");
    return -1;
  }
  const int32_t C = st->channels;
  const int32_t N = st->frame_len;
  float* fin = st->in_float;
  float* fout = st->out_float;
  // Each channel is read whole into fin before its own slots in out are written, so out may be the
  // same array as in.
  for (int32_t ch = 0; ch < C; ++ch) {
    const int16_t* src = in + ch;
    // With C = 2, channel 1 reads elements 1, 3, 5 and so on. Samples keep their integer scale,
    // which to_short relies on afterwards.
    for (int32_t j = 0; j < N; ++j) fin[j] = static_cast<float>(src[static_cast<ptrdiff_t>(j) * C]);
    tambrel_agc_process(fin, fout, st->channel_st[ch], 1, 0, 0, 0);
    int16_t* dst = out + ch;
    for (int32_t j = 0; j < N; ++j) dst[static_cast<ptrdiff_t>(j) * C] = to_short(fout[j]);
  }
  // The result counts frames per channel, not the N * C samples written.
  return N;
}

void tambrel_agc_short_destroy(tambrelAgcSt* st) {
  if (!st) return;
  if (st->channel_st)
    for (int32_t ch = 0; ch < st->channels; ++ch) tambrel_agc_destroy(st->channel_st[ch]);
  free(st->channel_st);
  free(st->in_float);
  free(st->out_float);
  free(st);
}

}  // extern "C"
