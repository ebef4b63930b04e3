// Float FFT front end: the real FFT behind a record, forward scaled by 1/n.
#include <cstdlib>
#include <cstring>

#include "dyx_fft.h"
#include "platform/diag.h"
#include "platform/lanes.h"

namespace {

namespace ln = dyx::lanes;

// out[i] = in[i] * scale, four at a time with a scalar tail (same products).
void scale_into(const float* in, float* out, int32_t n, float scale) {
  int32_t i = 0;
  if (n >= 4) {
    const ln::f32x4 s = ln::dup(scale);
    // With n = 10 this loop handles 0 to 7 and leaves i at 8, so the tail below finishes 8 and 9.
    for (; i <= n - 4; i += 4) ln::store(out + i, ln::mul(ln::load_f32x4(in + i), s));
  }
  for (; i < n; ++i) out[i] = in[i] * scale;
}

}  // namespace

extern "C" {

dyx_fft_table* dyx_fft_init(int n) {
  if (n < 1) return nullptr;
  auto* t = static_cast<dyx_fft_table*>(calloc(1, sizeof(dyx_fft_table)));
  if (!t) return nullptr;
  spx_drft_init(t, n);
  // The record was zeroed, so a table pointer that was never set reads as null here.
  if (!t->trig_table || !t->factor_table) {
    dyx_fft_destroy(t);
    return nullptr;
  }
  return t;
}

void dyx_fft_destroy(dyx_fft_table* t) {
  if (!t) return;
  spx_drft_clear(t);
  free(t);
}

void dyx_fft(dyx_fft_table* t, float* in, float* out) {
  const int32_t n = t->n;
  const float scale = 1.0f / static_cast<float>(n);
  // Equal pointers are only reported; the transform still runs and overwrites the input.
  if (in == out) dyx_log("dyx_fft", 77, "FFT should not be done in-place\n");
  scale_into(in, out, n, scale);
  spx_drft_forward(t, out);
}

void dyx_fft_short(dyx_fft_table* t, const int16_t* in, float* out) {
  const int32_t n = t->n;
  const float scale = static_cast<float>(1.0 / static_cast<double>(n));
  int32_t i = 0;
  if (n >= 4) {
    const ln::f32x4 s = ln::dup(scale);
    for (; i <= n - 4; i += 4)
      ln::store(out + i, ln::mul(ln::to_f32(ln::widen_i16(ln::load_i16x4(in + i))), s));
  }
  for (; i < n; ++i) out[i] = static_cast<float>(in[i]) * scale;
  spx_drft_forward(t, out);
}

void dyx_ifft(dyx_fft_table* t, float* in, float* out) {
  // The transform works in place on out, so separate buffers leave in intact. No scale is applied
  // here, since the forward calls already carry the 1/n.
  if (in != out) std::memmove(out, in, sizeof(float) * static_cast<size_t>(t->n));
  spx_drft_backward(t, out);
}

// Writes n + 1 floats: the transform fills out[1] to out[n]. With n = 4 and index = 4, out[0]
// takes the first result and out[1] the last, which also stays in out[4].
void fft_move(dyx_fft_table* t, float* in, float* out, int index) {
  dyx_fft(t, in, out + 1);
  out[0] = out[1];
  out[1] = out[index];
}

void ifft_move(dyx_fft_table* t, float* in, float* out, int index) {
  // Undoes the packing of fft_move inside the caller's buffer, so in is changed. in[1] must be
  // saved to in[index] before in[0] replaces it.
  in[index] = in[1];
  in[1] = in[0];
  dyx_ifft(t, in + 1, out);
}

}  // extern "C"
