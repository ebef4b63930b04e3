// Level and time-constant conversions.
#include <bit>
#include <cmath>

#include "dyx_numeric.h"
#include "numeric/fastexp.h"
#include "platform/arith.h"

namespace {

constexpr float kDbToPeak = std::bit_cast<float>(0x3DEBC8E3u);   // 0.115129255, ln 10 / 20
constexpr float kDbToRms = std::bit_cast<float>(0x3E6BC8E3u);    // 0.23025851, ln 10 / 10
constexpr float kGainFloor = std::bit_cast<float>(0x1E3CE508u);  // 1e-20
// Decibels per doubling of the gain, 20 * log10(2); the RMS constant below is half of it, 10 *
// log10(2).
constexpr double kPeakPerOctave = std::bit_cast<double>(0x401815182A9930BEull);  // 6.0206
constexpr double kRmsPerOctave = std::bit_cast<double>(0x400815182A9930BEull);   // 3.0103
constexpr double kSlewDividend = std::bit_cast<double>(0x3FA54C985F06F694ull);   // 0.0416
constexpr double kSlewDivisor = std::bit_cast<double>(0x408F400000000000ull);    // 1000.0
constexpr float kCoeffFactor = std::bit_cast<float>(0xC4898000u);  // -1100.0

inline float gain_to_db(float gain, double per_octave) {
  const float l = dyx_fast_log2(gain + kGainFloor);
  return static_cast<float>(static_cast<double>(l) * per_octave);
}

}  // namespace

extern "C" {

// +0 fails the comparison and comes back as -0.
float DYX_ABSR(float x) { return x > 0.0f ? x : -x; }

// 20 dB gives a gain of about 10, where the RMS version needs only 10 dB.
float DYX_DB2GainPeak(float db) { return expf(db * kDbToPeak); }

float DYX_DB2GainRms(float db) { return expf(db * kDbToRms); }

float DYX_Gain2DBPeak(float gain) { return gain_to_db(gain, kPeakPerOctave); }

float DYX_Gain2DBRms(float gain) { return gain_to_db(gain, kRmsPerOctave); }

// The result is exp(-1 / t) and nears 1 as t grows. With exponent 1, divisor 1 and multiplier
// 48000, p is about 1, t about 2 and the result about 0.61.
DYX_FMA_CLONES float SlewAlphaGet(float exponent, float multiplier, float divisor) {
  const float p = dyx_fast_pow(2.0f, exponent - 1.0f);
  double q = kSlewDividend / static_cast<double>(divisor);
  q = q * static_cast<double>(p);
  q = q / kSlewDivisor;
  const float t = static_cast<float>(q) * multiplier;
  return static_cast<float>(dyx::fast_exp_f(-1.0f / t));
}

// One minus a decaying exponential: divisors 100 and 11 with multiplier 1 give u / d = -1 and
// about 0.63.
DYX_FMA_CLONES float TimeToCoeff(float divisor_a, float divisor_b, float multiplier) {
  const float d = divisor_a * divisor_b;
  const float u = multiplier * kCoeffFactor;
  return static_cast<float>(1.0 - dyx::fast_exp_f(u / d));
}

}  // extern "C"
