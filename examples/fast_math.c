/*
 * Prints one result from each of six fast approximations at fixed arguments, to be read against
 * the exact value, such as 1024 for pow(2, 10).
 */
#include <stdio.h>

#include "example.h"
#include "tambrel_common.h"

void fast_math_values(void) {
  printf("fast approximations\n");
  printf("  log2(10)      = %.7g\n", (double)dyx_fast_log2(10.0f));
  printf("  sin(pi/2)     = %.7g\n", (double)dyx_fast_sin(1.5707964f));
  printf("  cos(1)        = %.8g\n", (double)dyx_fast_cos(1.0f));
  printf("  atan2(1, 1)   = %.8g\n", (double)dyx_fast_atan2(1.0f, 1.0f));
  printf("  sqrt(2)       = %.8g\n", (double)dyx_fast_sqrtf(2.0f));
  printf("  pow(2, 10)    = %.7g\n", (double)dyx_fast_pow(2.0f, 10.0f));
}
