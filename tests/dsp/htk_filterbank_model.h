// Scalar model of the fixed-point mel filterbank, step by step: the tables, the frame
// path (its FFT step is the library's own dyx_fft_fix) and the spectrum path.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "dyx_fft.h"
#include "dyx_numeric.h"
#include "platform/arith.h"

namespace htk_model {

// Rebuilds the filterbank's results with plain loops, so the tests can compare them bit for bit.
// tables() derives the window, the channel centres and the bin maps from the channel count and
// rate. frame() takes 512 samples through normalisation and FFT to a power spectrum, while
// spectrum() starts from a given transform. Both end in channels(), which splits a bin between two
// neighbouring channels and takes logarithms.
constexpr float kLn2 = std::bit_cast<float>(0x3F317218u);

// The upper limit is tested before rounding, so 1.0, which scales to 256, gives 255 instead of
// wrapping to 0. NaN fails both comparisons and gives 0.
inline uint8_t q8(float v) {
  float r = v * 256.0f;
  if (r > 255.0f) return 255;
  if (r < 0.0f) return 0;
  if (r != r) return 0;
  return (uint8_t)std::lround(r);  // halves away from zero
}

struct Tables {
  int nc = 0;
  int64_t sample_period = 0;
  float freq_resolution = 0;
  std::vector<float> centre_mels;
  int16_t lower_channel[256];
  uint8_t lower_weight[256];
  uint8_t window[512];
};

inline Tables tables(int nc, float fs) {
  Tables t;
  t.nc = nc;
  t.sample_period = (int64_t)(10000000.0 / (double)fs);
  t.freq_resolution = 10000000.0f / (((float)(t.sample_period * 512)) * 700.0f);
  const float fr = t.freq_resolution;
  const float a = (float)(2.0 * std::numbers::pi / 511.0);
  for (int i = 0; i < 512; ++i) {
    float c = dyx_fast_cos((float)i * a);
    t.window[i] = q8(std::fma(-c, std::bit_cast<float>(0x3EEB851Fu), std::bit_cast<float>(0x3F0A3D71u)));
  }
  float mhi = (dyx_fast_log2(std::fma(fr, 256.0f, 1.0f)) * kLn2) * 1127.0f;
  t.centre_mels.resize(nc + 1);
  // One entry more than there are channels: the last, j = nc, is the top edge mhi itself.
  for (int j = 0; j <= nc; ++j) t.centre_mels[j] = mhi * ((float)(j + 1) / (float)(nc + 1));
  // q carries over from bin to bin because m rises with k. The entry stored is the number of
  // centres below the bin, from 0 to nc.
  int q = 1;
  for (int k = 1; k <= 256; ++k) {
    if (k < 2) {
      t.lower_channel[k - 1] = -1;
      continue;
    }
    float m = (dyx_fast_log2(std::fma(fr, (float)(k - 1), 1.0f)) * kLn2) * 1127.0f;
    while (q <= nc + 1 && t.centre_mels[q - 1] < m) ++q;
    t.lower_channel[k - 1] = (int16_t)(q - 1);
  }
  for (int i = 0; i < 256; ++i) {
    if (i + 1 < 2) {
      t.lower_weight[i] = 0;
      continue;
    }
    int q = t.lower_channel[i];
    float L = dyx_fast_log2(std::fma(fr, (float)i, 1.0f)) * kLn2;
    float u = std::fma(-L, 1127.0f, t.centre_mels[q]);
    // The lower channel's share: the distance up to the next centre over the gap between centres.
    // Below the first centre the gap starts at 0 mel.
    float w = q > 0 ? u / (t.centre_mels[q] - t.centre_mels[q - 1]) : u / t.centre_mels[0];
    t.lower_weight[i] = q8(w);
  }
  return t;
}

// What the frame path leaves behind, for the tests to compare.
struct Result {
  std::vector<float> out;
  int32_t block[512];  // the normalised block given to the FFT
  uint32_t power[256];
  int shift;           // s of the block normalisation
};

inline void channels(const Tables& t, const uint32_t* power, float* out) {
  for (int j = 0; j < t.nc; ++j) out[j] = 0.0f;
  for (int k = 2; k < 256; ++k) {
    uint32_t e = power[k];
    int b = t.lower_channel[k - 1];
    uint32_t w = t.lower_weight[k - 1];
    // This is w/256 of 4e in integers: e = 196 and w = 1 give 1 * (196 >> 6) = 3 to the lower
    // channel and 784 - 3 = 781 to the upper.
    float tl = (float)(uint32_t)(w * (e >> 6));
    if (b > 0) out[b - 1] += tl;
    if (b < t.nc) out[b] += (float)(uint32_t)(e << 2) - tl;
  }
  for (int j = 0; j < t.nc; ++j)
    out[j] = out[j] < 3.0f ? 0.0f : std::fma(dyx_fast_log2(out[j]), kLn2, 4.0f);
}

inline Result frame(const Tables& t, const int16_t* in, const float* add, const float* mul) {
  Result r;
  int32_t* x = r.block;
  int32_t sum = 0;
  for (int i = 0; i < 512; ++i) sum += (x[i] = in[i]);
  int32_t mean = sum / 512;
  for (int i = 0; i < 512; ++i) x[i] -= mean;
  // Runs downwards so that x[i - 1] is still the unfiltered sample; x[0] has no predecessor and
  // uses itself, hence last.
  for (int i = 511; i >= 1; --i) x[i] = x[i] * 256 - 248 * x[i - 1];
  x[0] = x[0] * 256 - 248 * x[0];
  for (int i = 0; i < 512; ++i) x[i] = (int32_t)((uint32_t)x[i] * t.window[i]);
  int64_t big = 0;
  for (int i = 0; i < 512; ++i) big = std::max<int64_t>(big, x[i] < 0 ? -(int64_t)x[i] : x[i]);
  // The floor of 1 lets the doubling loop end on an all-zero block, at s = 13.
  float P = std::max((float)big, 1.0f);
  int s = 0;
  if (P < 8192.0f) {
    while (std::ldexp(P, s + 1) <= 8192.0f) ++s;
    for (int i = 0; i < 512; ++i) x[i] = (int32_t)((uint32_t)x[i] << s);
  } else {
    int h = 1;
    while (std::ldexp(P, -h) >= 8192.0f) ++h;
    for (int i = 0; i < 512; ++i) x[i] >>= h;
    s = -h;
  }
  r.shift = s;
  int32_t spec[512];
  dyx_fft_fix_table* fft = dyx_fft_fix_init(512);
  dyx_fft_fix(fft, x, spec);
  dyx_fft_fix_destroy(fft);
  // Takes back the block shift s along with 9 fixed bits; a loud block with s below -9 makes E
  // negative, and sh then shifts left.
  const int E = s + 9;
  auto sh = [E](int32_t v) { return E > 0 ? (uint32_t)(v >> E) : (uint32_t)v << -E; };
  r.power[0] = sh(spec[0]) * sh(spec[0]) + sh(spec[511]) * sh(spec[511]);
  for (int j = 1; j < 256; ++j)
    r.power[j] = sh(spec[2 * j - 1]) * sh(spec[2 * j - 1]) + sh(spec[2 * j]) * sh(spec[2 * j]);
  r.out.resize(t.nc);
  channels(t, r.power, r.out.data());
  if (add)
    for (int j = 0; j < t.nc; ++j) r.out[j] = (add[j] + r.out[j]) * mul[j];
  return r;
}


inline std::vector<float> spectrum(const Tables& t, const int32_t* spec, uint32_t* power) {
  // Real and imaginary parts sit at 2i and 2i + 1 here, whereas frame() reads bin j from 2j - 1
  // and 2j.
  for (int i = 0; i < 256; ++i) {
    uint32_t re = (uint32_t)(spec[2 * i] >> 2), im = (uint32_t)(spec[2 * i + 1] >> 2);
    power[i] = re * re + im * im;
  }
  std::vector<float> out(t.nc);
  channels(t, power, out.data());
  return out;
}

}  // namespace htk_model
