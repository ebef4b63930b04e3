/* The frames that the example program runs, one file each. */
#ifndef EXAMPLE_H
#define EXAMPLE_H

#include <stdint.h>

#define EXAMPLE_RATE 16000
#define EXAMPLE_SECONDS 3
#define EXAMPLE_FRAMES (EXAMPLE_RATE * EXAMPLE_SECONDS)

/* Interleaved stereo 16 kHz test signal: speech-like bursts over a quiet floor,
   the right channel quieter than the left. out holds 2 * EXAMPLE_FRAMES samples. */
void example_stereo_signal(int16_t* out);

void fast_math_values(void);
void filter_frame(void);
/* Gain control of the stereo test signal through the 16-bit wrapper: levels per second. */
void agc_frame(void);
/* 16 kHz to 48 kHz and back on the stereo test signal, with the round trip's error. */
void resample_frame(void);
/* Log mel energies of the left channel, 40 per 512-sample frame every 10 ms. */
void feature_frame(void);
/* Levels of the left channel in dB, 10 ms frames averaged over each second by the
   frame history, with a gain ramp and a complex product. */
void level_frame(void);

#endif
