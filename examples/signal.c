#include <math.h>

#include "example.h"

void example_stereo_signal(int16_t* out) {
  unsigned noise = 12345u;
  for (int i = 0; i < EXAMPLE_FRAMES; ++i) {
    double t = (double)i / EXAMPLE_RATE;
    /* Bursts of 0.4 s every second, shaped by a raised cosine, over a faint hiss. */
    double phase = fmod(t, 1.0);
    double env = phase < 0.4 ? 0.5 - 0.5 * cos(2.0 * M_PI * phase / 0.4) : 0.0;
    double voice = env * (0.6 * sin(2.0 * M_PI * 220.0 * t) + 0.3 * sin(2.0 * M_PI * 660.0 * t));
    noise = noise * 1103515245u + 12345u;
    double hiss = ((double)((noise >> 16) & 0x7FFF) / 32768.0 - 0.5) * 0.002;
    out[2 * i] = (int16_t)lrint(12000.0 * (voice + hiss));
    out[2 * i + 1] = (int16_t)lrint(3000.0 * (voice + hiss));
  }
}
