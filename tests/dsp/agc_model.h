// Scalar model of the AGC core, written step by step from its definition: the
// coefficients of init, the gain curve and one frame of processing. It records which
// paths a frame took, so that a test can check that random runs reached them all.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dyx_numeric.h"
#include "platform/arith.h"
#include "tambrel_agc.h"

namespace agc_model {

// A parameter record that init accepts.
inline tambrelAgcParam base_param() {
  tambrelAgcParam p{};
  p.attack_time = 10.0f;
  p.release_time = 200.0f;
  p.max_gain = 12.0f;
  p.max_peak = -3.0f;
  p.fRth0 = -60.0f;
  p.fRk0 = 1.25f;
  p.fRth1 = -40.0f;
  p.bit_rate = 16;
  p.frm_num = 4;
  // At 0 the count is already negative in the first frame, so these parameters never trigger the
  // startup pull.
  p.startup_time = 0.0f;
  p.fRth2 = -20.0f;
  p.startup_level = -40.0f;
  p.swSmL0 = 0;
  return p;
}


// Approximates e^y by computing the high 32 bits of a double directly; the low 32 stay zero. For y
// = 0 the high word is 60800 below that of 1.0, which gives about 0.971, so a flat 0 dB curve does
// not yield exactly 1.
inline double model_fast_exp(float y) {
  float v = std::fma(y, 1512775.375f, 1072693248.0f);
  float w = v - 60801.0f;
  int32_t hi = dyx::f2i_trunc_sat(w);
  return std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32);
}

enum ModelMode { kPeak, kQuiet, kNearFloor, kNormal };

// What the model saw in its last frame, so that tests can check which paths ran.
struct FrameInfo {
  ModelMode mode;
  bool marked;
  // Stays 0 in a frame that is not marked; equals N when no sample passed the limit.
  int32_t clip_index;  // M of the whole-frame ramp
  bool instant_drop;
  bool pull_slow, pull_fast, startup_pull;
};

// Only last_gain and startup_count carry from one frame to the next, so frames must be processed
// in stream order.
struct Model {
  int32_t N, F, S, maxval;
  float max_gain, th2, kh, th1, kl, th0, last_gain = 1.0f;
  float mgl, startup_count, startup_level, log10_maxval;
  float attack_frame, attack_sub, attack_sub12, release_sub12, release_sub, release_frame;
  bool near_floor_on, first_drop_on;
  std::vector<float> gt, rms, peak;
  FrameInfo info{};

  Model(int32_t frame_len, int32_t rate, const tambrelAgcParam& p) {
    N = frame_len;
    int bitw = (p.bit_rate == 16 || p.bit_rate == 24 || p.bit_rate == 32) ? p.bit_rate : 16;
    maxval = bitw == 16 ? 32767 : bitw == 24 ? 8388607 : 2147483647;
    log10_maxval = log10f(static_cast<float>(maxval));
    F = p.frm_num;
    S = N / F;
    max_gain = p.max_gain;
    th2 = p.fRth2;
    th1 = p.fRth1;
    th0 = p.fRth0;
    // Slope that makes the gain at th0 equal -max_gain, cancelling mgl: with -60, -40 and 12 it is
    // 32 / 20 = 1.6. Equal thresholds would divide by zero.
    kl = (th1 - th0) == 0.0f ? 1.0f : ((max_gain + th1) - th0) / (th1 - th0);
    // Slope that brings a 0 dB input to max_peak after make-up: with th2 = -20, max_gain = 12 and
    // max_peak = -3 it is 0.25, so y(0) = -15 and -15 + 12 = -3.
    kh = th2 == 0.0f ? 1.0f : -(p.max_peak - (max_gain + th2)) / th2;
    startup_count = p.startup_time;
    startup_level = p.startup_level;
    float fs = static_cast<float>(rate);
    int32_t sf = static_cast<int32_t>(static_cast<uint32_t>(S) * static_cast<uint32_t>(F));
    // Keeps the low 32 bits of the product, then forms 1 - e^(prod / den). With S = 40, 16000 Hz
    // and an attack of 10, -88000 / 160000 = -0.55 gives about 0.423.
    auto coef = [](int64_t prod, float den) {
      return 1.0f - expf(static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(prod))) / den);
    };
    attack_frame = coef(int64_t{sf} * -2200, fs * p.attack_time);
    attack_sub = coef(int64_t{S} * -2200, fs * p.attack_time);
    attack_sub12 = coef(int64_t{S} * -2200, (p.attack_time * 12.0f) * fs);
    release_sub = coef(int64_t{S} * -2200, fs * p.release_time);
    release_sub12 = coef(int64_t{S} * -2200, (p.release_time * 12.0f) * fs);
    release_frame = coef(int64_t{sf} * -4400, p.release_time * fs);
    mgl = powf(10.0f, max_gain / 20.0f);
    near_floor_on = (p.swSmL0 & 1) != 0;
    first_drop_on = (p.swSmL0 & 2) != 0;
    gt.assign(F + 1, 0.0f);
    rms.assign(F, 0.0f);
    peak.assign(F, 0.0f);
  }

  // Level in dB to linear gain, without the make-up gain. The quadratic knees, 3 dB either side of
  // th1 and th2, meet the straight pieces at both ends. The result is at least 0.001.
  float curve(float x) const {
    float y;
    if (x < th1 - 3.0f) {
      y = std::fma(x - th1, kl, th1);
    } else if (x < th1 + 3.0f) {
      float d = (x - th1) - 3.0f;
      float t = (1.0f - kl) * d;
      t = t * d;
      y = t / 12.0f + x;
    } else if (x < th2 - 3.0f) {
      y = x;
    } else if (x < th2 + 3.0f) {
      float u = (x - th2) + 3.0f;
      float t = (kh - 1.0f) * u;
      t = t * u;
      y = t / 12.0f + x;
    } else {
      y = std::fma(kh, x - th2, th2);
    }
    if (x > 0.0f) y = -(max_gain + x);
    float g = y - x;
    float l = dyx_fast_log2(10.0f) * 0.6931472f;
    double e = model_fast_exp((l * g) / 20.0f);
    return e > 0.0010000000474974513 ? static_cast<float>(e) : 0.001f;
  }

  float sat(float v) const {
    float m = static_cast<float>(maxval);
    return v > m ? m : (v < -m ? -m : v);
  }

  void process(const float* in, float* out, int32_t slow_flag, int32_t cautious_flag,
               int32_t fast_flag) {
    info = FrameInfo{};
    bool slow = slow_flag == 1, caut = cautious_flag == 1, fast = fast_flag == 1;
    gt[0] = last_gain;
    float r = 1.0f / static_cast<float>(S);
    float fp = 0.0f;
    for (int i = 0; i < F; ++i) {
      float s[4] = {0, 0, 0, 0};
      float pk = 0.0f;
      for (int j = 0; j < S; ++j) {
        float x = in[i * S + j];
        pk = std::fabs(x) > pk ? std::fabs(x) : pk;
        // Four interleaved sums, added in a fixed order below: float addition is not associative,
        // so another grouping could change the last bits.
        s[j % 4] = std::fma(x * x, r, s[j % 4]);
      }
      float ms = ((s[0] + s[1]) + s[2]) + s[3];
      // The + 1 keeps the logarithm finite for silence.
      peak[i] = curve((log10f(pk + 1.0f) - log10_maxval) * 20.0f);
      rms[i] = curve((log10f(ms + 1.0f) - 2.0f * log10_maxval) * 10.0f);
      fp = pk > fp ? pk : fp;
    }
    float L = (log10f(fp + 1.0f) - log10_maxval) * 20.0f;
    float gf = curve(L);
    // Drops by 16 per call: a startup_time of 100 leaves six frames with a positive count.
    startup_count = startup_count - 16.0f;
    if (startup_count > 0.0f && startup_level > L) {
      info.startup_pull = !fast;
      fast = true;
    }
    ModelMode mode;
    if (L > th2) {
      mode = kPeak;
      for (int i = 0; i < F; ++i)
        if (peak[i] >= gf) peak[i] = gf;
    } else if (L <= th0) {
      mode = kQuiet;
    } else if (th0 < L && L < th0 + 15.0f && near_floor_on && !caut) {
      mode = kNearFloor;
    } else {
      mode = kNormal;
    }
    info.mode = mode;
    std::vector<float>& d = mode == kPeak ? peak : rms;
    std::vector<float> before = d;
    // Each target becomes the lower of itself and its successor, so a drop starts one subframe
    // early: 1.0, 0.9, 0.5, 0.8 become 0.9, 0.5, 0.5, 0.8.
    for (int k = 0; k + 1 < F; ++k)
      if (before[k] > before[k + 1]) d[k] = before[k + 1];
    bool cautious = slow || caut || fast;
    // Cautious frames rise with the 12 times longer attack time and fall with the larger
    // whole-frame coefficient.
    float a = cautious ? attack_sub12 : attack_sub;
    float rr = cautious ? release_frame : release_sub;
    for (int k = 1; k <= F; ++k) {
      float prev = gt[k - 1], t = d[k - 1];
      bool rising = t > prev;
      float w;
      bool instant = false;
      if (mode == kNearFloor) {
        w = rising ? attack_frame : release_sub12;
      } else if (mode == kPeak && !rising) {
        // One target at or below the previous gain is enough to switch the whole frame to the
        // single ramp below.
        info.marked = true;
        if (!first_drop_on) w = release_frame;
        else if (k == 1) instant = true, w = 0.0f;
        else w = rr;
      } else {
        w = rising ? a : rr;
      }
      float g;
      if (instant) {
        g = t;
        info.instant_drop = true;
      } else {
        float tw = t * w;
        g = std::fma(1.0f - w, prev, tw);
      }
      if (slow || fast) {
        // Moves g toward 1 / D, with slow taking precedence over fast. After make-up, 1 / mgl
        // means unity gain; normal mode aims lower, at 1 / mgl squared.
        float p = slow ? release_sub : release_frame;
        float D = mode == kNormal ? mgl * mgl : mgl;
        float q = p / D;
        float m = (1.0f - p) * g;
        g = q + m;
        (slow ? info.pull_slow : info.pull_fast) = true;
      }
      gt[k] = g;
    }
    std::vector<float> x(in, in + N);  // in may be out
    if (!info.marked) {
      for (int m = 0; m < F; ++m) {
        float step = (gt[m + 1] - gt[m]) / static_cast<float>(S);
        float g = gt[m];
        for (int j = 0; j < S; ++j) {
          // Stepping before use lets the last sample of the subframe reach gt[m + 1], up to
          // rounding.
          g = g + step;
          out[m * S + j] = sat((g * x[m * S + j]) * mgl);
        }
      }
    } else {
      // First tries a ramp over all N samples to find the first one past the limit, then reaches
      // gt[F] within the M samples before it and holds it. With N = 160 and M = 40 the ramp is
      // four times as steep.
      float delta = gt[F] - gt[0];
      float step = delta / static_cast<float>(N);
      float g = gt[0];
      int M = N;
      for (int n = 0; n < N; ++n) {
        g = g + step;
        if (std::fabs((g * x[n]) * mgl) > static_cast<float>(maxval)) {
          M = n;
          break;
        }
      }
      info.clip_index = M;
      if (M >= 1) {
        step = delta / static_cast<float>(M);
        g = gt[0];
        for (int n = 0; n < N; ++n) {
          if (n < M) g = g + step;
          out[n] = sat((g * x[n]) * mgl);
        }
      } else {
        // The very first sample would clip, so there is no room for a ramp and M = 0 cannot be a
        // divisor.
        for (int n = 0; n < N; ++n) out[n] = sat((gt[F] * x[n]) * mgl);
      }
    }
    last_gain = gt[F];
  }
};

}  // namespace agc_model
