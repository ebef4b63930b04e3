/* Biquads: one Direct Form II section with the Audio EQ Cookbook designs, and a bank
   of four sections run side by side on four-lane vectors. */
#ifndef BIQUAD_H
#define BIQUAD_H

#include <stdint.h>

#include "dyx_api.h"

/* One section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), with the
   delay line w1 (previous intermediate value) and w2 (the one before). */
typedef struct biquad_state {
  float a1;
  float a2;
  float b0;
  float b1;
  float b2;
  float w1;
  float w2;
} biquad_state;

/* Four sections, element L of every array belonging to lane L. pipe is the serial
   cascade's working register: after biquad4_serial_process element L holds stage
   L's output for the last sample. */
typedef struct biquad4_state {
  float* b0;
  float* b1;
  float* b2;
  float* a1;
  float* a2;
  float* w1;
  float* w2;
  float* pipe;
} biquad4_state;

DYX_EXTERN_C_BEGIN

/* ---- Single section. Frequencies in Hz, gains in dB. ---- */

/* A zero-filled section owned by the caller; null when the allocation fails. */
DYX_API biquad_state* biquad_init(void);
/* Frees the section: 0, or -1 for a null record. */
DYX_API int biquad_destroy(biquad_state* bq);
/* Clears the delay line and keeps the coefficients. */
DYX_API void biquad_mute(biquad_state* bq);
/* Filters one sample and returns the output; 0 for a null record. */
DYX_API float biquad_process(biquad_state* bq, float x);
/* Copies five coefficients given in the order b0, b1, b2, a1, a2, already divided by
   a0, unchanged. */
DYX_API void biquad_setCoefficients(biquad_state* bq, const float* coeffs);
/* The cookbook's alpha: mode 0 reads width in octaves, mode 1 gives 2 * width *
   sin(w0), any other mode 0. */
DYX_API float biquad_calcAlpha(int mode, float f0, float width, float fs);

/* Designs. They write the five coefficients only; the delay line carries over. */
DYX_API void biquad_setAPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs);
DYX_API void biquad_setLPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs);
DYX_API void biquad_setHPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs);
DYX_API void biquad_setBPF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs);
DYX_API void biquad_setBPFP_RBJ(biquad_state* bq, int mode, float f0, float width, float fs);
DYX_API void biquad_setBSF_RBJ(biquad_state* bq, int mode, float f0, float width, float fs);
/* Peaking equaliser; f0 held to [1, fs/2], bandwidth in octaves held to [1e-4, 4]. */
DYX_API void biquad_setPeakEQ_RBJ(biquad_state* bq, float f0, float gain, float bw, float fs);
/* Shelves; f0 held to [1, fs/2], slope held to [1e-4, 1]. */
DYX_API void biquad_setLSF_RBJ(biquad_state* bq, float f0, float gain, float slope, float fs);
DYX_API void biquad_setHSF_RBJ(biquad_state* bq, float f0, float gain, float slope, float fs);

/* ---- Four-lane bank. lane is 0 to 3; a design with another lane writes nothing. ---- */

/* A zero-filled bank owned by the caller; null when an allocation fails. */
DYX_API biquad4_state* biquad4_init(void);
/* Frees the arrays and the bank: 1, or 0 for a null bank. */
DYX_API int biquad4_destroy(biquad4_state* bank);
/* Clears the delay lines and the pipeline register of all lanes; coefficients kept. */
DYX_API void biquad4_mute(biquad4_state* bank);

/* Each gives lane the coefficients of the single design of the same name. */
DYX_API void biquad4_setAPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                                float fs);
DYX_API void biquad4_setLPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                                float fs);
DYX_API void biquad4_setHPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                                float fs);
DYX_API void biquad4_setBPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                                float fs);
DYX_API void biquad4_setBPFP_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                                 float fs);
DYX_API void biquad4_setBSF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                                float fs);
DYX_API void biquad4_setPeakEQ_RBJ(biquad4_state* bank, int16_t lane, float f0, float gain,
                                   float bw, float fs);
DYX_API void biquad4_setLSF_RBJ(biquad4_state* bank, int16_t lane, float f0, float gain,
                                float slope, float fs);
DYX_API void biquad4_setHSF_RBJ(biquad4_state* bank, int16_t lane, float f0, float gain,
                                float slope, float fs);

/* All four sections on the same input: out holds 4 * count floats, the outputs of
   sample i at 4i to 4i + 3, lane 0 first. Returns 0; count <= 0 does nothing. */
DYX_API float biquad4_parallel_process(biquad4_state* bank, const float* in, float* out,
                                       int16_t count);
/* The cascade lane 0 -> 1 -> 2 -> 3: count outputs; out may be in. Returns stage 0's
   output for the last sample; count <= 0 does nothing and returns 0. */
DYX_API float biquad4_serial_process(biquad4_state* bank, const float* in, float* out,
                                     int16_t count);

DYX_EXTERN_C_END

#endif
