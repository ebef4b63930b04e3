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
// Exponent factors of the smoothing weights 1 - exp(n * factor / (fs * t)) for a step
// of n samples and a time constant of t ms: -2.2 per time constant, times 1000 ms per
// second, so that a step covers 1 - e^-2.2 (89 %) of its way in t ms; the whole-frame
// release goes twice as fast.
constexpr int32_t kSmoothFactor = -2200;
constexpr int32_t kFrameReleaseFactor = -4400;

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
  for (; n <= n_total - 4; n += 4) {  // n_total >= 0: no wrap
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

// The caller's flags, each set only by the value 1.
struct Flags {
  bool pull_slow, cautious, pull_fast;
};

// The statistics of the subframes, four samples at a time (S is a multiple of 4): the
// curve's gain for each subframe's peak level into peak_target and for its mean-square
// level into rms_target. Returns the frame's peak magnitude.
[[gnu::always_inline]] inline float measure_subframes(tambrelAgcCoreSt* st, const float* in,
                                                      float ln10) {
  const int32_t F = st->frm_num;
  const int32_t S = st->subframe_len;
  const L::f32x4 rv = L::dup(1.0f / static_cast<float>(S));
  const float lmax = st->log10_maxval;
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
    const float p = lane_max(pk);
    const float m = L::sum_lanes_in_order(ms);
    st->peak_target[i] = curve_gain(st, (log10f(p + 1.0f) - lmax) * 20.0f, ln10);
    st->rms_target[i] = curve_gain(st, (log10f(m + 1.0f) - 2.0f * lmax) * 10.0f, ln10);
    frame_peak = dyx::arm::fmax(frame_peak, p);
  }
  return frame_peak;
}

// The frame's mode from its peak level; in peak mode no subframe's peak gain may
// exceed the frame's.
[[gnu::always_inline]] inline Mode choose_mode(tambrelAgcCoreSt* st, float level, float g_frame,
                                               bool cautious_flag) {
  if (level > st->fRth2) {
    for (int32_t i = 0; i < st->frm_num; ++i)
      if (!(st->peak_target[i] < g_frame)) st->peak_target[i] = g_frame;
    return Mode::kPeak;
  }
  if (level <= st->fRth0) return Mode::kQuiet;
  if (level < st->fRth0 + 15.0f && st->near_floor_on && !cautious_flag) return Mode::kNearFloor;
  return Mode::kNormal;
}

// Look-ahead: each entry is capped by its successor's value (one subframe ahead).
[[gnu::always_inline]] inline void look_ahead(float* target, int32_t F) {
  for (int32_t k = 1; k < F; ++k)
    if (target[k - 1] > target[k]) target[k - 1] = target[k];
}

// The weights of one frame's smoothing steps.
struct Smoothing {
  float attack, release;  // weights of a rising and a falling step
  bool pull;              // the track is drawn toward pull_to
  float pull_w, pull_to;
};

[[gnu::always_inline]] inline Smoothing smoothing_for(const tambrelAgcCoreSt* st, Mode mode,
                                                      Flags f) {
  Smoothing w;
  const bool cautious = f.pull_slow || f.cautious || f.pull_fast;
  w.attack = cautious ? st->attack_sub12 : st->attack_sub;
  w.release = cautious ? st->release_frame : st->release_sub;
  if (mode == Mode::kNearFloor) {
    w.attack = st->attack_frame;
    w.release = st->release_sub12;
  } else if (mode == Mode::kPeak && !st->first_drop_on) {
    w.release = st->release_frame;
  }
  // The pull draws the track toward 1 / D: 0 dB in total, or -max_gain in normal mode.
  w.pull = f.pull_slow || f.pull_fast;
  w.pull_w = f.pull_slow ? st->release_sub : st->release_frame;
  const float mgl = st->max_gain_lin;
  w.pull_to = w.pull_w / (mode == Mode::kNormal ? mgl * mgl : mgl);
  return w;
}

// The gain track gain_track[1 ... F], one smoothing step per subframe toward its
// target. Returns whether a falling step in peak mode marked the frame for the
// whole-frame ramp.
[[gnu::always_inline]] inline bool follow_targets(tambrelAgcCoreSt* st, const float* target,
                                                  Mode mode, const Smoothing& w) {
  float* gt = st->gain_track;
  bool marked = false;
  for (int32_t k = 1; k <= st->frm_num; ++k) {
    const float prev = gt[k - 1];
    const float t = target[k - 1];
    const bool rising = t > prev;
    float g;
    if (!rising && mode == Mode::kPeak && st->first_drop_on && k == 1) {
      g = t;  // the first subframe's drop is taken at once
    } else {
      const float a = rising ? w.attack : w.release;
      g = std::fma(1.0f - a, prev, t * a);
    }
    if (!rising && mode == Mode::kPeak) marked = true;
    if (w.pull) g = w.pull_to + (1.0f - w.pull_w) * g;
    gt[k] = g;
  }
  return marked;
}

// Each subframe ramps from its gain to the next, four subframes side by side.
[[gnu::always_inline]] inline void apply_subframe_ramps(const tambrelAgcCoreSt* st,
                                                        const float* in, float* out) {
  const int32_t F = st->frm_num;
  const int32_t S = st->subframe_len;
  const float* gt = st->gain_track;
  const float fs_len = static_cast<float>(S);
  const float mgl = st->max_gain_lin;
  const float maxf = static_cast<float>(st->maxval);
  int32_t m = 0;
  for (; m <= F - 4; m += 4) {  // F >= 0: no wrap
    const ptrdiff_t o = static_cast<ptrdiff_t>(m) * S;
    apply_ramps4(in + o, out + o, S, gt + m, fs_len, mgl, maxf);
  }
  for (; m < F; ++m) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(m) * S;
    apply_gain(in + o, out + o, S, S, gt[m], (gt[m + 1] - gt[m]) / fs_len, mgl, maxf);
  }
}

// Whole-frame ramp, shortened so that it ends just before the first sample that
// would clip under the full-length ramp.
[[gnu::always_inline]] inline void apply_frame_ramp(const tambrelAgcCoreSt* st, const float* in,
                                                    float* out) {
  const int32_t N = st->frame_len;
  const float* gt = st->gain_track;
  const float g_end = gt[st->frm_num];
  const float mgl = st->max_gain_lin;
  const float maxf = static_cast<float>(st->maxval);
  const float delta = g_end - gt[0];
  const float scan_step = delta / static_cast<float>(N);
  int32_t M = 0;
  for (float g = gt[0]; M < N; ++M) {
    g = g + scan_step;
    if (std::fabs((g * in[M]) * mgl) > maxf) break;
  }
  if (M >= 1)
    apply_gain(in, out, M, N, gt[0], delta / static_cast<float>(M), mgl, maxf);
  else
    apply_gain(in, out, 0, N, g_end, 0.0f, mgl, maxf);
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
  const int32_t sub_factor = wrap_mul(sub, kSmoothFactor);
  const int32_t frame = wrap_mul(sub, frm_num);
  st->attack_frame = smoothing(wrap_mul(frame, kSmoothFactor), fs * at);
  st->attack_sub = smoothing(sub_factor, fs * at);
  st->attack_sub12 = smoothing(sub_factor, (at * 12.0f) * fs);
  st->release_sub = smoothing(sub_factor, fs * rt);
  st->release_sub12 = smoothing(sub_factor, (rt * 12.0f) * fs);
  st->release_frame = smoothing(wrap_mul(frame, kFrameReleaseFactor), rt * fs);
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

DYX_FMA_CLONES int32_t tambrel_agc_process(const float* in, float* out, tambrelAgcCoreSt* st,
                                           int32_t unused, int32_t flag_pull_slow,
                                           int32_t flag_cautious, int32_t flag_pull_fast) {
  (void)unused;
  if (!st) return 0;
  const Flags flags{flag_pull_slow == 1, flag_cautious == 1, flag_pull_fast == 1};
  const float ln10 = dyx_fast_log2(10.0f) * kLn2;

  st->gain_track[0] = st->last_gain;
  const float frame_peak = measure_subframes(st, in, ln10);
  const float level = (log10f(frame_peak + 1.0f) - st->log10_maxval) * 20.0f;
  const float g_frame = curve_gain(st, level, ln10);

  st->startup_count = st->startup_count - kStartupStep;
  const bool startup_pull = st->startup_count > 0.0f && st->startup_level > level;
  const Flags effective{flags.pull_slow, flags.cautious, flags.pull_fast || startup_pull};

  const Mode mode = choose_mode(st, level, g_frame, flags.cautious);
  float* target = mode == Mode::kPeak ? st->peak_target : st->rms_target;
  look_ahead(target, st->frm_num);
  const bool marked = follow_targets(st, target, mode, smoothing_for(st, mode, effective));

  if (!marked)
    apply_subframe_ramps(st, in, out);
  else
    apply_frame_ramp(st, in, out);
  st->last_gain = st->gain_track[st->frm_num];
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
  for (; n <= count - 4; n += 4) acc = L::add(acc, L::load_i32x4(values + n));
  uint32_t s = static_cast<uint32_t>(L::sum_lanes(acc));
  for (; n < count; ++n) s += static_cast<uint32_t>(values[n]);
  return static_cast<int32_t>(s);
}

}  // extern "C"
