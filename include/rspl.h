/* Resampler for interleaved 16-bit audio whose rates are in the ratio 2 or 3, with
   the fixed-point stages it is built from. */
#ifndef RSPL_H
#define RSPL_H

#include <stddef.h>
#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* One resampler instance. A single calloc'ed block holds this record, the work
   buffer (frames + 32 words) and 32 state words per channel, in this order. */
typedef struct rspl_handle {
  int32_t conv;     /* +2, +3 (up) or -2, -3 (down) */
  int32_t channels; /* state blocks in the instance */
  int32_t out_len;  /* output frames per channel per call */
  int32_t* states;  /* 32 words per channel, channel ch at word 32*ch */
  int32_t* work;    /* scratch of the ratio-3 chains, shared by all channels */
} rspl_handle;

/* ---- Instance ---- */

/* Sets *conv to the conversion code (+2, +3, -2, -3) of a rate pair and returns 0;
   returns -1 with a warning on standard error, *conv untouched, for any other pair. */
DYX_API int rspl_get_conv(int in_rate, int out_rate, int* conv);
/* Bytes of one instance: 4 * (frames + 32 * channels + 40). */
DYX_API int rspl_size(int frames, int channels);
/* New instance producing out_len frames per channel per call, all state zero, or
   null for an unsupported rate pair, channels < 1, an out_len the ratio does not
   allow (+3: positive multiple of 6; +2 and -3: positive even; -2: positive) or a
   failed allocation. Release it with rspl_destroy. */
DYX_API rspl_handle* rspl_init(int in_rate, int out_rate, int out_len, int channels);
/* Converts one block of nch interleaved channels: reads out_len/2, out_len/3,
   2*out_len or 3*out_len frames (by code) and writes out_len frames. Returns 0, or
   -1 without writing anything when h is null or nch exceeds the instance's channels. */
DYX_API int rspl_process(rspl_handle* h, const int16_t* in, int16_t* out, int nch);
/* Frees the instance; null is ignored. */
DYX_API void rspl_destroy(rspl_handle* h);

/* ---- Ratio-3 chains, one channel. state is the channel's 32 words; stride is the
   sample distance in both in and out. ---- */

/* Up by 3: reads out_len/3 samples, writes out_len (a multiple of 6). work holds at
   least 2*(out_len/3) + 16 words. */
DYX_API void rspl_16to48(int32_t* state, const int16_t* in, int16_t* out, int out_len,
                         int32_t* work, int stride);
/* Down by 3: reads 3*out_len samples, writes out_len (even). work holds at least
   3*out_len + 16 words. */
DYX_API void rspl_48to16(int32_t* state, const int16_t* in, int16_t* out, int out_len,
                         int32_t* work, int stride);

/* ---- Stages, one channel, state words owned by the caller (zero to start).
   The 16-bit side takes a stride; the 32-bit side is contiguous and carries the
   samples scaled by 2^15 plus 16384. ---- */

/* Up by 2 (8 state words): len samples in, 2*len values on the 16-bit scale out. */
DYX_API void rspl_up2short2int(const int16_t* in, int len, int32_t* out, int32_t* state,
                               int stride);
/* Up by 2 (8 state words): len scaled values in, 2*len saturated samples out. */
DYX_API void rspl_up2int2short(const int32_t* in, int len, int16_t* out, int32_t* state,
                               int stride);
/* Up by 2 (8 state words): out_len/2 samples in, 2*(out_len/2) saturated samples out. */
DYX_API void rspl_upspl(int32_t* state, const int16_t* in, int16_t* out, int out_len,
                        int stride);
/* Half-band low-pass at the input rate (16 state words): 2*(len/2) samples in, as
   many values on the 16-bit scale out. */
DYX_API void rspl_lp2short2int(const int16_t* in, int len, int32_t* out, int32_t* state,
                               int stride);
/* Down by 2 (8 state words): len/2 saturated samples from 2*(len/2) scaled values,
   which it overwrites with intermediate values. */
DYX_API void rspl_lp2int2short(int32_t* in, int len, int16_t* out, int32_t* state,
                               int stride);
/* 4:3 FIR on scaled values: reads in[0 .. 4K+5], writes out[0 .. 3K-1]. out may be
   in itself or start before it. */
DYX_API void rspl_32to24(const int32_t* in, int32_t* out, int K);
/* 3:2 FIR on scaled values: reads in[0 .. 3K+5], writes out[0 .. 2K-1]. out may be
   in itself or start before it. */
DYX_API void rspl_48to32(const int32_t* in, int32_t* out, size_t K);
/* Down by 2 with two first-order all-pass branches (2 state words): 2*count samples
   in, count samples out, wrapped to 16 bits. */
DYX_API void rspl_downspl(int32_t* state, const int16_t* in, int16_t* out, size_t count,
                          int stride);

DYX_EXTERN_C_END

#endif
