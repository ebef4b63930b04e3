// Interleaved little-endian PCM bytes to one float array per channel and back,
// changing the channel count on the way. Samples may fill only the low valid_bits
// bits of their containers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dyx_pcm.h"
#include "support/pcm_container.h"
#include "support/pcm_lanes.h"

using dyx::pcm::load;
using dyx::f2i_round_away_sat;
using dyx::pcm::store;
namespace L = dyx::lanes;
namespace P = dyx::pcm;

namespace {

// 16 and 24 bits have 2- and 3-byte containers; every other depth 4-byte words.
template <class Fn>
inline void with_width(int bits, Fn&& fn) {
  if (bits == 16)
    fn.template operator()<2>();
  else if (bits == 24)
    fn.template operator()<3>();
  else
    fn.template operator()<4>();
}

// The scales and shifts are defined for depths 2 to 32 and valid widths from 1;
// other widths convert nothing.
inline bool widths_ok(int bits, int valid_bits) { return bits >= 2 && bits <= 32 && valid_bits >= 1; }

// 2^(k-1) - 1 as a float, rounded to nearest (2^31 - 1 becomes 2^31).
inline float full_scale(int k) { return float(int32_t((1u << (k - 1)) - 1u)); }

inline int min_channels(int in_ch, int out_ch) {
  const int m = in_ch < out_ch ? in_ch : out_ch;
  return m < 0 ? 0 : m;
}

int read_channels(const uint8_t* in, float** out, int in_ch, int out_ch, int frames, int bits,
                  int valid_bits) {
  if (in == nullptr || out == nullptr || in_ch * frames <= 0) return 0;
  // Both counts negative give a positive product but nothing to convert.
  if (in_ch < 1 || frames < 1 || !widths_ok(bits, valid_bits)) return 0;
  const float r = 1.0f / full_scale(bits);
  const int s = bits > valid_bits ? bits - valid_bits : 0;
  const int m = min_channels(in_ch, out_ch);
  with_width(bits, [&]<int W>() {
    // Shifting by s moves the valid sign bit to the container's top bit; one shift
    // on to bit 31 and an arithmetic shift back also sign-extend the container.
    constexpr int down = 32 - 8 * W;
    const int up = s + down;
    // In lanes the codes come sign-extended: the bits that differ from the zero-extended
    // container leave at the top in the shift by up, which is at least down.
    const auto conv = [up, r](L::i32x4 s) {
      s = L::shl(s, up);
      if constexpr (down > 0) s = L::shr<down>(s);
      return L::mul(L::to_f32(s), r);
    };
    const auto chan = [out](int j) { return out[j]; };
    ptrdiff_t f0 = P::with_block_channels(in_ch, [&]<int CH>() {
      return P::read_blocks<W, CH>(in, chan, m, frames, conv);
    });
    f0 = P::read_gather<W>(in, chan, in_ch, m, f0, frames, conv);
    for (ptrdiff_t j = 0; j < m; ++j) {
      float* o = out[j];
      for (ptrdiff_t f = f0; f < frames; ++f) o[f] = float(int32_t(load<W>(in + (f * in_ch + j) * W) << up) >> down) * r;
    }
  });
  for (int j = m; j < out_ch; ++j) std::memset(out[j], 0, size_t(frames) * sizeof(float));
  return frames;
}

int write_channels(float** in, uint8_t* out, int in_ch, int out_ch, int frames, int bits,
                   int valid_bits) {
  if (in == nullptr || out == nullptr || frames <= 0 || out_ch <= 0) return 0;
  if (!widths_ok(bits, valid_bits)) return 0;
  const int v = valid_bits < bits ? valid_bits : bits;
  const uint32_t mask = valid_bits < bits ? ~(((1u << (bits - valid_bits)) - 1u) << valid_bits) : ~0u;
  const int m = min_channels(in_ch, out_ch);
  with_width(bits, [&]<int W>() {
    float e = full_scale(v);
    // Word containers keep the full-scale code 100 below the valid range's top.
    if (W == 4 && bits - valid_bits <= 7) e = e - 100.0f;
    const L::u32x4 lane_mask = L::dup(mask);
    const auto enc = [e, lane_mask](L::f32x4 v, L::u32x4& hit) {
      const L::i32x4 c = P::clamp_encode(v, e, hit, [](L::f32x4 p) { return L::to_i32_round_away(p); });
      return L::as_i32(L::band(L::as_u32(c), lane_mask));
    };
    const auto chan = [in](int j) { return in[j]; };
    ptrdiff_t f0 = P::with_block_channels(out_ch, [&]<int CH>() {
      return P::write_blocks<W, CH>(chan, out, m, frames, enc);
    });
    f0 = P::write_gather<W>(chan, out, out_ch, m, f0, frames, enc);
    for (ptrdiff_t j = 0; j < m; ++j) {
      float* x = in[j];
      for (ptrdiff_t f = f0; f < frames; ++f) {
        float p;
        if (x[f] >= 1.0f) {
          x[f] = 1.0f;
          p = e;
        } else if (x[f] <= -1.0f) {
          x[f] = -1.0f;
          p = -e;
        } else {
          p = x[f] * e;
        }
        store<W>(out + (f * out_ch + j) * W, uint32_t(f2i_round_away_sat(p)) & mask);
      }
    }
    if (m < out_ch) {
      for (ptrdiff_t f = f0; f < frames; ++f) std::memset(out + (f * out_ch + m) * W, 0, size_t(out_ch - m) * W);
    }
  });
  return 0;
}

}  // namespace

extern "C" {

DYX_API int Dalmir_bytes2floats(const uint8_t* in, float** out, int in_ch, int out_ch, int frames,
                                int bits, int valid_bits) {
  return read_channels(in, out, in_ch, out_ch, frames, bits, valid_bits);
}

DYX_API int Dalmir_floats2bytes(float** in, uint8_t* out, int in_ch, int out_ch, int frames,
                                int bits, int valid_bits) {
  return write_channels(in, out, in_ch, out_ch, frames, bits, valid_bits);
}

DYX_API int DLMR_STREAM_Byte2Float(const uint8_t* in, float** out, int in_ch, int out_ch,
                                   int frames, int bits) {
  return read_channels(in, out, in_ch, out_ch, frames, bits, bits);
}

DYX_API int DLMR_STREAM_Float2Byte(float** in, uint8_t* out, int in_ch, int out_ch, int frames,
                                   int bits) {
  return write_channels(in, out, in_ch, out_ch, frames, bits, bits);
}

}  // extern "C"
