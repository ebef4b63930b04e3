// Fixed-point mel filterbank, frame path: mean removal, pre-emphasis and window in
// Q8, block normalisation, the 512-point fixed-point FFT, the power spectrum and the
// channels.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dsp/htk_filterbank_internal.h"
#include "dyx_fft.h"
#include "platform/arith.h"
#include "platform/diag.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;

namespace dyx::htk {

namespace {

// The normalised block's peak bound before the FFT.
constexpr float kPeakBound = 8192.0f;
// The shift of the block lies in kMinShift ... kMaxShift: the peak is at least 1 and
// below 2^31 + 1.
constexpr int kMinShift = -19;
constexpr int kMaxShift = 13;

// Four window bytes as four lanes: byte k is lane k of the little-endian word, taken
// by moving it to the top of a lane and back down.
inline L::i32x4 window_lanes(const uint8_t* w) {
  uint32_t word;
  std::memcpy(&word, w, sizeof word);
  alignas(16) static constexpr int32_t kLift[4] = {1 << 24, 1 << 16, 1 << 8, 1};
  L::i32x4 v = L::mul(L::dup(static_cast<int32_t>(word)), L::load_i32x4(kLift));
  return L::as_i32(L::shr<24>(L::as_u32(v)));
}

// Mean removal, pre-emphasis and window in one pass over the frame:
// x[i] = ((f[i] - mean) * 256 - pre * (f[i - 1] - mean)) * window[i], and for i = 0
// the pre-emphasis of f[0] by itself. Each value depends on the frame alone, so the
// order of the blocks does not change it. Returns the peak magnitude as a float.
DYX_AVX2_CLONES float shape_frame(const int16_t* frame, const uint8_t* window, uint8_t pre,
                                  int32_t* x) {
  L::i32x4 acc = L::dup(0);
  for (int i = 0; i < kFrame; i += 4) acc = L::add(acc, L::widen_i16(L::load_i16x4(frame + i)));
  const int32_t sum = L::sum_lanes(acc);
  const L::i32x4 mean = L::dup(sum / kFrame);
  const L::i32x4 coeff = L::dup(static_cast<int32_t>(pre));

  L::i32x4 hi = L::dup(INT32_MIN), lo = L::dup(INT32_MAX);
  // Block 0 takes x[0] as its own predecessor.
  for (int i = kFrame - 4; i >= 0; i -= 4) {
    const L::i32x4 cur = L::sub(L::widen_i16(L::load_i16x4(frame + i)), mean);
    const L::i32x4 prev = i > 0 ? L::sub(L::widen_i16(L::load_i16x4(frame + i - 1)), mean)
                                : L::ext<3>(L::dup(L::get_lane<0>(cur)), cur);
    L::i32x4 y = L::sub(L::shl<8>(cur), L::mul(coeff, prev));
    y = L::mul(y, window_lanes(window + i));
    L::store(x + i, y);
    hi = L::max(hi, y);
    lo = L::min(lo, y);
  }

  alignas(16) int32_t tops[4], bottoms[4];
  L::store(tops, hi);
  L::store(bottoms, lo);
  int64_t peak = 0;
  for (int k = 0; k < 4; ++k) {
    peak = tops[k] > peak ? tops[k] : peak;
    peak = -static_cast<int64_t>(bottoms[k]) > peak ? -static_cast<int64_t>(bottoms[k]) : peak;
  }
  return static_cast<float>(peak);
}

// The shift that brings the peak P (at least 1) to at most 8192: the largest s >= 0
// with P * 2^s <= 8192, or, from 8192 up, -h with h the smallest for which P / 2^h < 8192.
int block_shift(float peak) {
  int s = 0;
  if (peak < kPeakBound) {
    while (peak * 2.0f <= kPeakBound) {
      peak *= 2.0f;
      ++s;
    }
  } else {
    do {
      peak *= 0.5f;
      --s;
    } while (peak >= kPeakBound);
  }
  return s;
}

template <int s>
void shift_block(int32_t* x) {
  for (int i = 0; i < kFrame; i += 4) {
    if constexpr (s > 0) {
      L::store(x + i, L::shl<s>(L::load_i32x4(x + i)));
    } else if constexpr (s < 0) {
      L::store(x + i, L::shr<-s>(L::load_i32x4(x + i)));
    }
  }
}

// Power with the spectrum taken at 2^-e (e > 0: arithmetic right shift; else left):
// bin 0 holds Re X0 and Re X256, bins 1 ... 255 their real and imaginary parts, the
// first 252 of them four at a time.
template <int e>
L::i32x4 scaled(L::i32x4 v) {
  if constexpr (e > 0) {
    return L::shr<e>(v);
  } else if constexpr (e < 0) {
    return L::shl<-e>(v);
  } else {
    return v;
  }
}
template <int e>
uint32_t scaled(int32_t v) {
  if constexpr (e > 0) {
    return static_cast<uint32_t>(v >> e);
  } else {
    return static_cast<uint32_t>(v) << -e;
  }
}
template <int e>
void power_spectrum(const int32_t* spec, uint32_t* power) {
  const uint32_t r0 = scaled<e>(spec[0]), r256 = scaled<e>(spec[kFrame - 1]);
  power[0] = r0 * r0 + r256 * r256;
  int j = 1;
  for (; j <= kHalf - 4; j += 4) {
    const L::i32x4x2 z = L::load_deinterleave2(spec + 2 * j - 1);
    const L::i32x4 re = scaled<e>(z.val[0]), im = scaled<e>(z.val[1]);
    L::store(power + j, L::as_u32(L::mla(L::mul(re, re), im, im)));
  }
  for (; j < kHalf; ++j) {
    const uint32_t re = scaled<e>(spec[2 * j - 1]), im = scaled<e>(spec[2 * j]);
    power[j] = re * re + im * im;
  }
}

template <int... k>
constexpr auto shift_table(std::integer_sequence<int, k...>) {
  return std::array<void (*)(int32_t*), sizeof...(k)>{&shift_block<k + kMinShift>...};
}
template <int... k>
constexpr auto power_table(std::integer_sequence<int, k...>) {
  return std::array<void (*)(const int32_t*, uint32_t*), sizeof...(k)>{
      &power_spectrum<k + kMinShift + 9>...};
}
constexpr auto kShifts = shift_table(std::make_integer_sequence<int, kMaxShift - kMinShift + 1>{});
constexpr auto kPowers = power_table(std::make_integer_sequence<int, kMaxShift - kMinShift + 1>{});

// out[j] = (add[j] + out[j]) * mul[j].
void add_mul(const float* add, const float* mul, float* out, int32_t n) {
  int32_t j = 0;
  if (n >= 4) {
    for (; j <= n - 4; j += 4) {
      const L::f32x4 sum = L::add(L::load_f32x4(add + j), L::load_f32x4(out + j));
      L::store(out + j, L::mul(sum, L::load_f32x4(mul + j)));
    }
  }
  for (; j < n; ++j) out[j] = (add[j] + out[j]) * mul[j];
}

}  // namespace

bool allocate_frame_mode(htk_qfixed_filterbank_t* inst) {
  inst->fft = dyx_fft_fix_init(kFrame);
  inst->frame_buffer = static_cast<int32_t*>(calloc(kFrame, sizeof(int32_t)));
  inst->spectrum = static_cast<int32_t*>(calloc(kFrame, sizeof(int32_t)));
  inst->window = static_cast<uint8_t*>(calloc(kFrame, sizeof(uint8_t)));
  return inst->fft && inst->frame_buffer && inst->spectrum && inst->window;
}

void release_frame_mode(htk_qfixed_filterbank_t* inst) {
  free(inst->spectrum);
  free(inst->window);
  if (inst->fft) dyx_fft_fix_destroy(inst->fft);
  free(inst->frame_buffer);
}

}  // namespace dyx::htk

using namespace dyx::htk;

DYX_API void htk_qfixed_filterbank_compute_bank(htk_qfixed_filterbank_t* inst, const float* add,
                                               const float* mul, const int16_t* frame,
                                               float* out) {
  if (!inst || !frame || inst->with_fft != 1 || !out) {
    dyx_log("htk_qfixed_filterbank_compute_bank", 475,
            "802 Error: htk_qfixed_filterbank_init Failed\n");
    return;
  }
  int32_t* x = inst->frame_buffer;
  float peak = shape_frame(frame, inst->window, inst->preemphasis, x);
  const int s = block_shift(peak < 1.0f ? 1.0f : peak);
  kShifts[s - kMinShift](x);
  dyx_fft_fix(inst->fft, x, inst->spectrum);
  kPowers[s - kMinShift](inst->spectrum, inst->power);
  accumulate_channels(inst, out);
  if (add) add_mul(add, mul, out, inst->num_channels);
}

