// PCM containers to native integers and back: pure byte moves, no scaling or
// saturation.
#include <cstddef>
#include <cstdint>

#include "dyx_pcm.h"
#include "support/pcm_container.h"
#include "support/pcm_lanes.h"

using dyx::pcm::container_bytes;
using dyx::pcm::load;
using dyx::pcm::sign_extend;
using dyx::pcm::store;
using dyx::pcm::with_container;
namespace L = dyx::lanes;
namespace P = dyx::pcm;

namespace {

// The 16-bit converters know only the 2-byte container.
inline int short_depth(int bits) { return bits == 16 ? 16 : 0; }

// Byte i of in (one byte per sample) zero-extended, and the low byte of each value.
template <class T>
inline void widen_bytes(const uint8_t* in, T* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = T(in[i]);
}
template <class T>
inline void low_bytes(const T* in, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = uint8_t(in[i]);
}

// Codes pass through the block loops unchanged (function objects, so that the loops
// inline them).
constexpr auto same = [](L::i32x4 v) { return v; };
constexpr auto same_code = [](L::i32x4 v, L::u32x4&) { return v; };

// Values chan(j)[f] to ch interleaved little-endian containers at out, frames
// [0, return), in lanes.
template <int W, class Chan>
ptrdiff_t write_lanes(Chan chan, uint8_t* out, int ch, ptrdiff_t frames) {
  const ptrdiff_t f = P::with_block_channels(ch, [&]<int CH>() {
    return P::write_blocks<W, CH>(chan, out, CH, frames, same_code);
  });
  return P::write_gather<W>(chan, out, ch, ch, f, frames, same_code);
}

}  // namespace

extern "C" {

DYX_API int dyx_bytes2shorts(const uint8_t* in, int16_t* out, int nbytes, int bits, int mode) {
  if (short_depth(bits) == 0) {
    widen_bytes(in, out, nbytes);
    return nbytes;
  }
  // Whole samples only: an odd last byte is neither read nor converted.
  const int n = nbytes / 2;
  with_container(16, mode, [&]<int W, bool BE>() {
    for (ptrdiff_t i = 0; i < n; ++i) out[i] = int16_t(load<W, BE>(in + i * W));
  });
  return n;
}

DYX_API int dyx_shorts2bytes(const int16_t* in, uint8_t* out, int n, int bits, int mode) {
  if (short_depth(bits) == 0) {
    low_bytes(in, out, n);
    return n;
  }
  with_container(16, mode, [&]<int W, bool BE>() {
    for (ptrdiff_t i = 0; i < n; ++i) store<W, BE>(out + i * W, uint16_t(in[i]));
  });
  return 2 * n;
}

DYX_API int dyx_bytes2ints(const uint8_t* in, int32_t* out, int n, int bits, int mode) {
  if (container_bytes(bits) == 0) {
    widen_bytes(in, out, n);
    return n;
  }
  with_container(bits, mode, [&]<int W, bool BE>() {
    ptrdiff_t i = 0;
    if constexpr (!BE) i = P::read_blocks<W, 1>(in, [out](int) { return out; }, 1, n, same);
    for (; i < n; ++i) out[i] = sign_extend<W>(load<W, BE>(in + i * W));
  });
  return n;
}

DYX_API int dyx_ints2bytes(const int32_t* in, uint8_t* out, int n, int bits, int mode) {
  const int w = container_bytes(bits);
  if (w == 0) {
    low_bytes(in, out, n);
    return n;
  }
  with_container(bits, mode, [&]<int W, bool BE>() {
    ptrdiff_t i = 0;
    if constexpr (!BE) i = write_lanes<W>([in](int) { return in; }, out, 1, n);
    for (; i < n; ++i) store<W, BE>(out + i * W, uint32_t(in[i]));
  });
  return n * w;
}

DYX_API int dyx_ints2bytes_ch(const int32_t** in, uint8_t* out, int F, int bits, int mode, int ch) {
  const int w = container_bytes(bits);
  if (w == 0) {
    // Channel 0 alone, one byte a frame.
    if (F > 0) low_bytes(in[0], out, F);
    return F;
  }
  if (F > 0 && ch > 0) {
    with_container(bits, mode, [&]<int W, bool BE>() {
      ptrdiff_t f0 = 0;
      if constexpr (!BE) f0 = write_lanes<W>([in](int j) { return in[j]; }, out, ch, F);
      for (ptrdiff_t f = f0; f < F; ++f)
        for (ptrdiff_t j = 0; j < ch; ++j) store<W, BE>(out + (f * ch + j) * W, uint32_t(in[j][f]));
    });
  }
  return F * ch * w;
}

}  // extern "C"
