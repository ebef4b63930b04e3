// PCM containers to normalised floats and back: flat runs, one array per channel,
// and channel blocks in one buffer.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dyx_pcm.h"
#include "platform/arith.h"
#include "support/pcm_container.h"
#include "support/pcm_lanes.h"

using dyx::f2i_trunc_sat;
using dyx::pcm::container_bytes;
using dyx::pcm::load;
using dyx::f2i_round_away_sat;
using dyx::pcm::sign_extend;
using dyx::pcm::store;
using dyx::pcm::with_container;
namespace L = dyx::lanes;
namespace P = dyx::pcm;

namespace {

constexpr float kTwoPow31 = std::bit_cast<float>(0x4F000000u);   // 2^31
constexpr float kTwoPowM31 = std::bit_cast<float>(0x30000000u);  // 2^-31

// Full-scale factor and clamp codes of each container width. The negative code is
// minus the scale; at 32 bits the positive code stops at 2^31 - 1.
template <int W> struct Full;
template <> struct Full<2> {
  static constexpr float scale = 32767.0f;
  static constexpr int32_t pos = 32767, neg = -32767;
};
template <> struct Full<3> {
  static constexpr float scale = 8388607.0f;
  static constexpr int32_t pos = 8388607, neg = -8388607;
};
template <> struct Full<4> {
  static constexpr float scale = kTwoPow31;
  static constexpr int32_t pos = INT32_MAX, neg = INT32_MIN;
};

// Integer scale to unit scale: one correctly rounded division at 16 and 24 bits, an
// exact product with 2^-31 at 32 bits.
template <int W>
inline float to_unit(float v) {
  if constexpr (W == 4) {
    return v * kTwoPowM31;
  } else {
    return v / Full<W>::scale;
  }
}

template <int W, bool BE = false>
inline float decode(const uint8_t* p) {
  return to_unit<W>(float(sign_extend<W>(load<W, BE>(p))));
}

enum class Round { trunc, away };

// The code of *x. Values at or beyond +-1.0 are overwritten with +-1.0 and give the
// clamp codes; a NaN stays and gives 0.
template <int W, Round R>
inline int32_t encode(float* x) {
  const float v = *x;
  if (v >= 1.0f) {
    *x = 1.0f;
    return Full<W>::pos;
  }
  if (v <= -1.0f) {
    *x = -1.0f;
    return Full<W>::neg;
  }
  const float p = v * Full<W>::scale;
  return R == Round::away ? f2i_round_away_sat(p) : f2i_trunc_sat(p);
}

// to_unit on four codes: a four-lane division gives the bits of the scalar one.
// Function objects, so that the block loops inline them.
template <int W>
constexpr auto to_unit_lanes = [](L::i32x4 s) {
  if constexpr (W == 4) {
    return L::mul(L::to_f32(s), kTwoPowM31);
  } else {
    return L::div(L::to_f32(s), L::dup(Full<W>::scale));
  }
};

// encode on four lanes; the clamp codes come from converting +-scale.
template <int W, Round R>
constexpr auto encode_lanes = [](L::f32x4 v, L::u32x4& hit) {
  return P::clamp_encode(v, Full<W>::scale, hit, [](L::f32x4 p) {
    return R == Round::away ? L::to_i32_round_away(p) : L::to_i32_trunc(p);
  });
};

// Frames [0, return) of ch interleaved channels at in to chan(j)[f] in lanes: whole
// blocks for 1, 2 and 4 channels, then groups of four frames.
template <int W, class Chan>
ptrdiff_t read_lanes(const uint8_t* in, Chan chan, int ch, ptrdiff_t frames) {
  const ptrdiff_t f = P::with_block_channels(ch, [&]<int CH>() {
    return P::read_blocks<W, CH>(in, chan, CH, frames, to_unit_lanes<W>);
  });
  return P::read_gather<W>(in, chan, ch, ch, f, frames, to_unit_lanes<W>);
}

// The inverse: chan(j)[f] to ch interleaved channels at out, clamping.
template <int W, Round R, class Chan>
ptrdiff_t write_lanes(Chan chan, uint8_t* out, int ch, ptrdiff_t frames) {
  const ptrdiff_t f = P::with_block_channels(ch, [&]<int CH>() {
    return P::write_blocks<W, CH>(chan, out, CH, frames, encode_lanes<W, R>);
  });
  return P::write_gather<W>(chan, out, ch, ch, f, frames, encode_lanes<W, R>);
}

// Copies 4-byte word src of in to word dst of out.
inline void copy_word(uint8_t* out, ptrdiff_t dst, const void* in, ptrdiff_t src) {
  std::memcpy(out + 4 * dst, static_cast<const uint8_t*>(in) + 4 * src, 4);
}

}  // namespace

extern "C" {

DYX_API int dyx_bigorsmall(void) { return 0; }

DYX_API int dyx_bytes2floats(const uint8_t* in, float* out, int n, int bits, int mode) {
  const bool done = with_container(bits, mode, [&]<int W, bool BE>() {
    ptrdiff_t i = 0;
    if constexpr (!BE) i = read_lanes<W>(in, [out](int) { return out; }, 1, n);
    for (; i < n; ++i) out[i] = decode<W, BE>(in + i * W);
  });
  if (done) return n;
  switch (container_bytes(bits)) {
    case 0:
      for (int i = 0; i < n; ++i) out[i] = float(in[i]);
      break;
    // Another mode: rescale what out already holds; in is not read.
    case 2:
      for (int i = 0; i < n; ++i) out[i] = to_unit<2>(out[i]);
      break;
    case 3:
      for (int i = 0; i < n; ++i) out[i] = to_unit<3>(out[i]);
      break;
    case 4:
      for (int i = 0; i < n; ++i) out[i] = to_unit<4>(out[i]);
      break;
  }
  return n;
}

DYX_API int dyx_floats2bytes(float* in, uint8_t* out, int n, int bits, int mode) {
  const bool done = with_container(bits, mode, [&]<int W, bool BE>() {
    ptrdiff_t i = 0;
    if constexpr (!BE) i = write_lanes<W, Round::trunc>([in](int) { return in; }, out, 1, n);
    for (; i < n; ++i) store<W, BE>(out + i * W, uint32_t(encode<W, Round::trunc>(in + i)));
  });
  const int w = container_bytes(bits);
  if (done) return n * w;
  switch (w) {
    case 0:
      // The low byte of the integer part; saturating, so any input gives a byte.
      for (int i = 0; i < n; ++i) out[i] = uint8_t(f2i_trunc_sat(in[i]));
      return n;
    // Another mode: the clamp alone; out is not written.
    case 2:
      for (int i = 0; i < n; ++i) encode<2, Round::trunc>(in + i);
      break;
    case 3:
      for (int i = 0; i < n; ++i) encode<3, Round::trunc>(in + i);
      break;
    case 4:
      for (int i = 0; i < n; ++i) encode<4, Round::trunc>(in + i);
      break;
  }
  return n * w;
}

DYX_API int dyx_bytes2floats_datapoint(const uint8_t* in, float** out, int ch, int F, int bits) {
  // Both counts negative leave a positive product but nothing to convert.
  if (ch <= 0 || F <= 0 || ch * F <= 0) return 0;
  const bool done = with_container(bits, 0, [&]<int W, bool>() {
    const ptrdiff_t f0 = read_lanes<W>(in, [out](int j) { return out[j]; }, ch, F);
    for (ptrdiff_t j = 0; j < ch; ++j) {
      float* o = out[j];
      for (ptrdiff_t f = f0; f < F; ++f) o[f] = decode<W>(in + (f * ch + j) * W);
    }
  });
  if (!done) {
    for (ptrdiff_t j = 0; j < ch; ++j) {
      float* o = out[j];
      for (ptrdiff_t f = 0; f < F; ++f) o[f] = float(in[f * ch + j]);
    }
  }
  return F;
}

DYX_API int dyx_bytes2floats_datastream(const uint8_t* in, float* out, int ch, int F, int bits) {
  const int total = ch * F;
  if (ch <= 0 || total <= 0) return 0;
  const bool done = with_container(bits, 0, [&]<int W, bool>() {
    const ptrdiff_t f0 = read_lanes<W>(in, [out, F](int j) { return out + ptrdiff_t(j) * F; }, ch, F);
    for (ptrdiff_t j = 0; j < ch; ++j)
      for (ptrdiff_t f = f0; f < F; ++f) out[j * F + f] = decode<W>(in + (f * ch + j) * W);
  });
  if (!done) {
    for (ptrdiff_t j = 0; j < ch; ++j)
      for (ptrdiff_t f = 0; f < F; ++f) std::memcpy(out + j * F + f, in + 4 * (f * ch + j), 4);
  }
  return total;
}

DYX_API int dyx_floats2bytes_datapoint(float** in, uint8_t* out, int ch, int F, int bits) {
  if (F <= 0 || ch <= 0) return 0;
  const bool done = with_container(bits, 0, [&]<int W, bool>() {
    const ptrdiff_t f0 = write_lanes<W, Round::away>([in](int j) { return in[j]; }, out, ch, F);
    for (ptrdiff_t j = 0; j < ch; ++j) {
      float* x = in[j];
      for (ptrdiff_t f = f0; f < F; ++f) store<W>(out + (f * ch + j) * W, uint32_t(encode<W, Round::away>(x + f)));
    }
  });
  const int w = container_bytes(bits);
  if (done) return ch * F * w;
  for (ptrdiff_t j = 0; j < ch; ++j)
    for (ptrdiff_t f = 0; f < F; ++f) copy_word(out, f * ch + j, in[j], f);
  return ch * F;
}

DYX_API int dyx_floats2bytes_datastream(float* in, uint8_t* out, int ch, int F, int bits) {
  if (F <= 0 || ch <= 0) return 0;
  const bool done = with_container(bits, 0, [&]<int W, bool>() {
    const ptrdiff_t f0 = write_lanes<W, Round::trunc>([in, F](int j) { return in + ptrdiff_t(j) * F; }, out, ch, F);
    for (ptrdiff_t f = f0; f < F; ++f)
      for (ptrdiff_t j = 0; j < ch; ++j)
        store<W>(out + (f * ch + j) * W, uint32_t(encode<W, Round::trunc>(in + j * F + f)));
  });
  if (!done) {
    for (ptrdiff_t f = 0; f < F; ++f)
      for (ptrdiff_t j = 0; j < ch; ++j) copy_word(out, f * ch + j, in, j * F + f);
  }
  return ch * F;
}

}  // extern "C"
