// Automatic gain control core: subframe statistics, static gain curve with soft
// knees, smoothed gain track and ramped gain application for one float channel.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dyx_numeric.h"
#include "numeric/fastexp.h"
#include "platform/arith.h"
#include "platform/diag.h"
#include "platform/lanes.h"
#include "tambrel_agc.h"

namespace L = dyx::lanes;

namespace {

constexpr float kLn2 = std::bit_cast<float>(0x3F317218u);      // 0.6931472
constexpr float kGainFloor = std::bit_cast<float>(0x3A83126Fu); // 0.001
constexpr float kStartupStep = 16.0f;                           // ms counted per frame

enum class Mode { kPeak, kQuiet, kNearFloor, kNormal };

// 32-bit products that wrap instead of overflowing.
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Truncating quotient that never traps (0 for a zero divisor, wraps for INT32_MIN / -1).
inline int32_t safe_div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  return a / b;
}

// Weight of the new target in one smoothing step: `samples` is the step's length
// times the factor (an int32 product), denom the time constant times the rate.
inline float smoothing(int32_t samples, float denom) {
  return 1.0f - expf(static_cast<float>(samples) / denom);
}

// A slope whose two defining knees coincide is taken as unity.
inline float slope(float num, float den) { return den == 0.0f ? 1.0f : num / den; }

// Clamps to +-maxf; a NaN stays. Written as two selects so that it compiles without
// branches.
inline float saturate(float v, float maxf) {
  v = maxf < v ? maxf : v;
  return -maxf > v ? -maxf : v;
}

inline float gain_sample(float g, float x, float mgl, float maxf) {
  return saturate((g * x) * mgl, maxf);
}

// Gain application for one run of samples: each of the first n_ramp samples adds
// step to g before use, the rest keep the gain reached. n_total is a multiple of 4
// (init makes every subframe so); in may equal out.
void apply_gain(const float* in, float* out, int32_t n_ramp, int32_t n_total, float g,
                float step, float mgl, float maxf) {
  int32_t n = 0;
  for (; n < n_ramp; ++n) {
    g = g + step;
    out[n] = gain_sample(g, in[n], mgl, maxf);
  }
  for (; n < n_total && (n & 3) != 0; ++n) out[n] = gain_sample(g, in[n], mgl, maxf);
  // Constant gain four at a time; FMIN/FMAX saturate exactly as gain_sample does.
  const L::f32x4 gv = L::dup(g);
  const L::f32x4 hi = L::dup(maxf);
  const L::f32x4 lo = L::dup(-maxf);
  for (; n + 4 <= n_total; n += 4) {
    L::f32x4 v = L::mul(L::mul(gv, L::load_f32x4(in + n)), mgl);
    L::store(out + n, L::max(L::min(v, hi), lo));
  }
}

// Per-subframe ramps of four consecutive subframes of S samples, run side by side
// so that their four gain chains overlap; each chain is the one apply_gain runs.
void apply_ramps4(const float* in, float* out, int32_t S, const float* gt, float fs_len,
                  float mgl, float maxf) {
  float g0 = gt[0], g1 = gt[1], g2 = gt[2], g3 = gt[3];
  const float s0 = (gt[1] - gt[0]) / fs_len, s1 = (gt[2] - gt[1]) / fs_len;
  const float s2 = (gt[3] - gt[2]) / fs_len, s3 = (gt[4] - gt[3]) / fs_len;
  const float* in1 = in + S;
  const float* in2 = in1 + S;
  const float* in3 = in2 + S;
  float* out1 = out + S;
  float* out2 = out1 + S;
  float* out3 = out2 + S;
  for (int32_t j = 0; j < S; ++j) {
    g0 = g0 + s0;
    g1 = g1 + s1;
    g2 = g2 + s2;
    g3 = g3 + s3;
    out[j] = gain_sample(g0, in[j], mgl, maxf);
    out1[j] = gain_sample(g1, in1[j], mgl, maxf);
    out2[j] = gain_sample(g2, in2[j], mgl, maxf);
    out3[j] = gain_sample(g3, in3[j], mgl, maxf);
  }
}

inline float lane_max(L::f32x4 v) {
  return dyx::arm::fmax(dyx::arm::fmax(L::get_lane<0>(v), L::get_lane<1>(v)),
                        dyx::arm::fmax(L::get_lane<2>(v), L::get_lane<3>(v)));
}

// The static curve for level x; ln10 is dyx_fast_log2(10) * ln 2, which a frame
// computes once for all its evaluations.
float curve_gain(const tambrelAgcCoreSt* st, float x, float ln10) {
  const float th1 = st->fRth1;
  const float th2 = st->fRth2;
  const float kl = st->k_low;
  const float kh = st->k_high;
  float y;
  if (x < th1 - 3.0f) {
    y = std::fma(x - th1, kl, th1);
  } else if (x < th1 + 3.0f) {
    float d = (x - th1) - 3.0f;
    y = ((1.0f - kl) * d) * d / 12.0f + x;
  } else if (x < th2 - 3.0f) {
    y = x;
  } else if (x < th2 + 3.0f) {
    float u = (x - th2) + 3.0f;
    y = ((kh - 1.0f) * u) * u / 12.0f + x;
  } else {
    y = std::fma(kh, x - th2, th2);
  }
  if (x > 0.0f) y = -(st->max_gain + x);

  const float g_db = y - x;
  const double e = dyx::fast_exp_f((ln10 * g_db) / 20.0f);
  if (e > static_cast<double>(kGainFloor)) return static_cast<float>(e);
  return kGainFloor;
}

}  // namespace

extern "C" {

tambrelAgcCoreSt* tambrel_agc_init(int32_t frame_len, int32_t sample_rate,
                                   const tambrelAgcParam* param) {
  static const char* const kFunc = "tambrel_agc_init";
  tambrelAgcCoreSt* st = static_cast<tambrelAgcCoreSt*>(calloc(1, sizeof *st));
  if (!st) return nullptr;
  st->frame_len = frame_len;

  int32_t bits = param->bit_rate;
  if (bits != 16 && bits != 24 && bits != 32) bits = 16;
  st->maxval = static_cast<int32_t>((1u << (bits - 1)) - 1u);
  st->log10_maxval = log10f(static_cast<float>(st->maxval));

  int32_t frm_num = param->frm_num;
  st->frm_num = frm_num;
  if (frm_num <= 0 || frm_num > frame_len)
    dyx_log(kFunc, 68, "Error in agc init frm_num must > 1 && < %d\n", frame_len);
  int32_t sub = safe_div(frame_len, frm_num);
  st->subframe_len = sub;
  // Negative sizes are refused like sizes that do not divide.
  if (sub % 4 != 0 || wrap_mul(sub, frm_num) != frame_len || frame_len < 0 || frm_num < 0) {
    dyx_log(kFunc, 75,
            "wrong input size for agc, input size[%d] must be a multiple of 16 and "
            "frame_len [%d], subframe_len [%d] = 0\n",
            frame_len, frame_len, sub);
    free(st);
    return nullptr;
  }

  st->max_gain = param->max_gain;
  st->fRth2 = param->fRth2;
  st->fRth1 = param->fRth1;
  st->fRth0 = param->fRth0;
  float max_peak = param->max_peak;
  if (max_peak < st->max_gain + st->fRth2 || st->fRth1 < st->fRth0 || st->fRth2 < st->fRth1) {
    dyx_log(kFunc, 87, "Error,fRth2 + max_gain < 0dB && < max_peak\n\n");
    free(st);
    return nullptr;
  }

  st->startup_count = param->startup_time;
  st->startup_level = param->startup_level;
  st->last_gain = 1.0f;
  st->k_low = slope((st->max_gain + st->fRth1) - st->fRth0, st->fRth1 - st->fRth0);
  st->k_high = slope(-(max_peak - (st->max_gain + st->fRth2)), st->fRth2);

  // The three arrays take 4 * (3 * frm_num + 1) bytes; an empty frame divides into
  // any number of subframes, so a state past INT32_MAX bytes is refused here.
  if (static_cast<int64_t>(sizeof(float)) * (3 * static_cast<int64_t>(frm_num) + 1) > INT32_MAX) {
    free(st);
    return nullptr;
  }
  // frm_num is not negative here, so n + 1 cannot overflow.
  size_t n = static_cast<size_t>(frm_num);
  st->gain_track = static_cast<float*>(calloc(n + 1, sizeof(float)));
  st->rms_target = static_cast<float*>(calloc(n ? n : 1, sizeof(float)));
  st->peak_target = static_cast<float*>(calloc(n ? n : 1, sizeof(float)));
  if (!st->gain_track || !st->rms_target || !st->peak_target) {
    tambrel_agc_destroy(st);
    return nullptr;
  }

  float fs = static_cast<float>(sample_rate);
  float at = param->attack_time;
  float rt = param->release_time;
  int32_t sub_2200 = wrap_mul(sub, -2200);
  st->attack_frame = smoothing(wrap_mul(wrap_mul(sub, frm_num), -2200), fs * at);
  st->attack_sub = smoothing(sub_2200, fs * at);
  st->attack_sub12 = smoothing(sub_2200, (at * 12.0f) * fs);
  st->release_sub = smoothing(sub_2200, fs * rt);
  st->release_sub12 = smoothing(sub_2200, (rt * 12.0f) * fs);
  st->release_frame = smoothing(wrap_mul(wrap_mul(sub, frm_num), -4400), rt * fs);
  st->max_gain_lin = powf(10.0f, st->max_gain / 20.0f);

  st->near_floor_on = static_cast<uint8_t>(param->swSmL0 & 1);
  st->first_drop_on = static_cast<uint8_t>((param->swSmL0 >> 1) & 1);
  return st;
}

void tambrel_agc_destroy(tambrelAgcCoreSt* st) {
  if (!st) return;
  free(st->gain_track);
  free(st->rms_target);
  free(st->peak_target);
  free(st);
}

float gainCal_new(const tambrelAgcCoreSt* st, float x) {
  return curve_gain(st, x, dyx_fast_log2(10.0f) * kLn2);
}

DYX_FMA_CLONES int32_t tambrel_agc_process(const float* in, float* out, tambrelAgcCoreSt* st, int32_t unused,
                            int32_t flag_pull_slow, int32_t flag_cautious,
                            int32_t flag_pull_fast) {
  (void)unused;
  if (!st) return 0;
  const int32_t F = st->frm_num;
  const int32_t S = st->subframe_len;
  float* gt = st->gain_track;
  float* peak = st->peak_target;
  float* rms = st->rms_target;
  const bool pull_slow = flag_pull_slow == 1;
  const bool cautious_flag = flag_cautious == 1;
  bool pull_fast = flag_pull_fast == 1;

  gt[0] = st->last_gain;

  // Subframe peaks and mean squares, four samples at a time (S is a multiple of 4).
  const float r = 1.0f / static_cast<float>(S);
  const L::f32x4 rv = L::dup(r);
  const float lmax = st->log10_maxval;
  const float ln10 = dyx_fast_log2(10.0f) * kLn2;
  float frame_peak = 0.0f;
  for (int32_t i = 0; i < F; ++i) {
    const float* x = in + static_cast<ptrdiff_t>(i) * S;
    L::f32x4 pk = L::dup(0.0f);
    L::f32x4 ms = L::dup(0.0f);
    for (int32_t j = 0; j < S; j += 4) {
      L::f32x4 v = L::load_f32x4(x + j);
      pk = L::max(pk, L::abs(v));
      ms = L::fmla(ms, L::mul(v, v), rv);
    }
    float p = lane_max(pk);
    float m = L::sum_lanes_in_order(ms);
    peak[i] = curve_gain(st, (log10f(p + 1.0f) - lmax) * 20.0f, ln10);
    rms[i] = curve_gain(st, (log10f(m + 1.0f) - 2.0f * lmax) * 10.0f, ln10);
    frame_peak = dyx::arm::fmax(frame_peak, p);
  }
  const float level = (log10f(frame_peak + 1.0f) - lmax) * 20.0f;
  const float g_frame = curve_gain(st, level, ln10);

  st->startup_count = st->startup_count - kStartupStep;
  if (st->startup_count > 0.0f && st->startup_level > level) pull_fast = true;

  Mode mode;
  if (level > st->fRth2) {
    mode = Mode::kPeak;
    for (int32_t i = 0; i < F; ++i)
      if (!(peak[i] < g_frame)) peak[i] = g_frame;
  } else if (level <= st->fRth0) {
    mode = Mode::kQuiet;
  } else if (level < st->fRth0 + 15.0f && st->near_floor_on && !cautious_flag) {
    mode = Mode::kNearFloor;
  } else {
    mode = Mode::kNormal;
  }
  float* target = mode == Mode::kPeak ? peak : rms;

  // Look-ahead: each entry is capped by its successor's value (one subframe ahead).
  for (int32_t k = 0; k + 1 < F; ++k)
    if (target[k] > target[k + 1]) target[k] = target[k + 1];

  // Smoothing weights of a rising and a falling step.
  const bool cautious = pull_slow || cautious_flag || pull_fast;
  float attack = cautious ? st->attack_sub12 : st->attack_sub;
  float release = cautious ? st->release_frame : st->release_sub;
  if (mode == Mode::kNearFloor) {
    attack = st->attack_frame;
    release = st->release_sub12;
  } else if (mode == Mode::kPeak && !st->first_drop_on) {
    release = st->release_frame;
  }
  // The pull draws the track toward 1 / D: 0 dB in total, or -max_gain in normal mode.
  const bool pull = pull_slow || pull_fast;
  const float pull_w = pull_slow ? st->release_sub : st->release_frame;
  const float mgl = st->max_gain_lin;
  const float pull_to = pull_w / (mode == Mode::kNormal ? mgl * mgl : mgl);

  bool marked = false;
  for (int32_t k = 1; k <= F; ++k) {
    const float prev = gt[k - 1];
    const float t = target[k - 1];
    const bool rising = t > prev;
    float g;
    if (!rising && mode == Mode::kPeak && st->first_drop_on && k == 1) {
      g = t;  // the first subframe's drop is taken at once
    } else {
      const float w = rising ? attack : release;
      g = std::fma(1.0f - w, prev, t * w);
    }
    if (!rising && mode == Mode::kPeak) marked = true;
    if (pull) g = pull_to + (1.0f - pull_w) * g;
    gt[k] = g;
  }

  const float maxf = static_cast<float>(st->maxval);
  if (!marked) {
    const float fs_len = static_cast<float>(S);
    int32_t m = 0;
    for (; m + 4 <= F; m += 4) {
      const ptrdiff_t o = static_cast<ptrdiff_t>(m) * S;
      apply_ramps4(in + o, out + o, S, gt + m, fs_len, mgl, maxf);
    }
    for (; m < F; ++m) {
      const ptrdiff_t o = static_cast<ptrdiff_t>(m) * S;
      apply_gain(in + o, out + o, S, S, gt[m], (gt[m + 1] - gt[m]) / fs_len, mgl, maxf);
    }
  } else {
    // Whole-frame ramp, shortened so that it ends just before the first sample that
    // would clip under the full-length ramp.
    const int32_t N = st->frame_len;
    const float delta = gt[F] - gt[0];
    const float scan_step = delta / static_cast<float>(N);
    int32_t M = 0;
    for (float g = gt[0]; M < N; ++M) {
      g = g + scan_step;
      if (std::fabs((g * in[M]) * mgl) > maxf) break;
    }
    if (M >= 1)
      apply_gain(in, out, M, N, gt[0], delta / static_cast<float>(M), mgl, maxf);
    else
      apply_gain(in, out, 0, N, gt[F], 0.0f, mgl, maxf);
  }

  st->last_gain = gt[F];
  return 1;
}

void tambrel_agc_param_printf(const tambrelAgcParam* param) {
  static const char* const kFunc = "tambrel_agc_param_printf";
  dyx_log(kFunc, 143,
          "In AGC: attack_time: %.2f release_time: %.2f max_gain: %.2f max_peak: %.2f "
          "frm_num: %d bit_rate: %d\n",
          static_cast<double>(param->attack_time), static_cast<double>(param->release_time),
          static_cast<double>(param->max_gain), static_cast<double>(param->max_peak),
          param->frm_num, param->bit_rate);
  dyx_log(kFunc, 145,
          "        fRth0: %.2f fRth1: %.2f fRth2: %.2f  fRk0: %.2f swSmL0: %d swSmL1: %d "
          "swSmL2: %d\n",
          static_cast<double>(param->fRth0), static_cast<double>(param->fRth1),
          static_cast<double>(param->fRth2), static_cast<double>(param->fRk0), param->swSmL0,
          param->swSmL1, param->swSmL2);
}

int32_t buffer_sum(const int32_t* values, int32_t count) {
  if (count <= 0) return 0;
  L::i32x4 acc = L::dup(0);
  int32_t n = 0;
  for (; n + 4 <= count; n += 4) acc = L::add(acc, L::load_i32x4(values + n));
  uint32_t s = static_cast<uint32_t>(L::sum_lanes(acc));
  for (; n < count; ++n) s += static_cast<uint32_t>(values[n]);
  return static_cast<int32_t>(s);
}

}  // extern "C"
