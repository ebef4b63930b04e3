// Plain scalar models of the resampler's stages and chains, written pass by pass
// in the order of their definitions, for comparison with the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rspl_model {

// Scalar arithmetic of a fixed-point resampler, giving reference values for tests. The stages move
// between plain samples and a scale of 32768 per unit, filtering with pairs of all-pass chains or
// with eight-tap filters. Filter memory sits in the caller's st array, which a stage updates in
// place, so successive calls continue one stream. c16to48 and c48to16 string the stages together
// and keep eight intermediate samples in st[16..23] between calls.
struct Coefs {
  int32_t c0, c1, c2;
};
constexpr Coefs kA{821, 6110, 12382};
constexpr Coefs kB{3050, 9368, 15063};

inline int16_t sat16(int32_t v) { return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
// The added 16384 is half an output unit, so a later >> 15 rounds to nearest: 1000 becomes
// 32784384.
inline int32_t lift(int16_t x) { return (int32_t)x * 32768 + 16384; }

// One step of a three-section all-pass chain with state s[0..3].
inline int32_t step(int32_t* s, Coefs c, int32_t t) {
  int32_t d = (t - s[1] + 8192) >> 14;
  int32_t u = s[0] + d * c.c0;
  s[0] = t;
  d = (u - s[2]) >> 14;
  // The shift floors, so adding one maps -16385 to -1 but -16384 to 0; truncation would give -1
  // for both.
  if (d < 0) d = d + 1;
  int32_t v = s[1] + d * c.c1;
  s[1] = u;
  d = (v - s[3]) >> 14;
  if (d < 0) d = d + 1;
  int32_t w = s[2] + d * c.c2;
  s[2] = v;
  s[3] = w;
  return w;
}

inline void up2short2int(const int16_t* in, int len, int32_t* out, int32_t* st, int stride) {
  for (int i = 0; i < len; ++i) out[2 * i] = step(st + 4, kA, lift(in[i * stride])) >> 15;
  for (int i = 0; i < len; ++i) out[2 * i + 1] = step(st, kB, lift(in[i * stride])) >> 15;
}

inline void up2int2short(const int32_t* in, int len, int16_t* out, int32_t* st, int stride) {
  // No lift here: in[] must already carry the scale of 32768 and the 16384 offset, as the
  // fractional stages leave it.
  for (int i = 0; i < len; ++i) out[2 * i * stride] = sat16(step(st + 4, kA, in[i]) >> 15);
  for (int i = 0; i < len; ++i) out[(2 * i + 1) * stride] = sat16(step(st, kB, in[i]) >> 15);
}

inline void upspl(int32_t* st, const int16_t* in, int16_t* out, int out_len, int stride) {
  int m = out_len >> 1;
  for (int i = 0; i < m; ++i) out[2 * i * stride] = sat16(step(st + 4, kA, lift(in[i * stride])) >> 15);
  for (int i = 0; i < m; ++i) out[(2 * i + 1) * stride] = sat16(step(st, kB, lift(in[i * stride])) >> 15);
}

inline void lp2short2int(const int16_t* in, int len, int32_t* out, int32_t* st, int stride) {
  int n = len >> 1;
  if (n <= 0) return;
  // The chain at st + 12 keeps its last input in word 12, here the previous call's last odd
  // sample, so the one-sample delay below spans calls.
  int32_t w12 = st[12];
  auto x = [&](int k) { return lift(in[k * stride]); };
  // Halving each branch first keeps the sum of the two inside 32 bits.
  for (int i = 0; i < n; ++i) out[2 * i] = step(st, kB, i == 0 ? w12 : x(2 * i - 1)) >> 1;
  for (int i = 0; i < n; ++i) out[2 * i] = (out[2 * i] + (step(st + 4, kA, x(2 * i)) >> 1)) >> 15;
  for (int i = 0; i < n; ++i) out[2 * i + 1] = step(st + 8, kB, x(2 * i)) >> 1;
  for (int i = 0; i < n; ++i)
    out[2 * i + 1] = (out[2 * i + 1] + (step(st + 12, kA, x(2 * i + 1)) >> 1)) >> 15;
}

// Exactly len >> 1 outputs, also for an odd pair count.
inline void lp2int2short(int32_t* in, int len, int16_t* out, int32_t* st, int stride) {
  int n = len >> 1;
  for (int i = 0; i < n; ++i) in[2 * i] = step(st, kB, in[2 * i]) >> 1;
  for (int i = 0; i < n; ++i) in[2 * i + 1] = step(st + 4, kA, in[2 * i + 1]) >> 1;
  for (int i = 0; i < n; ++i) out[i * stride] = sat16((in[2 * i] + in[2 * i + 1]) >> 15);
}

// Each row sums to about 32768 (row 0 to 32838), which brings plain samples up to the lifted
// scale.
constexpr int32_t kT[3][8] = {{767, -2362, 2434, 24406, 10620, -3838, 721, 90},
                              {386, -381, -2646, 19062, 19062, -2646, -381, 386},
                              {90, 721, -3838, 10620, 24406, 2434, -2362, 767}};
constexpr int32_t kU[2][8] = {{778, -2050, 1087, 23285, 12903, -3783, 441, 222},
                              {222, 441, -3783, 12903, 23285, 1087, -2050, 778}};

// Separate input and output only.
inline void s32to24(const int32_t* in, int32_t* out, int K) {
  for (int k = 0; k < K; ++k)
    for (int m = 0; m < 3; ++m) {
      int32_t acc = 16384;
      for (int j = 0; j < 8; ++j) acc += kT[m][j] * in[4 * k + m + j];
      out[3 * k + m] = acc;
    }
}

inline void s48to32(const int32_t* in, int32_t* out, size_t K) {
  for (size_t k = 0; k < K; ++k)
    for (int m = 0; m < 2; ++m) {
      int32_t acc = 16384;
      for (int j = 0; j < 8; ++j) acc += kU[m][j] * in[3 * k + m + j];
      out[2 * k + m] = acc;
    }
}

inline void downspl(int32_t* st, const int16_t* in, int16_t* out, size_t count, int stride) {
  int32_t s0 = st[0], s1 = st[1];
  for (size_t k = 0; k < count; ++k) {
    int i = (int)k;
    int32_t xe = in[2 * i * stride], xo = in[(2 * i + 1) * stride];
    // Each branch is a first-order all-pass at half gain, with 5243 / 8192 = 0.64 here, so y0 + y1
    // has unit gain at DC.
    int16_t y0 = (int16_t)((s0 >> 1) + ((xe * 5243) >> 14));
    s0 = xe - ((y0 * 5243) >> 12);
    int16_t y1 = (int16_t)((s1 >> 1) + ((xo * 1392) >> 14));
    s1 = xo - ((y1 * 1392) >> 12);
    out[i * stride] = (int16_t)(y0 + y1);
  }
  st[0] = s0;
  st[1] = s1;
}

// The ratio-3 chains, with a work area of their own.
inline void c16to48(int32_t* st, const int16_t* in, int16_t* out, int a, int stride) {
  int n = a / 3;
  std::vector<int32_t> buf(2 * n + 16);
  int32_t* work = buf.data();
  up2short2int(in, n, work + 16, st, stride);
  // The old history must be copied out before the next line replaces it with the newest eight
  // samples.
  std::memcpy(work + 8, st + 16, 8 * sizeof(int32_t));
  std::memcpy(st + 16, work + 2 * n + 8, 8 * sizeof(int32_t));
  // For odd n the last stage reads one element beyond the groups, the spare zero: a = 9 gives n =
  // 3, one group and length 4.
  std::vector<int32_t> mid(3 * (a / 6) + 1);
  s32to24(work + 8, mid.data(), a / 6);
  up2int2short(mid.data(), (3 * n) / 2, out, st + 24, stride);
}

inline void c48to16(int32_t* st, const int16_t* in, int16_t* out, int a, int stride) {
  std::vector<int32_t> buf(3 * a + 16);
  int32_t* work = buf.data();
  // With a = 160, 480 samples are low-passed at the same rate, then become 320 and finally 160.
  lp2short2int(in, 3 * a, work + 16, st, stride);
  std::memcpy(work + 8, st + 16, 8 * sizeof(int32_t));
  std::memcpy(st + 16, work + 3 * a + 8, 8 * sizeof(int32_t));
  std::vector<int32_t> mid(2 * a);
  s48to32(work + 8, mid.data(), (size_t)a);
  lp2int2short(mid.data(), 2 * a, out, st + 24, stride);
}

}  // namespace rspl_model
