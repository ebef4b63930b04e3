// Scalar model of the float mel filterbank: the tables bin by bin with every band's
// corners recomputed on the spot, and the two mappings.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/arith.h"

namespace fltbankmel_model {

struct Tables {
  int num_bins = 0, num_bands = 0;
  std::vector<int16_t> fall_band, rise_band;
  std::vector<float> fall_weight, rise_weight;
};

// The maths library's functions are called at run time, on values the compiler cannot
// fold: its own evaluation of a constant call may differ from them in the last bit.
inline float run_log10f(float x) { return log10f(dyx::opaque(x)); }
inline float edge_hz(float m) {
  return (float)(((double)powf(10.0f, dyx::opaque(m / 2595.0f)) - 1.0) * 700.0);
}

inline Tables tables(int fft_length, int num_bands, float fs, float fmin, float fmax) {
  Tables t;
  int half = fft_length / 2;
  t.num_bins = half + 1;
  t.num_bands = num_bands;
  float mel_lo = fmin > 0 ? run_log10f((float)((double)fmin / 700.0 + 1.0)) * 2595.0f : 0.0f;
  float top = fmax > 0 ? fmax : (float)((double)fs * 0.5);
  float mel_hi = run_log10f((float)((double)top / 700.0 + 1.0)) * 2595.0f;
  int n = t.num_bins > 0 ? t.num_bins : 0;
  t.fall_band.assign(n, 0);
  t.rise_band.assign(n, 0);
  t.fall_weight.assign(n, 0.0f);
  t.rise_weight.assign(n, 0.0f);
  float mstep = (float)((double)(mel_hi - mel_lo) / ((double)num_bands + 1.0));
  float df = (float)(((double)fs * 0.5) / (double)half);
  float f = 0.0f;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < num_bands; ++j) {
      float o = std::fma((float)j, mstep, mel_lo);
      float lo = edge_hz(o), mid = edge_hz(o + mstep), hi = edge_hz((o + mstep) + mstep);
      if (lo < f && f <= mid) {
        t.rise_band[i] = (int16_t)j;
        t.rise_weight[i] = (f - lo) / (mid - lo);
        break;
      } else if (mid < f && f <= hi) {
        t.fall_band[i] = (int16_t)j;
        t.fall_weight[i] = (hi - f) / (hi - mid);
      } else if (f < fmin || f > top) {
        break;
      }
    }
    f += df;
  }
  return t;
}

inline std::vector<float> mag2bank(const Tables& t, const std::vector<float>& mag) {
  std::vector<float> bank(t.num_bands, 0.0f);
  for (int i = 0; i < t.num_bins; ++i) {
    bank[t.fall_band[i]] = std::fma(mag[i], t.fall_weight[i], bank[t.fall_band[i]]);
    bank[t.rise_band[i]] = std::fma(mag[i], t.rise_weight[i], bank[t.rise_band[i]]);
  }
  return bank;
}

inline std::vector<float> bank2mag(const Tables& t, const std::vector<float>& bank) {
  std::vector<float> mag(t.num_bins > 0 ? t.num_bins : 0);
  for (int i = 0; i < t.num_bins; ++i) {
    float rise = bank[t.rise_band[i]] * t.rise_weight[i];
    mag[i] = std::fma(bank[t.fall_band[i]], t.fall_weight[i], rise);
  }
  return mag;
}

}  // namespace fltbankmel_model
