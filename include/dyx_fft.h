/* FFTs: the fixed-point KISS FFT (complex and real-input transforms on 32-bit
   integers with Q15 twiddles). */
#ifndef DYX_FFT_H
#define DYX_FFT_H

#include <stddef.h>
#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* ---- Fixed-point KISS FFT ----
   All arithmetic is 32-bit two's-complement and wraps; twiddles are Q15 (32767
   stands for 1.0). Forward transforms return X_k/N with X_k the sum of
   x_j e^(-2 pi i j k/N); inverse transforms are unnormalised. Lengths 1 to 16384
   (complex) and even lengths 2 to 32768 (real) are accepted; others give null. */

/* One complex sample, real part first. */
typedef struct fix_kiss_fft_cpx {
  int32_t r;
  int32_t i;
} fix_kiss_fft_cpx;

/* A complex transform of length nfft, one block of 8 * (nfft + 33) bytes. */
typedef struct fix_kiss_fft_state {
  int32_t nfft;
  int32_t inverse;     /* 0 forward, anything else inverse */
  int32_t factors[64]; /* (radix, remaining length) pairs, the last remaining length 1 */
  fix_kiss_fft_cpx twiddles[]; /* nfft entries, 32767 * e^(-+2 pi i k/nfft) */
} fix_kiss_fft_state;

/* A real transform of even length N, one block of 24 + 8 * (N/2 + 33) + 16 * (N/2)
   bytes: these three pointers, then the complex state of length N/2, the scratch
   and the split twiddles, all inside the block. */
typedef struct fix_kiss_fftr_state {
  fix_kiss_fft_state* half_state;   /* complex transform of length N/2, same direction */
  fix_kiss_fft_cpx* scratch;        /* N/2 values, overwritten by every transform */
  fix_kiss_fft_cpx* split_twiddles; /* N/2 Q15 values */
} fix_kiss_fftr_state;

/* A complex state for nfft points (inverse_fft nonzero: inverse). With lenmem null,
   one zero-filled allocation that the caller releases with free. With lenmem given:
   stores the need in *lenmem; builds the state in mem (not cleared first) when mem
   is not null and *lenmem was at least the need, otherwise returns null. Returns
   null for nfft outside 1 ... 16384 (lenmem untouched) or a failed allocation. */
DYX_API fix_kiss_fft_state* fix_kiss_fft_alloc(int nfft, int inverse_fft, void* mem,
                                               size_t* lenmem);
/* Transforms fin[0], fin[in_stride], ... (nfft values) into fout[0 ... nfft-1] in the
   state's direction. fin and fout must not overlap; fin equal to fout is reported
   on standard error and fout is left untouched. The state is only read. */
DYX_API void fix_kiss_fft_stride(const fix_kiss_fft_state* st, const fix_kiss_fft_cpx* fin,
                                 fix_kiss_fft_cpx* fout, int in_stride);
/* fix_kiss_fft_stride with in_stride 1. */
DYX_API void fix_kiss_fft(const fix_kiss_fft_state* st, const fix_kiss_fft_cpx* fin,
                          fix_kiss_fft_cpx* fout);

/* A real-transform state for an even nfft, with the memory rules of
   fix_kiss_fft_alloc; null for an odd nfft (lenmem untouched), for nfft outside
   2 ... 32768 or a failed allocation. */
DYX_API fix_kiss_fftr_state* fix_kiss_fftr_alloc(int nfft, int inverse_fft, void* mem,
                                                 size_t* lenmem);
/* N samples in, N/2 + 1 bins X_k/N out (bins 0 and N/2 with zero imaginary part).
   timedata and freqdata may be the same array (of N + 2 values). Writes the state's
   scratch. A state of the other direction is reported and used as it is. */
DYX_API void fix_kiss_fftr(fix_kiss_fftr_state* st, const int32_t* timedata,
                           fix_kiss_fft_cpx* freqdata);
/* N/2 + 1 bins in (the imaginary parts of bins 0 and N/2 are not read), N samples of
   the unnormalised inverse out; freqdata and timedata may be the same array. */
DYX_API void fix_kiss_fftri(fix_kiss_fftr_state* st, const fix_kiss_fft_cpx* freqdata,
                            int32_t* timedata);
/* fix_kiss_fftr with the N values of the half-complex order out: Re X0, Re X1, Im X1,
   ..., Re X(N/2-1), Im X(N/2-1), Re X(N/2), each divided by N. */
DYX_API void fix_kiss_fftr2(fix_kiss_fftr_state* st, const int32_t* timedata,
                            int32_t* freqdata);
/* fix_kiss_fftri reading the N values of the half-complex order. */
DYX_API void fix_kiss_fftri2(fix_kiss_fftr_state* st, const int32_t* freqdata,
                             int32_t* timedata);

DYX_EXTERN_C_END

#endif
