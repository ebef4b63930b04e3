// Fixed-point mel filterbank: the tables, the two modes, the spectrum path and the
// channel accumulation that both compute functions share.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "dsp/htk_filterbank_internal.h"
#include "dyx_numeric.h"
#include "filterbank.h"
#include "platform/arith.h"
#include "platform/diag.h"

namespace dyx::htk {

namespace {

constexpr float kLn2 = std::bit_cast<float>(0x3F317218u);      // 0.6931472
constexpr float kHamA = std::bit_cast<float>(0x3F0A3D71u);     // 0.54
constexpr float kHamB = std::bit_cast<float>(0x3EEB851Fu);     // 0.46
constexpr uint8_t kPreemphasis = 248;                          // 0.96875 in Q8
// lower_channel is int16 and holds channel indices up to num_channels.
constexpr int kMaxChannels = INT16_MAX;

// v * 256 clamped to 0 ... 255, rounded half away from zero; a NaN gives 0.
inline uint8_t q8(float v) {
  float r = v * 256.0f;
  if (r > 255.0f) return 255;
  if (r < 0.0f) return 0;
  return static_cast<uint8_t>(f2i_round_away_sat(r));
}

// ln(1 + i * resolution), that is ln(1 + f/700), by the table logarithm.
inline float log_term(float resolution, float i) {
  return dyx_fast_log2(std::fma(resolution, i, 1.0f)) * kLn2;
}
inline float mel_of_bin(float resolution, float i) { return log_term(resolution, i) * 1127.0f; }

// FCVTZS from double to int64: truncate, saturate, NaN gives 0.
inline int64_t f2i64_trunc_sat(double x) {
  if (x != x) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

void release(htk_qfixed_filterbank_t* inst) {
  free(inst->centre_mels);
  free(inst->lower_channel);
  free(inst->lower_weight);
  release_frame_mode(inst);
  free(inst->power);
  free(inst);
}

void build_window(uint8_t* window) {
  const float a = static_cast<float>(2.0 * std::numbers::pi / 511.0);
  for (int i = 0; i < kFrame; ++i)
    window[i] = q8(std::fma(-dyx_fast_cos(static_cast<float>(i) * a), kHamB, kHamA));
}

void build_maps(htk_qfixed_filterbank_t* inst) {
  const int32_t nc = inst->num_channels;
  const float fr = inst->freq_resolution;
  const float mhi = mel_of_bin(fr, 256.0f);
  for (int32_t j = 0; j <= nc; ++j)
    inst->centre_mels[j] = mhi * (static_cast<float>(j + 1) / static_cast<float>(nc + 1));

  // The channel counter carries over from bin to bin and is never reset.
  int32_t q = 1;
  for (int k = 1; k <= kHalf; ++k) {
    if (k < kLowBin || k > kHighBin) {
      inst->lower_channel[k - 1] = -1;
      continue;
    }
    const float m = mel_of_bin(fr, static_cast<float>(k - 1));
    while (q <= nc + 1 && inst->centre_mels[q - 1] < m) ++q;
    inst->lower_channel[k - 1] = static_cast<int16_t>(q - 1);
  }

  for (int i = 0; i < kHalf; ++i) {
    const int k = i + 1;
    if (k < kLowBin || k > kHighBin) {
      inst->lower_weight[i] = 0;
      continue;
    }
    const int q = inst->lower_channel[i];
    const float* c = inst->centre_mels;
    const float u = std::fma(-log_term(fr, static_cast<float>(i)), 1127.0f, c[q]);
    // The scale starts at mel 0 below the first centre.
    const float w = q > 0 ? u / (c[q] - c[q - 1]) : u / c[0];
    inst->lower_weight[i] = q8(w);
  }
}

}  // namespace

// Channel accumulation and logarithms: the power of bin k goes with the maps of bin
// k - 1, w/256 of 4e to the lower channel and the rest to the upper one. Neighbouring
// bins mostly share their lower channel: over such a run the two channel sums stay in
// registers, taking the same additions in the same order as out[] would.
DYX_FMA_CLONES void accumulate_channels(const htk_qfixed_filterbank_t* inst, float* out) {
  const int32_t nc = inst->num_channels;
  const uint32_t* power = inst->power;
  const int16_t* channel = inst->lower_channel;
  const uint8_t* weight = inst->lower_weight;
  for (int32_t j = 0; j < nc; ++j) out[j] = 0.0f;
  for (int k = kLowBin; k < kHighBin;) {
    const int b = channel[k - 1];
    float lower = b > 0 ? out[b - 1] : 0.0f;
    float upper = b < nc ? out[b] : 0.0f;
    do {
      const uint32_t e = power[k];
      const float t = static_cast<float>(weight[k - 1] * (e >> 6));
      lower += t;
      upper += static_cast<float>(e << 2) - t;
      ++k;
    } while (k < kHighBin && channel[k - 1] == b);
    if (b > 0) out[b - 1] = lower;
    if (b < nc) out[b] = upper;
  }
  for (int32_t j = 0; j < nc; ++j)
    out[j] = out[j] < 3.0f ? 0.0f : std::fma(dyx_fast_log2(out[j]), kLn2, 4.0f);
}

}  // namespace dyx::htk

using namespace dyx::htk;

DYX_API DYX_FMA_CLONES htk_qfixed_filterbank_t* htk_qfixed_filterbank_init(int num_channels,
                                                                           int half_size,
                                                                           int fft_mode, float fs) {
  dyx_logtab_init();
  if (half_size != kHalf) {
    dyx_log("htk_qfixed_filterbank_init", 292, "801 Error:htk_qfixed_filterbank_init Failed\n");
    return nullptr;
  }
  // Refused without a line: no channel, more channels than the maps can name, no
  // positive sampling rate.
  if (num_channels < 1 || num_channels > kMaxChannels || !(fs > 0.0f)) return nullptr;

  auto* inst = static_cast<htk_qfixed_filterbank_t*>(calloc(1, sizeof(htk_qfixed_filterbank_t)));
  if (!inst) return nullptr;
  inst->half_size = kHalf;
  inst->fft_size = kFrame;
  inst->num_channels = num_channels;
  inst->sample_rate = dyx::f2i_trunc_sat(fs);
  inst->low_bin = kLowBin;
  inst->high_bin = kHighBin;
  inst->use_power = 1;
  inst->take_logs = 1;
  inst->preemphasis = kPreemphasis;
  inst->with_fft = fft_mode > 0 ? 1 : 0;

  inst->sample_period = f2i64_trunc_sat(10000000.0 / static_cast<double>(fs));
  inst->freq_resolution =
      10000000.0f / (static_cast<float>(inst->sample_period * kFrame) * 700.0f);

  inst->centre_mels = static_cast<float*>(calloc((size_t)num_channels + 1, sizeof(float)));
  inst->lower_channel = static_cast<int16_t*>(calloc(kHalf, sizeof(int16_t)));
  inst->lower_weight = static_cast<uint8_t*>(calloc(kHalf, sizeof(uint8_t)));
  inst->power = static_cast<uint32_t*>(calloc(kHalf, sizeof(uint32_t)));
  bool ok = inst->centre_mels && inst->lower_channel && inst->lower_weight && inst->power;
  if (ok && inst->with_fft) {
    ok = allocate_frame_mode(inst);
    if (ok) build_window(inst->window);
  }
  if (!ok) {
    release(inst);
    return nullptr;
  }
  build_maps(inst);
  return inst;
}

DYX_API int htk_qfixed_filterbank_destroy(htk_qfixed_filterbank_t* inst) {
  if (!inst) {
    dyx_log("htk_qfixed_filterbank_destroy", 430, "802 Error: htk_qfixed_filterbank_destroy Failed\n");
    return 0;
  }
  release(inst);
  return 0;
}

DYX_API void htk_qfixed_filterbank_compute_bank_fft(htk_qfixed_filterbank_t* inst,
                                                   const int32_t* spectrum, float* out) {
  if (!inst || !spectrum || inst->with_fft != 0 || !out) {
    dyx_log("htk_qfixed_filterbank_compute_bank_fft", 512,
            "802 Error: htk_qfixed_filterbank_init Failed\n");
    return;
  }
  // Complex pairs from index 0, each part scaled down by 4 before it is squared.
  for (int i = 0; i < kHalf; ++i) {
    const uint32_t re = static_cast<uint32_t>(spectrum[2 * i] >> 2);
    const uint32_t im = static_cast<uint32_t>(spectrum[2 * i + 1] >> 2);
    inst->power[i] = re * re + im * im;
  }
  accumulate_channels(inst, out);
}
