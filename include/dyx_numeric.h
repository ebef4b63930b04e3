/* Numeric core: fast approximations and the four-lane float type, gains and vector
   reductions, complex and matrix arithmetic, level conversions, the frame history. */
#ifndef DYX_NUMERIC_H
#define DYX_NUMERIC_H

#include <stdint.h>

#include "dyx_api.h"

#if defined(__aarch64__)
#include <arm_neon.h>
typedef float32x4_t dyx_f32x4;
#else
typedef float dyx_f32x4 __attribute__((vector_size(16)));
#endif

DYX_EXTERN_C_BEGIN

/* ---- Fast approximations. Pure functions: no state, no failure result. ---- */

/* Does nothing; the log2 table is constant data. */
DYX_API void dyx_logtab_init(void);
/* log2 of |x| from the exponent and a 1024-entry table of the top mantissa bits. */
DYX_API float dyx_fast_log2(float x);
/* Sine and cosine in radians: a fold by the remainder modulo 6.2831855 (the bits of
   fmodf) and a short polynomial. */
DYX_API float dyx_fast_sin(float x);
DYX_API float dyx_fast_cos(float x);
/* Polynomial arctangent for -1 <= x <= 1 (no range check). */
DYX_API float fast_atan(float x);
/* Arctangent for any x. */
DYX_API float dyx_fast_atan(float x);
/* Angle of the point (x, y) in [-pi, pi]; the ordinate comes first. */
DYX_API float dyx_fast_atan2(float y, float x);
/* 1/sqrt(x) from the 0x5f3759df estimate and one Newton step. */
DYX_API float dyx_fast_invsqrtf(float x);
/* sqrt(x) from the estimate, two Newton steps and a product with x. */
DYX_API float dyx_fast_sqrtf(float x);
/* |a| to the power b from the table logarithm and the fast exponential. */
DYX_API float dyx_fast_pow(float a, float b);
/* Degree-9 Taylor polynomial of e^x; good for small |x| only. */
DYX_API float dyx_fast_expf(float x);

/* Four-lane forms, each lane on its own. vsin and vcos: Taylor polynomials without
   range reduction, clamped to [-1, 1]. vrecp, vsqrt and vrsqrt: the Arm estimates
   refined by two Newton steps. */
DYX_API dyx_f32x4 vsin(dyx_f32x4 v);
DYX_API dyx_f32x4 vcos(dyx_f32x4 v);
DYX_API dyx_f32x4 vrecp(dyx_f32x4 v);
DYX_API dyx_f32x4 vsqrt(dyx_f32x4 v);
DYX_API dyx_f32x4 vrsqrt(dyx_f32x4 v);

/* ---- Gains and vector reductions. Groups of four from index 0, then the tail. ---- */

/* out[k] = in[k] * gain for k < n; out may be in. Returns 0. */
DYX_API int Adjust_Single_Neon(const float* in, float* out, int n, float gain);
/* out[k] = in[k] * (gain + (k + 1) * step), the ramp advanced by 4 * step per group
   of four; the last n mod 4 samples all take the ramp's gain for sample 4 * (n / 4).
   out may be in. */
DYX_API void Adjust_Single_Slew_Neon(const float* in, float* out, int n, float gain, float step);
/* Sum of |x[k]| for k < n in four lane sums, added in lane order, then the tail;
   0 for n <= 0. */
DYX_API float DYX_VecSum(const float* x, int n);
/* The same for 16-bit values (-32768 counts 32768). Counts up to 32767; a larger
   count reads nothing and gives 0, as n <= 0 does. */
DYX_API float DYX_VecSum_int16(const int16_t* x, int n);
/* Mean of x[start] ... x[end], both included: lane sums from the first multiple of
   four at or above start, the head before it and the tail after them. Reads only
   that range; start >= 0. An empty range gives NaN. */
DYX_API float DYX_VecMean(const float* x, int start, int end);

/* ---- Complex helpers. A complex value is two floats, real part first. ---- */

/* out = a * b; returns out's real part. out may be a or b. */
DYX_API float MultiC1(const float* a, const float* b, float* out);
/* out = a * s for a real s. out may be a. */
DYX_API void MultiC2(const float* a, float* out, float s);
/* out = a * conj(b); out may be a or b. */
DYX_API void ConjMultiC(const float* a, const float* b, float* out);
/* out = conj(a) * b; out may be a or b. */
DYX_API void ConjMultiC1(const float* a, const float* b, float* out);
/* acc += conj(a) * b; acc may be a or b. */
DYX_API void ConjMultiAddC1(const float* a, const float* b, float* acc);
/* acc += a * b; acc may be a or b. */
DYX_API void MultiAddC1(const float* a, const float* b, float* acc);
/* out = sum of a[k] * b[k] over n complex elements, in two interleaved partial sums
   (even and odd k) added at the end; (0, 0) for n <= 0. out is written once, last. */
DYX_API void MatirxMultiC1(const float* a, const float* b, float* out, int n);
/* The same with conj(a[k]). */
DYX_API void MatirxConjMultiC1(const float* a, const float* b, float* out, int n);
/* out = a - b (two names, one operation); out may be a or b itself. */
DYX_API void MinusC1(const float* a, const float* b, float* out);
DYX_API void SubC1(const float* a, const float* b, float* out);
/* out = a + b; out may be a or b itself. */
DYX_API void AddC1(const float* a, const float* b, float* out);
/* out = (re a + s, im a); out may be a. */
DYX_API void AddC2(const float* a, float* out, float s);
/* Squared magnitude of a. */
DYX_API float PowC1(const float* a);
/* Magnitude of a, by dyx_fast_sqrtf. */
DYX_API float ABSC1(const float* a);
/* out = a / b; returns out's real part. A divisor whose squared magnitude is below
   1e-10 gives (0, 0) and 0. out must not share storage with a or b. */
DYX_API float DivC1(const float* a, const float* b, float* out);
/* out = a / s for a real s, not tested for zero. out may be a. */
DYX_API void DivC2(const float* a, float* out, float s);

/* ---- Matrices: dense, row-major; complex elements as above. ---- */

/* C (M x N) = A (M x K) * B (K x N). Nothing is written when M or N <= 0; K <= 0
   gives zeros. C must not overlap A or B. */
DYX_API void ZQ_MATRIX_MULTI_F(const float* A, const float* B, float* C, int M, int K, int N);
/* The same for complex matrices. */
DYX_API void ZQ_COMPLEX_MATRIX_MULTI_F(const float* A, const float* B, float* C, int M, int K,
                                       int N);
/* C[i][j] = sum over k of conj(A[i][k]) * B[k][j] (A is not transposed). */
DYX_API void ZQ_COMPLEX_MATRIX_CONJ_MULTI_F(const float* A, const float* B, float* C, int M,
                                            int K, int N);
/* C = A + B and C = A - B over rows * cols floats; C may be A or B. Nothing is done
   when rows or cols <= 0. */
DYX_API void ZQ_MATRIX_ADD_F(const float* A, const float* B, float* C, int rows, int cols);
DYX_API void ZQ_MATRIX_SUB_F(const float* A, const float* B, float* C, int rows, int cols);

/* ---- Levels and smoothing coefficients. ---- */

/* x when x > 0, else -x (zeros and NaNs come back with their sign flipped). */
DYX_API float DYX_ABSR(float x);
/* Amplitude gain 10^(db/20) and power gain 10^(db/10), by expf. */
DYX_API float DYX_DB2GainPeak(float db);
DYX_API float DYX_DB2GainRms(float db);
/* 20 log10 and 10 log10 of |gain| + 1e-20, by dyx_fast_log2. */
DYX_API float DYX_Gain2DBPeak(float gain);
DYX_API float DYX_Gain2DBRms(float gain);
/* e^(-1/t) by the fast exponential, t = 0.0416 * 2^(exponent - 1) / divisor / 1000
   * multiplier. */
DYX_API float SlewAlphaGet(float exponent, float multiplier, float divisor);
/* 1 - e^(-1100 * multiplier / (divisor_a * divisor_b)) by the fast exponential. */
DYX_API float TimeToCoeff(float divisor_a, float divisor_b, float multiplier);

/* ---- Frame history: the last depth frames of len floats and their running sum. ---- */

/* The caller holds the record; its three arrays belong to it until
   destroy_Float2Dbuffer. */
typedef struct Float2Dbuffer {
  int32_t pos;    /* index in data of the next slot to write, a multiple of len */
  int32_t frames; /* frames pushed since init or clear, at most depth */
  int32_t total;  /* depth * len, the floats in data */
  int32_t depth;  /* frames kept */
  int32_t len;    /* floats per frame */
  float* data;    /* ring of the last depth frames, oldest at pos */
  float* sum;     /* len floats: running sum of the frames in the ring */
  float* mean;    /* len floats: written by mean_Float2Dbuffer */
} Float2Dbuffer;

/* A zero-filled record with its arrays. An array whose size is not positive or
   passes INT32_MAX bytes, or any failed allocation, leaves it null (after a failed
   allocation all three are null); push, mean and clear never write through a null
   array. */
DYX_API Float2Dbuffer init_Float2Dbuffer(int depth, int len);
/* Frees the arrays, zeroes *b and returns a copy of it; a zeroed record is left as
   it is. */
DYX_API Float2Dbuffer destroy_Float2Dbuffer(Float2Dbuffer* b);
/* Back to the state after init, without reallocating. */
DYX_API void clear_Float2Dbuffer(Float2Dbuffer* b);
/* Adds a frame of len floats, replacing the oldest once depth frames are held. */
DYX_API void push_Float2Dbuffer(Float2Dbuffer* b, const float* frame);
/* Element-wise mean over the frames held, into the record's mean array, which it
   returns (NaN in every element while no frame is held). */
DYX_API float* mean_Float2Dbuffer(Float2Dbuffer* b);

DYX_EXTERN_C_END

#endif
