/* PCM sample-format converters: bytes, integers and normalised floats.
   Containers are two's-complement integers of 2, 3 or 4 bytes (bit depth 16, 24 or 32).
   Every function is one pass over caller-owned buffers; nothing is allocated or kept.
   Counts of zero or less convert nothing; results are computed from the counts. */
#ifndef DYX_PCM_H
#define DYX_PCM_H

#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* ---- Floats. Byte-order mode: 0 little-endian, 1 big-endian. ---- */

/* The byte-order mode of little-endian containers: always 0. */
DYX_API int dyx_bigorsmall(void);

/* n containers to floats scaled to about [-1, 1]. Another mode rescales out in place
   without reading in. Other depths: one byte per sample, unscaled. Returns n. */
DYX_API int dyx_bytes2floats(const uint8_t* in, float* out, int n, int bits, int mode);

/* Interleaved little-endian containers to ch arrays of F floats. Other depths: one
   byte per sample, unscaled. Returns F, or 0 when nothing is converted. */
DYX_API int dyx_bytes2floats_datapoint(const uint8_t* in, float** out, int ch, int F, int bits);

/* Interleaved little-endian containers to ch blocks of F floats in one buffer. Other
   depths: 4-byte words copied unchanged. Returns ch*F, or 0 when nothing is converted. */
DYX_API int dyx_bytes2floats_datastream(const uint8_t* in, float* out, int ch, int F, int bits);

/* n floats to containers, truncating; elements at or beyond +-1.0 are clamped in in.
   Another mode only clamps. Other depths: the low byte of each float's integer part.
   Returns n*w at 16, 24 or 32 bits (w = 2, 3, 4), n otherwise. */
DYX_API int dyx_floats2bytes(float* in, uint8_t* out, int n, int bits, int mode);

/* ch arrays of F floats to interleaved little-endian containers, rounding halves away
   from zero and clamping in. Other depths: 4-byte words copied unchanged. Returns the
   bytes written (ch*F*w), ch*F on other depths, 0 when nothing is converted. */
DYX_API int dyx_floats2bytes_datapoint(float** in, uint8_t* out, int ch, int F, int bits);

/* ch blocks of F floats to interleaved little-endian containers, truncating and
   clamping in. Other depths: 4-byte words copied unchanged. Returns ch*F, or 0. */
DYX_API int dyx_floats2bytes_datastream(float* in, uint8_t* out, int ch, int F, int bits);

/* ---- Integers: no scaling, no saturation. A mode other than 0 or 1 writes nothing. ---- */

/* nbytes bytes to 16-bit values (an odd last byte is ignored); returns nbytes/2.
   Other depths: one zero-extended byte per value; returns nbytes. */
DYX_API int dyx_bytes2shorts(const uint8_t* in, int16_t* out, int nbytes, int bits, int mode);

/* n values to 16-bit containers; returns 2n. Other depths: low bytes; returns n. */
DYX_API int dyx_shorts2bytes(const int16_t* in, uint8_t* out, int n, int bits, int mode);

/* n containers to sign-extended 32-bit values. Other depths: zero-extended bytes.
   Returns n. */
DYX_API int dyx_bytes2ints(const uint8_t* in, int32_t* out, int n, int bits, int mode);

/* The low w bytes of n values; returns n*w. Other depths: low bytes; returns n. */
DYX_API int dyx_ints2bytes(const int32_t* in, uint8_t* out, int n, int bits, int mode);

/* ch arrays of F values to interleaved containers; returns F*ch*w. Other depths: the
   low bytes of channel 0 alone; returns F. */
DYX_API int dyx_ints2bytes_ch(const int32_t** in, uint8_t* out, int F, int bits, int mode, int ch);

/* ---- Channel-adapting converters, little-endian. bits 16 and 24 select 2- and 3-byte
   containers, any other depth from 2 to 32 4-byte words. The written side has out_ch
   channels: the first min(in_ch, out_ch) are converted, the rest are silent. The
   sample fills the low valid_bits bits of each container. Depths outside 2..32 and
   valid widths below 1 convert nothing. ---- */

/* Returns frames, or 0 when in or out is null or nothing is to be converted. */
DYX_API int Dalmir_bytes2floats(const uint8_t* in, float** out, int in_ch, int out_ch, int frames,
                                int bits, int valid_bits);
/* Rounds halves away from zero, clamps in at +-1.0 and masks each code to its valid
   bits. Returns 0. */
DYX_API int Dalmir_floats2bytes(float** in, uint8_t* out, int in_ch, int out_ch, int frames,
                                int bits, int valid_bits);
/* The same with valid_bits equal to bits. */
DYX_API int DLMR_STREAM_Byte2Float(const uint8_t* in, float** out, int in_ch, int out_ch,
                                   int frames, int bits);
DYX_API int DLMR_STREAM_Float2Byte(float** in, uint8_t* out, int in_ch, int out_ch, int frames,
                                   int bits);

DYX_EXTERN_C_END

#endif
