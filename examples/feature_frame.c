#include <stdio.h>
#include <stdlib.h>

#include "example.h"
#include "tambrel_common.h"

#define FEATURE_FRAME 512
#define FEATURE_HOP 160 /* 10 ms at 16 kHz */
#define FEATURE_CHANNELS 40

void feature_frame(void) {
  int16_t* stereo = malloc(sizeof(int16_t) * 2 * EXAMPLE_FRAMES);
  int16_t* left = malloc(sizeof(int16_t) * EXAMPLE_FRAMES);
  htk_qfixed_filterbank_t* bank =
      htk_qfixed_filterbank_init(FEATURE_CHANNELS, 256, 1, (float)EXAMPLE_RATE);
  if (!stereo || !left || !bank) {
    printf("feature frames: out of memory\n");
    free(stereo);
    free(left);
    if (bank) htk_qfixed_filterbank_destroy(bank);
    return;
  }
  example_stereo_signal(stereo);
  for (int i = 0; i < EXAMPLE_FRAMES; ++i) left[i] = stereo[2 * i];

  int frames = (EXAMPLE_FRAMES - FEATURE_FRAME) / FEATURE_HOP + 1;
  printf("feature frames (left channel, %d log mel energies per %d-sample frame, %d ms hop, "
         "%d frames)\n",
         FEATURE_CHANNELS, FEATURE_FRAME, FEATURE_HOP * 1000 / EXAMPLE_RATE, frames);
  /* Inside the first burst, at its loudest, at its end, and in the quiet after it. */
  const int shown[] = {5, 20, 36, 60};
  for (unsigned s = 0; s < sizeof shown / sizeof shown[0]; ++s) {
    float out[FEATURE_CHANNELS];
    int f = shown[s];
    htk_qfixed_filterbank_compute_bank(bank, NULL, NULL, left + f * FEATURE_HOP, out);
    printf("  frame %3d (%4d ms):", f, f * FEATURE_HOP * 1000 / EXAMPLE_RATE);
    for (int j = 0; j < FEATURE_CHANNELS; ++j) printf("%s%5.2f", j % 10 ? " " : "\n    ", (double)out[j]);
    printf("\n");
  }
  htk_qfixed_filterbank_destroy(bank);
  free(stereo);
  free(left);
}
