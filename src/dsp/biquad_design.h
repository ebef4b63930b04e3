// The cookbook designs shared by the single section and the four-lane bank, and the
// section's one-sample step.
#pragma once

#include <cmath>

#include "platform/arith.h"

namespace dyx::biquad {

// Coefficients divided by a0, a1 and a2 in the sign of the denominator.
struct Coeffs {
  float a1, a2, b0, b1, b2;
};

enum class Kind { APF, LPF, HPF, BPF, BPFP, BSF };

// The six designs that take alpha from biquad_calcAlpha.
Coeffs mode_design(Kind kind, int mode, float f0, float width, float fs);
Coeffs peak_design(float f0, float gain, float bw, float fs);
Coeffs low_shelf_design(float f0, float gain, float slope, float fs);
Coeffs high_shelf_design(float f0, float gain, float slope, float fs);

// One Direct Form II step: x - a1*w1 and then - a2*w2, each fused; the feed-forward
// sum with two fused steps.
inline float section_step(float x, float a1, float a2, float b0, float b1, float b2, float& w1,
                          float& w2) {
  float t = std::fma(-a1, w1, x);
  float w = std::fma(-a2, w2, t);
  float u = w1 * b1;
  float v = std::fma(b0, w, u);
  float y = std::fma(w2, b2, v);
  w2 = w1;
  w1 = w;
  return y;
}

}  // namespace dyx::biquad
