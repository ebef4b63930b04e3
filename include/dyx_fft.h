/* FFTs: the float real and complex transforms (spx_drft_*, kiss_fft*), the
   fixed-point KISS FFT (fix_kiss_fft*) and the float and fixed-point front ends
   (dyx_fft*, fft_move, ifft_move). */
#ifndef DYX_FFT_H
#define DYX_FFT_H

#include <stddef.h>
#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* ---- Float real FFT, any length n >= 1 ----
   In place, unnormalised both ways. Half-complex order: Re X0, Re X1, Im X1, ...,
   ending with Re X(n/2) for an even n and with Re X((n-1)/2), Im X((n-1)/2) for an
   odd n, X_k being the sum of x_j e^(-2 pi i j k/n). */

/* The lookup record. The caller owns the record; spx_drft_init fills it and
   spx_drft_clear frees its two tables. */
typedef struct dyx_fft_table {
  int32_t n;             /* transform length */
  float* trig_table;     /* 3n floats: n of work area, then the twiddles */
  int32_t* factor_table; /* 32 values: n, the number of factors, the factors */
} dyx_fft_table;

/* Stores n in *l and allocates both tables (zero-filled); a table whose
   allocation fails, or a length below 1 or too long for 12n bytes, leaves its
   pointer null, and the transforms then do nothing. */
DYX_API void spx_drft_init(dyx_fft_table* l, int n);
/* Replaces the n samples in data by their half-complex spectrum. Writes the work
   area of l, so one record serves one caller at a time. */
DYX_API void spx_drft_forward(dyx_fft_table* l, float* data);
/* Replaces the half-complex spectrum in data by its unnormalised inverse (n times
   the samples after spx_drft_forward). */
DYX_API void spx_drft_backward(dyx_fft_table* l, float* data);
/* Frees both tables where not null and clears the pointers; the record itself
   stays the caller's. A null l is accepted. */
DYX_API void spx_drft_clear(dyx_fft_table* l);

/* ---- Float KISS FFT: complex transform of any length whose prime factors are at
   most 17, and a real-input layer for even lengths. Unnormalised both ways. ---- */

/* One complex value, real part first. */
typedef struct kiss_fft_cpx {
  float r;
  float i;
} kiss_fft_cpx;

/* A complex transform of length nfft: one block of 8 * (nfft + 33) bytes. A
   transform only reads it, so one state may serve several threads. */
typedef struct kiss_fft_state {
  int32_t nfft;
  int32_t inverse;           /* 0 forward, anything else inverse */
  int32_t factors[64];       /* (radix, remaining length) pairs */
  kiss_fft_cpx twiddles[];   /* e^(-+2 pi i k/nfft), k = 0 ... nfft-1 */
} kiss_fft_state;

/* A real transform of even length N: one block of 288 + 12 * N bytes holding these
   three pointers, the complex state of length N/2, N/2 values of scratch and N/2
   split twiddles. Every transform writes the scratch: one caller at a time. */
typedef struct kiss_fftr_state {
  kiss_fft_state* substate;   /* complex transform of length N/2, same direction */
  kiss_fft_cpx* tmpbuf;       /* N/2 values of scratch */
  kiss_fft_cpx* super_twiddles; /* e^(-+i pi (k/(N/2) + 1/2)), k = 0 ... N/2-1 */
} kiss_fftr_state;

/* A complex state for nfft points (inverse_fft nonzero: inverse). lenmem null: one
   zero-filled allocation that the caller releases with free. lenmem given: stores
   the need in *lenmem, and builds the state in mem when mem is not null and
   *lenmem held at least the need, otherwise returns null. Null for nfft below 1,
   a need past INT32_MAX (nothing stored) or a failed allocation. */
DYX_API kiss_fft_state* kiss_fft_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem);
/* fout[0 ... nfft-1] = transform of fin[0], fin[in_stride], ... (complex values,
   two floats each) in the state's direction. fin equal to fout is reported on
   standard error and fout is left untouched; other overlaps are not allowed. A
   prime factor above 17 is reported and that stage is skipped. */
DYX_API void kiss_fft_stride(kiss_fft_state* cfg, const float* fin, float* fout, int in_stride);
/* kiss_fft_stride with in_stride 1. */
DYX_API void kiss_fft(kiss_fft_state* cfg, const float* fin, float* fout);

/* A real-transform state for an even nfft >= 2, with the memory rules of
   kiss_fft_alloc; null for an odd nfft (lenmem untouched), an even nfft below 2 or
   a need past INT32_MAX (nothing stored). */
DYX_API kiss_fftr_state* kiss_fftr_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem);
/* N samples in, the N/2 + 1 bins X0 ... X(N/2) out (N + 2 floats; bins 0 and N/2
   with imaginary part 0). timedata and freqdata may be the same array. A state of
   the other direction is reported and used as it is. */
DYX_API void kiss_fftr(kiss_fftr_state* st, const float* timedata, float* freqdata);
/* N/2 + 1 bins in (imaginary parts of bins 0 and N/2 not read), N samples of the
   unnormalised inverse out; the arrays may be the same. */
DYX_API void kiss_fftri(kiss_fftr_state* st, const float* freqdata, float* timedata);
/* kiss_fftr with the N values of the half-complex order out. */
DYX_API void kiss_fftr2(kiss_fftr_state* st, const float* timedata, float* freqdata);
/* kiss_fftri reading the N values of the half-complex order. */
DYX_API void kiss_fftri2(kiss_fftr_state* st, const float* freqdata, float* timedata);

/* ---- Float front end: the real FFT behind a record. Forward transforms return
   X_k/n in half-complex order, inverse transforms are unnormalised, so an inverse
   after a forward transform gives the samples back. The transforms write the
   record's work area: one caller at a time. ---- */

/* A zero-filled record set up for n points, or null for n below 1 or a failed
   allocation. Release it with dyx_fft_destroy. */
DYX_API dyx_fft_table* dyx_fft_init(int n);
/* Frees the record and its tables; null is accepted. */
DYX_API void dyx_fft_destroy(dyx_fft_table* t);
/* out = spectrum of in divided by n (n floats each). in equal to out is reported on
   standard error and done in place all the same. */
DYX_API void dyx_fft(dyx_fft_table* t, float* in, float* out);
/* out = spectrum of the n 16-bit samples divided by n; in and out are separate. */
DYX_API void dyx_fft_short(dyx_fft_table* t, const int16_t* in, float* out);
/* out = unnormalised inverse of the half-complex in; in may be out. */
DYX_API void dyx_ifft(dyx_fft_table* t, float* in, float* out);
/* dyx_fft into out[1 ... n], then out[0] = Re X0/n and out[1] = out[index]: with
   index n, n + 1 floats with DC and Nyquist sharing the first pair, then Re X(n/2)/n
   again. */
DYX_API void fft_move(dyx_fft_table* t, float* in, float* out, int index);
/* Undoes fft_move: in[index] = in[1], in[1] = in[0] (in is changed), then
   dyx_ifft on in + 1 into out. */
DYX_API void ifft_move(dyx_fft_table* t, float* in, float* out, int index);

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

/* ---- Fixed-point front end on the real fixed-point FFT. Forward transforms return
   X_k/n at the scale of the input in half-complex order; the inverse is
   unnormalised. The transforms write the states' scratch: one caller at a time. ---- */

typedef struct dyx_fft_fix_table {
  fix_kiss_fftr_state* forward;  /* forward real-FFT state of length n, owned */
  fix_kiss_fftr_state* backward; /* inverse real-FFT state of length n, owned */
  int32_t n;
} dyx_fft_fix_table;

/* A zero-filled record with both states for n points, or null for an n the real
   fixed-point FFT refuses (odd, below 2, above 32768) or a failed allocation.
   Release it with dyx_fft_fix_destroy. */
DYX_API dyx_fft_fix_table* dyx_fft_fix_init(int n);
/* Frees both states and the record; null is accepted. */
DYX_API void dyx_fft_fix_destroy(dyx_fft_fix_table* t);
/* out = spectrum of in divided by n, rounded half up to the scale of in. in is
   scaled up by 2^s in place (its peak doubled while at most 16000) for the
   transform and restored exactly before the call returns; inputs with a peak above
   32767 are not scaled down and may wrap. */
DYX_API void dyx_fft_fix(dyx_fft_fix_table* t, int32_t* in, int32_t* out);
/* out = unnormalised inverse of the half-complex in (fix_kiss_fftri2). */
DYX_API void dyx_ifft_fix(dyx_fft_fix_table* t, int32_t* in, int32_t* out);
/* out = spectrum of in divided by n, as floats at the scale of in; in is scaled as
   by dyx_fft_fix and left holding the scaled spectrum (X_k 2^s/n). */
DYX_API void dyx_fft_fix_float(dyx_fft_fix_table* t, int32_t* in, float* out);

DYX_EXTERN_C_END

#endif
