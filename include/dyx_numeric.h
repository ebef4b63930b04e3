/* Numeric core: fast approximations and the four-lane float type. */
#ifndef DYX_NUMERIC_H
#define DYX_NUMERIC_H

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
/* Sine and cosine in radians: one fmodf fold and a short polynomial. */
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

DYX_EXTERN_C_END

#endif
