/* Runs the library's main paths from C, through the public headers only. */
#include "example.h"

int main(void) {
  fast_math_values();
  filter_frame();
  agc_frame();
  resample_frame();
  feature_frame();
  level_frame();
  return 0;
}
