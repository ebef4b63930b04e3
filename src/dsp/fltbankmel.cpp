// Float mel filterbank: triangles equally spaced on 2595 log10(1 + f/700) between a
// lower and an upper frequency, held per bin as a falling and a rising edge.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filterbank.h"
#include "platform/arith.h"

namespace {

// Band indices are int16 in the record.
constexpr int kMaxBands = INT16_MAX;

float mel_of(float hz) { return log10f((float)((double)hz / 700.0 + 1.0)) * 2595.0f; }

// Inverse of the mel scale: (10^(m/2595) - 1) * 700, the power in single precision.
float hz_of(float mel) { return (float)(((double)powf(10.0f, mel / 2595.0f) - 1.0) * 700.0); }

// The three corners of band j in Hz.
struct Edges {
  float lo, mid, hi;
};

void release(FltBankMelSt* st) {
  free(st->fall_band);
  free(st->rise_band);
  free(st->fall_weight);
  free(st->rise_weight);
  free(st);
}

}  // namespace

DYX_API DYX_FMA_CLONES FltBankMelSt* FltBankMel_init(int fft_length, int num_bands, float fs, float fmin,
                                     float fmax) {
  // Refused: no band, no positive rate, and a band range that is empty once the
  // defaults for fmin and fmax are applied.
  if (num_bands < 1 || num_bands > kMaxBands || !(fs > 0.0f)) return nullptr;
  const float lowest = fmin > 0.0f ? fmin : 0.0f;
  const float top = fmax > 0.0f ? fmax : (float)((double)fs * 0.5);
  if (!(lowest < top)) return nullptr;

  const int32_t half = fft_length / 2;
  const int32_t num_bins = half + 1;
  // Each array holds at most INT32_MAX bytes.
  if ((int64_t)num_bins * (int64_t)sizeof(float) > INT32_MAX) return nullptr;

  const float mel_lo = fmin > 0.0f ? mel_of(fmin) : 0.0f;
  const float mel_hi = mel_of(top);

  FltBankMelSt* st = static_cast<FltBankMelSt*>(calloc(1, sizeof *st));
  if (!st) return nullptr;
  st->num_bins = num_bins;
  st->num_bands = num_bands;
  if (num_bins <= 0) return st;

  const size_t n = (size_t)num_bins;
  st->fall_band = static_cast<int16_t*>(calloc(n, sizeof(int16_t)));
  st->rise_band = static_cast<int16_t*>(calloc(n, sizeof(int16_t)));
  st->fall_weight = static_cast<float*>(calloc(n, sizeof(float)));
  st->rise_weight = static_cast<float*>(calloc(n, sizeof(float)));
  // The corners depend on the band alone: computed once instead of for every bin.
  Edges* edges = static_cast<Edges*>(malloc((size_t)num_bands * sizeof(Edges)));
  if (!st->fall_band || !st->rise_band || !st->fall_weight || !st->rise_weight || !edges) {
    free(edges);
    release(st);
    return nullptr;
  }

  const float mstep = (float)((double)(mel_hi - mel_lo) / ((double)num_bands + 1.0));
  const float df = (float)(((double)fs * 0.5) / (double)half);
  for (int j = 0; j < num_bands; ++j) {
    const float o = std::fma((float)j, mstep, mel_lo);
    const float o1 = o + mstep;
    edges[j] = {hz_of(o), hz_of(o1), hz_of(o1 + mstep)};
  }

  float f = 0.0f;
  for (size_t i = 0; i < n; ++i, f += df) {
    for (int j = 0; j < num_bands; ++j) {
      const Edges& e = edges[j];
      if (e.lo < f && f <= e.mid) {
        st->rise_band[i] = (int16_t)j;
        st->rise_weight[i] = (f - e.lo) / (e.mid - e.lo);
        break;
      }
      if (e.mid < f && f <= e.hi) {
        // Where rounding lets a bin meet two falling edges, the later band's stays.
        st->fall_band[i] = (int16_t)j;
        st->fall_weight[i] = (e.hi - f) / (e.hi - e.mid);
      } else if (f < fmin || f > top) {
        break;
      }
    }
  }
  free(edges);
  return st;
}

DYX_API int FltBankMel_destroy(FltBankMelSt* st) {
  if (st) release(st);
  return 0;
}

DYX_API DYX_FMA_CLONES void FltBankMel_mag2bank(const FltBankMelSt* st, const float* mag, float* bank) {
  for (int j = 0; j < st->num_bands; ++j) bank[j] = 0.0f;
  const size_t n = st->num_bins > 0 ? (size_t)st->num_bins : 0;
  for (size_t i = 0; i < n; ++i) {
    float& fall = bank[st->fall_band[i]];
    fall = std::fma(mag[i], st->fall_weight[i], fall);
    float& rise = bank[st->rise_band[i]];
    rise = std::fma(mag[i], st->rise_weight[i], rise);
  }
}

DYX_API DYX_FMA_CLONES void FltBankMel_bank2mag(const FltBankMelSt* st, const float* bank, float* mag) {
  const size_t n = st->num_bins > 0 ? (size_t)st->num_bins : 0;
  for (size_t i = 0; i < n; ++i)
    mag[i] = std::fma(bank[st->fall_band[i]], st->fall_weight[i],
                      bank[st->rise_band[i]] * st->rise_weight[i]);
}
