/* Automatic gain control: a float core for one channel in integer scale, and a
   wrapper for interleaved 16-bit multichannel frames. */
#ifndef TAMBREL_AGC_H
#define TAMBREL_AGC_H

#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* Parameters, filled by the caller and read only by tambrel_agc_init and
   tambrel_agc_param_printf. Times in ms, levels and gains in dB. */
typedef struct tambrelAgcParam {
  float attack_time;   /* time constant of a rising gain */
  float release_time;  /* time constant of a falling gain */
  float max_gain;      /* make-up gain applied to every sample */
  float max_peak;      /* output level the compressor gives for a 0 dB input */
  float fRth0;         /* expansion floor */
  float fRk0;          /* printed only */
  float fRth1;         /* lower soft knee (6 dB wide) */
  int32_t bit_rate;    /* 16, 24 or 32; anything else counts as 16 */
  int32_t frm_num;     /* subframes per frame */
  float startup_time;  /* start-up period, counted down by 16 per frame */
  float fRth2;         /* upper soft knee (6 dB wide), compression above it */
  float fRsv0;         /* unused */
  float fRsv1;         /* unused */
  float startup_level; /* during start-up, quieter frames pull fast */
  int32_t swSmL0;      /* bit 0: near-floor mode; bit 1: instant first-subframe drop */
  int32_t swSmL1;      /* printed only */
  int32_t swSmL2;      /* printed only */
} tambrelAgcParam;

/* One channel's state, made by tambrel_agc_init; opaque to callers. */
typedef struct tambrelAgcCoreSt {
  int32_t frame_len;
  int32_t maxval;
  int32_t frm_num;
  int32_t subframe_len;
  float max_gain;
  float fRth2;
  float k_high;
  float fRth1;
  float k_low;
  float fRth0;
  float last_gain;
  float* gain_track;  /* frm_num + 1 gains: frame start, then end of each subframe */
  float* rms_target;  /* frm_num curve gains of the subframe mean squares */
  float* peak_target; /* frm_num curve gains of the subframe peaks */
  float max_gain_lin;
  float startup_count;
  float startup_level;
  float attack_frame;
  float attack_sub;
  float attack_sub12;
  float release_sub12;
  float release_sub;
  float release_frame;
  float log10_maxval;
  uint8_t near_floor_on;  /* bit 0 of swSmL0 */
  uint8_t first_drop_on;  /* bit 1 of swSmL0 */
} tambrelAgcCoreSt;

/* Interleaved 16-bit wrapper, made by tambrel_agc_short_init; opaque to callers. */
typedef struct tambrelAgcSt {
  tambrelAgcCoreSt** channel_st; /* one core state per channel (null when refused) */
  int32_t sample_rate;
  int32_t channels;
  int32_t frame_len;
  float* in_float;  /* one channel of the current frame */
  float* out_float; /* the core's output for that channel */
} tambrelAgcSt;

/* New state for frames of frame_len samples at sample_rate Hz, built from *param
   (read during the call only). Null when the sizes or thresholds are refused or
   memory runs out. Free it with tambrel_agc_destroy. */
DYX_API tambrelAgcCoreSt* tambrel_agc_init(int32_t frame_len, int32_t sample_rate,
                                           const tambrelAgcParam* param);
/* Gain-controls one frame of frame_len floats from in to out (out may be in).
   Flags count as set only when equal to 1; `unused` has no effect. Returns 1,
   or 0 for a null state (nothing read or written). Allocates nothing. */
DYX_API int32_t tambrel_agc_process(const float* in, float* out, tambrelAgcCoreSt* st,
                                    int32_t unused, int32_t flag_pull_slow,
                                    int32_t flag_cautious, int32_t flag_pull_fast);
/* The static curve's linear gain for a level in dB, never below 0.001. */
DYX_API float gainCal_new(const tambrelAgcCoreSt* st, float level);
/* Frees a state and its arrays; null is accepted. */
DYX_API void tambrel_agc_destroy(tambrelAgcCoreSt* st);
/* Prints *param as two diagnostic lines on standard error. */
DYX_API void tambrel_agc_param_printf(const tambrelAgcParam* param);
/* Sum of the first count values, wrapping modulo 2^32; 0 when count <= 0. */
DYX_API int32_t buffer_sum(const int32_t* values, int32_t count);

/* New wrapper for frames of frame_len sample frames of `channels` interleaved
   16-bit channels, one core state per channel from *param. A refused parameter
   record still gives a wrapper, whose frames then come out as zeros. Null only
   when memory runs out. */
DYX_API tambrelAgcSt* tambrel_agc_short_init(int32_t frame_len, int32_t sample_rate,
                                             int32_t channels, const tambrelAgcParam* param);
/* Gain-controls one interleaved frame from in to out (out may be in). Returns
   frame_len, or -1 with a diagnostic for a null record or frame. Allocates nothing. */
DYX_API int32_t tambrel_agc_short_process(tambrelAgcSt* st, const int16_t* in, int16_t* out);
/* Frees the wrapper, its channel states and frames; null is accepted. */
DYX_API void tambrel_agc_short_destroy(tambrelAgcSt* st);

DYX_EXTERN_C_END

#endif
