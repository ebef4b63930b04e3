// Four-lane bodies of the PCM converters: sixteen little-endian containers at a time
// between interleaved bytes and one array per channel. A block holds four groups of
// four samples; lane g of vector k is sample 4g + k of the block. The callers finish
// the frames a block does not cover with their element loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/lanes.h"
#include "support/pcm_container.h"

namespace dyx::pcm {

namespace L = dyx::lanes;

// The loops over the four vectors of a block are unrolled so that the vectors stay in
// registers.

using Quad = L::i32x4[4];

inline L::i32x4 or_(L::i32x4 a, L::i32x4 b) { return L::as_i32(L::bor(L::as_u32(a), L::as_u32(b))); }
template <int n>
inline L::i32x4 shr_logical(L::i32x4 a) {
  return L::as_i32(L::shr<n>(L::as_u32(a)));
}

// Sixteen containers of W bytes at p (16*W bytes), sign-extended.
template <int W>
inline void load_block(const uint8_t* p, Quad& s) {
  if constexpr (W == 2) {
    // Each word holds two samples, the even one in its low half.
    const L::i32x4x2 x = L::load_words_deinterleave2(p);
    s[0] = L::shr<16>(L::shl<16>(x.val[0]));
    s[1] = L::shr<16>(x.val[0]);
    s[2] = L::shr<16>(L::shl<16>(x.val[1]));
    s[3] = L::shr<16>(x.val[1]);
  } else if constexpr (W == 3) {
    // Three words hold four samples: each is brought to the top of a lane, then
    // shifted back down with its sign.
    const L::i32x4x3 x = L::load_words_deinterleave3(p);
    const L::i32x4 a = x.val[0], b = x.val[1], c = x.val[2];
    s[0] = L::shr<8>(L::shl<8>(a));
    s[1] = L::shr<8>(or_(L::shl<16>(b), shr_logical<16>(a)));
    s[2] = L::shr<8>(or_(L::shl<24>(c), shr_logical<8>(b)));
    s[3] = L::shr<8>(c);
  } else {
    const L::i32x4x4 x = L::load_words_deinterleave4(p);
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s[k] = x.val[k];
  }
}

// The low 8*W bits of the sixteen samples of s to 16*W bytes at p.
template <int W>
inline void store_block(uint8_t* p, const Quad& s) {
  if constexpr (W == 2) {
    const auto pair = [](L::i32x4 lo, L::i32x4 hi) { return or_(shr_logical<16>(L::shl<16>(lo)), L::shl<16>(hi)); };
    L::store_words_interleave2(p, L::i32x4x2{{pair(s[0], s[1]), pair(s[2], s[3])}});
  } else if constexpr (W == 3) {
    const L::i32x4 a = or_(shr_logical<8>(L::shl<8>(s[0])), L::shl<24>(s[1]));
    const L::i32x4 b = or_(shr_logical<16>(L::shl<8>(s[1])), L::shl<16>(s[2]));
    const L::i32x4 c = or_(shr_logical<24>(L::shl<8>(s[2])), L::shl<8>(s[3]));
    L::store_words_interleave3(p, L::i32x4x3{{a, b, c}});
  } else {
    L::store_words_interleave4(p, L::i32x4x4{{s[0], s[1], s[2], s[3]}});
  }
}

// Four consecutive floats or int32 values.
inline L::f32x4 load4(const float* p) { return L::load_f32x4(p); }
inline L::i32x4 load4(const int32_t* p) { return L::load_i32x4(p); }

// Frames of CH = 1, 2 or 4 channels in a block, and the vector and lane pair (k, g)
// of a block that holds frame r's sample of channel j: 4g + k = r*CH + j.
template <int CH>
constexpr ptrdiff_t kBlockFrames = 16 / CH;

// Channels j < m of CH interleaved ones at in, frames [0, return), to chan(j)[f]
// (floats or int32): sample codes go through conv. Whole blocks only.
template <int W, int CH, class Chan, class Conv>
inline ptrdiff_t read_blocks(const uint8_t* in, Chan chan, int m, ptrdiff_t frames, Conv conv) {
  constexpr ptrdiff_t per = kBlockFrames<CH>;
  using T = std::remove_pointer_t<decltype(chan(0))>;
  using V = decltype(conv(L::i32x4{}));
  T* o[4] = {};
  for (int j = 0; j < m && j < CH; ++j) o[j] = chan(j);
  ptrdiff_t f = 0;
  for (; frames - f >= per; f += per) {
    Quad s;
    load_block<W>(in + f * CH * W, s);
    V v[4];
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) v[k] = conv(s[k]);
    if constexpr (CH == 1) {
      L::store_interleave4(o[0] + f, {{v[0], v[1], v[2], v[3]}});
    } else if constexpr (CH == 2) {
      // Vectors 0 and 2 hold channel 0 of frames 2g and 2g + 1.
      L::store_interleave2(o[0] + f, {{v[0], v[2]}});
      if (m > 1) L::store_interleave2(o[1] + f, {{v[1], v[3]}});
    } else {
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k)
        if (k < m) L::store(o[k] + f, v[k]);
    }
  }
  return f;
}

// The codes of the float converters: lanes at or beyond +-1.0 take the codes of
// +-top and are marked in hit, to be rewritten by clamp_unit; a NaN gives 0.
template <class Cvt>
inline L::i32x4 clamp_encode(L::f32x4 v, float top, L::u32x4& hit, Cvt cvt) {
  const L::u32x4 hi = L::cge(v, L::dup(1.0f)), lo = L::cle(v, L::dup(-1.0f));
  hit = L::bor(hit, L::bor(hi, lo));
  return cvt(L::select(hi, L::dup(top), L::select(lo, L::dup(-top), L::mul(v, top))));
}

// v with lanes at or beyond +-1.0 replaced by +-1.0, every other bit pattern kept.
inline L::f32x4 clamp_unit(L::f32x4 v) {
  return L::select(L::cge(v, L::dup(1.0f)), L::dup(1.0f), L::select(L::cle(v, L::dup(-1.0f)), L::dup(-1.0f), v));
}

inline bool any_lane(L::u32x4 m) { return L::sum_lanes(L::as_i32(m)) != 0; }

// Channels j < m of chan(j)[f] to CH interleaved ones at out, frames [0, return):
// enc turns four values into codes; for floats it marks in its mask the lanes that
// clamp_unit rewrites in place. Channels from m on are written as zeros. Whole
// blocks only.
template <int W, int CH, class Chan, class Enc>
inline ptrdiff_t write_blocks(Chan chan, uint8_t* out, int m, ptrdiff_t frames, Enc enc) {
  constexpr ptrdiff_t per = kBlockFrames<CH>;
  using T = std::remove_pointer_t<decltype(chan(0))>;
  using V = decltype(load4(chan(0)));
  T* x[4] = {};
  for (int j = 0; j < m && j < CH; ++j) x[j] = chan(j);
  ptrdiff_t f = 0;
  for (; frames - f >= per; f += per) {
    V v[4];
    bool live[4] = {true, true, true, true};
    if constexpr (CH == 1) {
      const auto t = L::load_deinterleave4(x[0] + f);
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) v[k] = t.val[k];
    } else if constexpr (CH == 2) {
      const auto a = L::load_deinterleave2(x[0] + f);
      const decltype(a) b = m > 1 ? L::load_deinterleave2(x[1] + f) : decltype(a){};
      v[0] = a.val[0], v[1] = b.val[0], v[2] = a.val[1], v[3] = b.val[1];
      live[1] = live[3] = m > 1;
    } else {
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        live[k] = k < m;
        v[k] = live[k] ? load4(x[k] + f) : V{};
      }
    }
    Quad s;
    L::u32x4 hit = L::dup(0u);
    #pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) s[k] = live[k] ? enc(v[k], hit) : L::dup(0);
    if constexpr (std::is_same_v<V, L::f32x4>) {
      if (any_lane(hit)) {
        #pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) v[k] = clamp_unit(v[k]);
        if constexpr (CH == 1) {
          L::store_interleave4(x[0] + f, L::f32x4x4{{v[0], v[1], v[2], v[3]}});
        } else if constexpr (CH == 2) {
          L::store_interleave2(x[0] + f, L::f32x4x2{{v[0], v[2]}});
          if (m > 1) L::store_interleave2(x[1] + f, L::f32x4x2{{v[1], v[3]}});
        } else {
          #pragma GCC unroll 4
          for (int k = 0; k < 4; ++k)
            if (k < m) L::store(x[k] + f, v[k]);
        }
      }
    }
    store_block<W>(out + f * CH * W, s);
  }
  return f;
}

// The general channel count: frames [f, return) four at a time, each channel's four
// samples gathered from (or scattered to) their containers one by one.
template <int W, class Chan, class Conv>
inline ptrdiff_t read_gather(const uint8_t* in, Chan chan, int ch, int m, ptrdiff_t f, ptrdiff_t frames,
                             Conv conv) {
  const ptrdiff_t step = ptrdiff_t(ch) * W;
  for (; frames - f >= 4; f += 4) {
    const uint8_t* p = in + f * step;
    for (int j = 0; j < m; ++j, p += W) {
      const int32_t t[4] = {sign_extend<W>(load<W>(p)), sign_extend<W>(load<W>(p + step)),
                            sign_extend<W>(load<W>(p + 2 * step)), sign_extend<W>(load<W>(p + 3 * step))};
      L::store(chan(j) + f, conv(L::load_i32x4(t)));
    }
  }
  return f;
}

template <int W, class Chan, class Enc>
inline ptrdiff_t write_gather(Chan chan, uint8_t* out, int ch, int m, ptrdiff_t f, ptrdiff_t frames, Enc enc) {
  const ptrdiff_t step = ptrdiff_t(ch) * W;
  for (; frames - f >= 4; f += 4) {
    uint8_t* p = out + f * step;
    for (int j = 0; j < ch; ++j, p += W) {
      int32_t t[4] = {};
      if (j < m) {
        auto* x = chan(j) + f;
        const auto v = load4(x);
        L::u32x4 hit = L::dup(0u);
        L::store(t, enc(v, hit));
        if constexpr (std::is_same_v<std::remove_const_t<decltype(v)>, L::f32x4>) {
          if (any_lane(hit)) L::store(x, clamp_unit(v));
        }
      }
      for (int g = 0; g < 4; ++g) store<W>(p + g * step, uint32_t(t[g]));
    }
  }
  return f;
}

// Calls fn.template operator()<CH>() for ch = 1, 2 or 4 and returns its result; 0
// for other channel counts.
template <class Fn>
inline ptrdiff_t with_block_channels(int ch, Fn&& fn) {
  switch (ch) {
    case 1: return fn.template operator()<1>();
    case 2: return fn.template operator()<2>();
    case 4: return fn.template operator()<4>();
    default: return 0;
  }
}

}  // namespace dyx::pcm
