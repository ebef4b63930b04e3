/* Mel filterbanks: a fixed-point one that turns 512-sample 16-bit frames (or a
   caller's 256-bin spectrum) into log mel energies, and a float one that maps a
   magnitude spectrum onto mel bands and back. */
#ifndef FILTERBANK_H
#define FILTERBANK_H

#include <stdint.h>

#include "dyx_api.h"

struct dyx_fft_fix_table;

/* Fixed-point filterbank. Made in one of two modes: with its own 512-point FFT
   (fft, frame_buffer, spectrum and window set) for time-domain frames, or without
   (those four null) for spectra. The tables are built by init and only read after. */
typedef struct htk_qfixed_filterbank_t {
  int32_t half_size;       /* spectrum bins, 256 */
  int32_t fft_size;        /* frame and FFT length, 512 */
  int32_t num_channels;    /* mel channels */
  int32_t sample_rate;     /* the rate given to init, truncated */
  int64_t sample_period;   /* in 100-ns units, truncated */
  int32_t low_bin;         /* 2 */
  int32_t high_bin;        /* 256 */
  int32_t use_power;       /* 1 */
  int32_t take_logs;       /* 1 */
  float freq_resolution;   /* bin spacing / 700 Hz */
  float* centre_mels;      /* num_channels + 1: centre of channel j + 1 at j, the top last */
  int16_t* lower_channel;  /* 256: per bin, the channel whose falling edge covers it; -1 for bin 0 */
  uint8_t* lower_weight;   /* 256: per bin, the Q8 weight of that channel */
  struct dyx_fft_fix_table* fft;
  int32_t* frame_buffer;   /* 512: working copy of the frame */
  int32_t* spectrum;       /* 512: the FFT's half-complex output */
  uint32_t* power;         /* 256: power per bin of the last call */
  uint8_t* window;         /* 512: Q8 Hamming window */
  uint8_t preemphasis;     /* 248: 0.96875 in Q8 */
  int32_t with_fft;        /* 1 with FFT, 0 without */
} htk_qfixed_filterbank_t;

/* Float filterbank: per bin, the band whose falling edge and the band whose rising
   edge cover it, with their weights (band 0 and weight 0 where none does). */
typedef struct FltBankMelSt {
  int32_t num_bins;      /* fft_length / 2 + 1 */
  int32_t num_bands;
  int16_t* fall_band;    /* num_bins each; null when num_bins <= 0 */
  int16_t* rise_band;
  float* fall_weight;
  float* rise_weight;
} FltBankMelSt;

DYX_EXTERN_C_BEGIN

/* A new fixed-point filterbank of num_channels (1 ... 32767) mel channels for frames
   sampled at fs Hz (> 0); half_size must be 256. fft_mode > 0 gives the instance its
   own FFT. Null on a refused argument or a failed allocation; the caller owns the
   result until htk_qfixed_filterbank_destroy. */
DYX_API htk_qfixed_filterbank_t* htk_qfixed_filterbank_init(int num_channels, int half_size,
                                                            int fft_mode, float fs);
/* Frees the instance and everything it owns; 0 (also for null, with a line). */
DYX_API int htk_qfixed_filterbank_destroy(htk_qfixed_filterbank_t* inst);
/* Instance with FFT only: 512 samples of frame (read only) to num_channels log mel
   energies in out; then, when add is not null, out[j] = (add[j] + out[j]) * mul[j]. */
DYX_API void htk_qfixed_filterbank_compute_bank(htk_qfixed_filterbank_t* inst, const float* add,
                                               const float* mul, const int16_t* frame,
                                               float* out);
/* Instance without FFT only: 256 complex bins (real, imaginary int32 pairs, 512 values,
   read only) to num_channels log mel energies in out. */
DYX_API void htk_qfixed_filterbank_compute_bank_fft(htk_qfixed_filterbank_t* inst,
                                                   const int32_t* spectrum, float* out);

/* A new float filterbank of num_bands (>= 1) bands between fmin (0 when <= 0) and fmax
   (fs / 2 when <= 0) for spectra of fft_length / 2 + 1 bins at fs Hz (> 0). Null on a
   refused argument, an empty band range or a failed allocation. */
DYX_API FltBankMelSt* FltBankMel_init(int fft_length, int num_bands, float fs, float fmin,
                                     float fmax);
/* Frees the record; 0, also for null. */
DYX_API int FltBankMel_destroy(FltBankMelSt* st);
/* bank[num_bands] = the triangles applied to mag[num_bins]. */
DYX_API void FltBankMel_mag2bank(const FltBankMelSt* st, const float* mag, float* bank);
/* mag[num_bins] = the band values spread back over their triangles (the transpose). */
DYX_API void FltBankMel_bank2mag(const FltBankMelSt* st, const float* bank, float* mag);

DYX_EXTERN_C_END

#endif
