// Frame history: a ring of the last depth frames and their element-wise running sum.
#include <cstdint>
#include <cstdlib>

#include "dyx_numeric.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;

namespace {

// A zero-filled array of count floats, or null when count is not positive or the
// array would pass INT32_MAX bytes.
float* zeroed_floats(int64_t count) {
  if (count <= 0 || count > INT32_MAX / 4) return nullptr;
  return static_cast<float*>(calloc(static_cast<size_t>(count), sizeof(float)));
}

void zero(float* p, int64_t count) {
  if (!p) return;
  const int64_t q = count >= 4 ? count & ~int64_t{3} : 0;
  for (int64_t i = 0; i < q; i += 4) L::store(p + i, L::dup(0.0f));
  for (int64_t i = q; i < count; ++i) p[i] = 0.0f;
}

}  // namespace

extern "C" {

Float2Dbuffer init_Float2Dbuffer(int depth, int len) {
  Float2Dbuffer b{};
  const int64_t total = static_cast<int64_t>(depth) * len;
  b.total = static_cast<int32_t>(total);
  b.depth = depth;
  b.len = len;
  b.sum = zeroed_floats(len);
  b.mean = zeroed_floats(len);
  b.data = zeroed_floats(total);
  // A failed allocation leaves no array behind: the record is then unusable as a whole.
  const bool want_row = len > 0 && len <= INT32_MAX / 4;
  const bool want_ring = total > 0 && total <= INT32_MAX / 4;
  if ((want_row && (!b.sum || !b.mean)) || (want_ring && !b.data)) {
    free(b.sum);
    free(b.mean);
    free(b.data);
    b.sum = b.mean = b.data = nullptr;
  }
  return b;
}

Float2Dbuffer destroy_Float2Dbuffer(Float2Dbuffer* b) {
  b->pos = b->frames = b->total = b->depth = b->len = 0;
  free(b->sum);
  b->sum = nullptr;
  free(b->mean);
  b->mean = nullptr;
  free(b->data);
  b->data = nullptr;
  return *b;
}

void clear_Float2Dbuffer(Float2Dbuffer* b) {
  b->pos = b->frames = 0;
  zero(b->sum, b->len);
  zero(b->mean, b->len);
  zero(b->data, b->total);
}

void push_Float2Dbuffer(Float2Dbuffer* b, const float* frame) {
  if (b->frames < b->depth) ++b->frames;
  if (!b->data || !b->sum || b->total <= 0) return;
  float* sum = b->sum;
  float* slot = b->data + b->pos;
  const int64_t len = b->len;
  const int64_t q = len >= 4 ? len & ~int64_t{3} : 0;
  // pos is a multiple of len below total, so the frame's slots are consecutive and
  // the index wraps to 0 only after the last of them. Incoming value first, then the
  // outgoing one, each step rounded.
  for (int64_t i = 0; i < q; i += 4) {
    const L::f32x4 in = L::load_f32x4(frame + i);
    L::store(sum + i, L::sub(L::add(L::load_f32x4(sum + i), in), L::load_f32x4(slot + i)));
    L::store(slot + i, in);
  }
  for (int64_t i = q; i < len; ++i) {
    sum[i] = (sum[i] + frame[i]) - slot[i];
    slot[i] = frame[i];
  }
  const int32_t pos = b->pos + b->len;
  b->pos = pos >= b->total ? 0 : pos;
}

float* mean_Float2Dbuffer(Float2Dbuffer* b) {
  float* mean = b->mean;
  const float* sum = b->sum;
  if (!mean || !sum) return mean;
  const float f = static_cast<float>(b->frames);
  const int64_t len = b->len;
  const int64_t q = len >= 4 ? len & ~int64_t{3} : 0;
  const L::f32x4 vf = L::dup(f);
  for (int64_t i = 0; i < q; i += 4) L::store(mean + i, L::div(L::load_f32x4(sum + i), vf));
  for (int64_t i = q; i < len; ++i) mean[i] = sum[i] / f;
  return mean;
}

}  // extern "C"
