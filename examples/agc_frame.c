/*
 * Runs the stereo test signal through the 16-bit gain control frame by frame and prints each
 * channel's RMS level before and after, second by second. One state serves both channels and takes
 * the frames in order. Input and output stay in separate buffers, so that the levels can be
 * compared once the whole signal has been processed.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "example.h"
#include "tambrel_common.h"

#define AGC_FRAME 320 /* 20 ms at 16 kHz: 50 frames a second */

/* RMS level in dB relative to 16-bit full scale of one channel of a second. */
static double level_db(const int16_t* x, int channel) {
  double sum = 0.0;
  for (int i = 0; i < EXAMPLE_RATE; ++i) {
    double v = x[2 * i + channel];
    sum += v * v;
  }
  /* The small term keeps log10 off zero: a silent second reads -120 dB. */
  return 10.0 * log10(sum / EXAMPLE_RATE / (32767.0 * 32767.0) + 1e-12);
}

void agc_frame(void) {
  tambrelAgcParam p = {0};
  p.attack_time = 10.0f;
  p.release_time = 300.0f;
  p.max_gain = 12.0f;
  p.max_peak = -3.0f;
  p.fRth0 = -70.0f;
  p.fRth1 = -50.0f;
  p.bit_rate = 16;
  p.frm_num = 4;
  p.startup_time = 100.0f;
  p.fRth2 = -20.0f;
  p.startup_level = -45.0f;
  p.swSmL0 = 3;

  int16_t* in = malloc(sizeof(int16_t) * 2 * EXAMPLE_FRAMES);
  int16_t* out = malloc(sizeof(int16_t) * 2 * EXAMPLE_FRAMES);
  tambrelAgcSt* agc = tambrel_agc_short_init(AGC_FRAME, EXAMPLE_RATE, 2, &p);
  if (!in || !out || !agc) {
    printf("gain control: out of memory\n");
    free(in);
    free(out);
    tambrel_agc_short_destroy(agc);
    return;
  }
  example_stereo_signal(in);
  /* 48000 / 320 = 150 whole frames, so no samples are left over; the factor 2 allows for the
     interleaved channels. */
  for (int f = 0; f < EXAMPLE_FRAMES / AGC_FRAME; ++f)
    tambrel_agc_short_process(agc, in + 2 * f * AGC_FRAME, out + 2 * f * AGC_FRAME);
  tambrel_agc_short_destroy(agc);

  printf("gain control (stereo 16 kHz, %d-sample frames), RMS level in dB per second\n", AGC_FRAME);
  printf("  second   left in  left out  right in  right out\n");
  for (int s = 0; s < EXAMPLE_SECONDS; ++s) {
    const int16_t* a = in + 2 * s * EXAMPLE_RATE;
    const int16_t* b = out + 2 * s * EXAMPLE_RATE;
    printf("  %6d  %8.1f  %8.1f  %8.1f  %9.1f\n", s + 1, level_db(a, 0), level_db(b, 0),
           level_db(a, 1), level_db(b, 1));
  }
  free(in);
  free(out);
}
