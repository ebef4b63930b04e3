#include <stdio.h>
#include <stdlib.h>

#include "example.h"
#include "tambrel_common.h"

#define LEVEL_FRAME 160 /* 10 ms */

/* Frame levels of the left channel in dB of full scale, averaged over each second
   by the frame history; a gain ramp and a complex product beside them. */
void level_frame(void) {
  int16_t* stereo = malloc(sizeof(int16_t) * 2 * EXAMPLE_FRAMES);
  int16_t left[LEVEL_FRAME];
  float ramp_in[8] = {1, 1, 1, 1, 1, 1, 1, 1}, ramp_out[8];
  const float a[2] = {1, 2}, b[2] = {3, 4};
  float ab[2];
  Float2Dbuffer history = init_Float2Dbuffer(100, 1);
  int f, k;
  if (!stereo || !history.data) {
    free(stereo);
    destroy_Float2Dbuffer(&history);
    return;
  }
  example_stereo_signal(stereo);
  printf("levels (left channel, mean over each second of 10 ms frames)\n");
  for (f = 0; f < EXAMPLE_FRAMES / LEVEL_FRAME; ++f) {
    float mean_abs, db;
    for (k = 0; k < LEVEL_FRAME; ++k) left[k] = stereo[2 * (f * LEVEL_FRAME + k)];
    mean_abs = DYX_VecSum_int16(left, LEVEL_FRAME) / LEVEL_FRAME;
    db = DYX_Gain2DBPeak(mean_abs / 32767.0f);
    push_Float2Dbuffer(&history, &db);
    if (f % 100 == 99)
      printf("  %d s: %.1f dB\n", (f + 1) / 100, (double)mean_Float2Dbuffer(&history)[0]);
  }
  Adjust_Single_Slew_Neon(ramp_in, ramp_out, 8, 0.0f, 0.125f);
  printf("  ramp of 1/8 steps: %.3f ... %.3f\n", (double)ramp_out[0], (double)ramp_out[7]);
  MultiC1(a, b, ab);
  printf("  (1+2i)(3+4i) = %g%+gi\n", (double)ab[0], (double)ab[1]);
  destroy_Float2Dbuffer(&history);
  free(stereo);
}
