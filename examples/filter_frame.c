#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "example.h"
#include "tambrel_common.h"

#define FILTER_CHANNELS 2

static double rms_db(const float* x, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += (double)x[i] * (double)x[i];
  return 10.0 * log10(sum / n + 1e-20);
}

/* 16-bit little-endian stereo PCM bytes, filtered per channel by a low-pass and a
   peaking section, and written back as bytes. */
void filter_frame(void) {
  int16_t* pcm = malloc(sizeof(int16_t) * FILTER_CHANNELS * EXAMPLE_FRAMES);
  unsigned char* bytes = malloc(2 * FILTER_CHANNELS * EXAMPLE_FRAMES);
  float* ch[FILTER_CHANNELS];
  biquad_state* lpf[FILTER_CHANNELS];
  biquad_state* peq[FILTER_CHANNELS];
  for (int c = 0; c < FILTER_CHANNELS; ++c) {
    ch[c] = malloc(sizeof(float) * EXAMPLE_FRAMES);
    lpf[c] = biquad_init();
    peq[c] = biquad_init();
  }
  if (!pcm || !bytes || !ch[0] || !ch[1] || !lpf[0] || !lpf[1] || !peq[0] || !peq[1]) {
    printf("filter frame: out of memory\n");
    goto done;
  }

  example_stereo_signal(pcm);
  dyx_shorts2bytes(pcm, bytes, FILTER_CHANNELS * EXAMPLE_FRAMES, 16, 0);

  /* Bytes to one float array per channel. */
  dyx_bytes2floats_datapoint(bytes, ch, FILTER_CHANNELS, EXAMPLE_FRAMES, 16);

  printf("filter frame: low-pass 400 Hz (Q 0.707), then peaking +6 dB at 660 Hz (1 octave)\n");
  for (int c = 0; c < FILTER_CHANNELS; ++c) {
    /* Mode 1 takes the width as 1 / (4Q). */
    biquad_setLPF_RBJ(lpf[c], 1, 400.0f, 0.25f / 0.7071068f, (float)EXAMPLE_RATE);
    biquad_setPeakEQ_RBJ(peq[c], 660.0f, 6.0f, 1.0f, (float)EXAMPLE_RATE);
    double before = rms_db(ch[c], EXAMPLE_FRAMES);
    for (int i = 0; i < EXAMPLE_FRAMES; ++i)
      ch[c][i] = biquad_process(peq[c], biquad_process(lpf[c], ch[c][i]));
    printf("  channel %d: %.2f dB -> %.2f dB (rms re full scale)\n", c, before,
           rms_db(ch[c], EXAMPLE_FRAMES));
  }

  /* Per-channel floats back to interleaved bytes (halves round away from zero). */
  dyx_floats2bytes_datapoint(ch, bytes, FILTER_CHANNELS, EXAMPLE_FRAMES, 16);
  printf("  first filtered frame after 0.1 s: %d %d\n", (int16_t)(bytes[6400] | (bytes[6401] << 8)),
         (int16_t)(bytes[6402] | (bytes[6403] << 8)));

done:
  for (int c = 0; c < FILTER_CHANNELS; ++c) {
    free(ch[c]);
    biquad_destroy(lpf[c]);
    biquad_destroy(peq[c]);
  }
  free(bytes);
  free(pcm);
}
