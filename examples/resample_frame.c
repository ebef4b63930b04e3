/*
 * Sends the stereo test signal from 16 kHz to 48 kHz and back in 10 ms blocks, then reports how
 * closely the result matches the input. Two resampler handles work in turn, the second reading
 * each block that the first has just written. The round trip shifts the signal in time, so a
 * search for the best alignment comes before the error is reported.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "example.h"
#include "tambrel_common.h"

#define BLOCK_IN 160 /* 10 ms at 16 kHz */
#define CHANNELS 2
#define MAX_DELAY 64

/* Energy of b against a, b delayed by d frames, on one channel. */
static double error_energy(const int16_t* a, const int16_t* b, int frames, int ch, int d) {
  /* Stopping at i + d < frames keeps b inside its buffer; energy() uses the same limit, so the two
     sums in the ratio cover the same frames. */
  double e = 0.0;
  for (int i = 0; i + d < frames; ++i) {
    double diff = (double)b[(i + d) * CHANNELS + ch] - (double)a[i * CHANNELS + ch];
    e += diff * diff;
  }
  return e;
}

/* Energy of one channel over the frames that a delay of d leaves. */
static double energy(const int16_t* a, int frames, int ch, int d) {
  double s = 0.0;
  for (int i = 0; i + d < frames; ++i) s += (double)a[i * CHANNELS + ch] * a[i * CHANNELS + ch];
  return s;
}

static void round_trip(const int16_t* in, int16_t* up, int16_t* back, rspl_handle* to48,
                       rspl_handle* to16) {
  int blocks = EXAMPLE_FRAMES / BLOCK_IN;
  for (int b = 0; b < blocks; ++b) {
    /* 160 frames become 480, so block b starts at frame 480 * b here. */
    int16_t* mid = up + (size_t)b * 3 * BLOCK_IN * CHANNELS;
    rspl_process(to48, in + (size_t)b * BLOCK_IN * CHANNELS, mid, CHANNELS);
    rspl_process(to16, mid, back + (size_t)b * BLOCK_IN * CHANNELS, CHANNELS);
  }

  /* The round trip delays the signal; compare with the best-aligned input. */
  int delay = 0;
  /* The left channel alone decides the delay, over shifts of 0 to 64 frames; the strict comparison
     keeps the smallest on a tie. */
  double best = error_energy(in, back, EXAMPLE_FRAMES, 0, 0);
  for (int d = 1; d <= MAX_DELAY; ++d) {
    double e = error_energy(in, back, EXAMPLE_FRAMES, 0, d);
    if (e < best) best = e, delay = d;
  }
  printf("resampler, stereo, %d blocks of 10 ms\n", blocks);
  printf("  16 kHz -> 48 kHz -> 16 kHz: %d -> %d -> %d frames\n", EXAMPLE_FRAMES,
         3 * EXAMPLE_FRAMES, EXAMPLE_FRAMES);
  printf("  round-trip delay %d frames\n", delay);
  for (int ch = 0; ch < CHANNELS; ++ch)
    printf("  %s: signal to round-trip error %.1f dB\n", ch ? "right" : "left ",
           10.0 * log10(energy(in, EXAMPLE_FRAMES, ch, delay) /
                        error_energy(in, back, EXAMPLE_FRAMES, ch, delay)));
}

void resample_frame(void) {
  size_t n = (size_t)EXAMPLE_FRAMES * CHANNELS;
  int16_t* in = malloc(n * sizeof *in);
  int16_t* up = malloc(3 * n * sizeof *up);
  int16_t* back = malloc(n * sizeof *back);
  /* The third argument is the output block: 480 frames going up, 160 coming down. */
  rspl_handle* to48 = rspl_init(16000, 48000, 3 * BLOCK_IN, CHANNELS);
  rspl_handle* to16 = rspl_init(48000, 16000, BLOCK_IN, CHANNELS);
  if (in && up && back && to48 && to16) {
    example_stereo_signal(in);
    round_trip(in, up, back, to48, to16);
  } else {
    printf("resampler: setup failed\n");
  }
  rspl_destroy(to48);
  rspl_destroy(to16);
  free(in);
  free(up);
  free(back);
}
