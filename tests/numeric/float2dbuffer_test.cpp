// Frame history: the record's layout, the published sums and means, the running sum
// against the model over random frames, and records whose arrays are missing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "dyx_numeric.h"
#include "numeric/float2dbuffer_model.h"
#include "numeric/numeric_testing.h"
#include "testing/alloc_hook.h"

using namespace numeric_testing;

namespace {

// Five 4-byte integers end at 20, and 4 bytes of padding bring the first pointer to 24; three
// pointers then end the record at 48.
TEST(Float2Dbuffer, RecordLayout) {
  EXPECT_EQ(offsetof(Float2Dbuffer, pos), 0u);
  EXPECT_EQ(offsetof(Float2Dbuffer, frames), 4u);
  EXPECT_EQ(offsetof(Float2Dbuffer, total), 8u);
  EXPECT_EQ(offsetof(Float2Dbuffer, depth), 12u);
  EXPECT_EQ(offsetof(Float2Dbuffer, len), 16u);
  EXPECT_EQ(offsetof(Float2Dbuffer, data), 24u);
  EXPECT_EQ(offsetof(Float2Dbuffer, sum), 32u);
  EXPECT_EQ(offsetof(Float2Dbuffer, mean), 40u);
  EXPECT_EQ(sizeof(Float2Dbuffer), 48u);
}

TEST(Float2Dbuffer, SumsAndMeans) {
  Float2Dbuffer b = init_Float2Dbuffer(2, 1);
  ASSERT_TRUE(b.data && b.sum && b.mean);
  EXPECT_EQ(b.total, 2);
  // With no frames pushed the mean is 0 / 0, so it is NaN and not 0.
  EXPECT_TRUE(std::isnan(mean_Float2Dbuffer(&b)[0]));
  // A ring of two frames: 1, then 1 + 2 = 3, then 3 + 3 - 1 = 5 as the first frame drops out. The
  // frame count stops at 2, so the mean is 5 / 2 = 2.5.
  const float sums[] = {1, 3, 5};
  for (int k = 0; k < 3; ++k) {
    const float v = static_cast<float>(k + 1);
    push_Float2Dbuffer(&b, &v);
    EXPECT_EQ(b.sum[0], sums[k]);
  }
  EXPECT_EQ(b.frames, 2);
  // The result is the record's own mean array, so it ends with the record and the next call
  // overwrites it.
  EXPECT_EQ(mean_Float2Dbuffer(&b), b.mean);
  EXPECT_EQ(b.mean[0], 2.5f);
  destroy_Float2Dbuffer(&b);

  b = init_Float2Dbuffer(3, 2);
  const float f[4][2] = {{1, 10}, {2, 20}, {4, 40}, {8, 80}};
  push_Float2Dbuffer(&b, f[0]);
  push_Float2Dbuffer(&b, f[1]);
  mean_Float2Dbuffer(&b);
  EXPECT_EQ(b.mean[0], 1.5f);
  EXPECT_EQ(b.mean[1], 15.0f);
  push_Float2Dbuffer(&b, f[2]);
  EXPECT_EQ(b.pos, 0);  // back at the start after depth pushes
  push_Float2Dbuffer(&b, f[3]);
  // pos counts elements and not frames: one push past the wrap moves it by len = 2. The frame {1,
  // 10} has been replaced, which leaves 2 + 4 + 8 = 14 over 3 frames.
  EXPECT_EQ(b.pos, 2);
  mean_Float2Dbuffer(&b);
  EXPECT_EQ(b.mean[0], 14.0f / 3.0f);
  EXPECT_EQ(b.mean[1], 140.0f / 3.0f);
  clear_Float2Dbuffer(&b);
  EXPECT_EQ(b.pos, 0);
  EXPECT_EQ(b.frames, 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bits(b.data[i]), 0u);
  const float* m = mean_Float2Dbuffer(&b);
  EXPECT_TRUE(std::isnan(m[0]) && std::isnan(m[1]));

  // Destroy returns a zeroed record and zeroes the one it was given; the loop checks both.
  Float2Dbuffer gone = destroy_Float2Dbuffer(&b);
  for (const Float2Dbuffer* r : {&gone, &b}) {
    EXPECT_EQ(r->pos | r->frames | r->total | r->depth | r->len, 0);
    EXPECT_TRUE(!r->data && !r->sum && !r->mean);
  }
  gone = destroy_Float2Dbuffer(&b);  // a zeroed record: nothing to free
  EXPECT_TRUE(!gone.data && !b.data);
}

TEST(Float2Dbuffer, MatchesTheModel) {
  Floats rnd(51, true);
  for (int len : lengths())
    for (int depth : {1, 2, 3, 5}) {
      if (len == 0) continue;
      Float2Dbuffer b = init_Float2Dbuffer(depth, len);
      float2dbuffer_model::History m(depth, len);
      for (int step = 0; step < 3 * depth + 4; ++step) {
        // The clear comes after 2 * depth + 1 pushes and leaves depth + 3 more, so the ring wraps
        // both before and after it.
        if (step == 2 * depth + 1) {
          clear_Float2Dbuffer(&b);
          m.clear();
        }
        const std::vector<float> frame = rnd.vec(len);
        // Float addition depends on its order, so the sums agree with the model only if the new
        // value is added before the old one is subtracted.
        push_Float2Dbuffer(&b, frame.data());
        m.push(frame.data());
        mean_Float2Dbuffer(&b);
        m.average();
        ASSERT_EQ(b.pos, m.pos);
        ASSERT_EQ(b.frames, m.frames);
        for (int i = 0; i < len; ++i)
          ASSERT_TRUE(same(b.sum[i], m.sum[i]) && same(b.mean[i], m.mean[i]))
              << "len " << len << " depth " << depth << " step " << step << " element " << i;
        for (int i = 0; i < depth * len; ++i) ASSERT_EQ(bits(b.data[i]), bits(m.data[i]));
      }
      destroy_Float2Dbuffer(&b);
    }
}

TEST(Float2Dbuffer, MissingArraysAreNeverWritten) {
  // len <= 0: no arrays; push only counts, mean returns the null array, clear resets.
  for (int len : {0, -1}) {
    Float2Dbuffer b = init_Float2Dbuffer(3, len);
    EXPECT_TRUE(!b.data && !b.sum && !b.mean);
    push_Float2Dbuffer(&b, nullptr);
    EXPECT_EQ(b.frames, 1);
    EXPECT_EQ(mean_Float2Dbuffer(&b), nullptr);
    clear_Float2Dbuffer(&b);
    EXPECT_EQ(b.frames, 0);
    destroy_Float2Dbuffer(&b);
  }
  // depth <= 0: no ring, so push writes nothing; the mean is that of no frames.
  for (int depth : {0, -2}) {
    Float2Dbuffer b = init_Float2Dbuffer(depth, 3);
    EXPECT_EQ(b.data, nullptr);
    ASSERT_TRUE(b.sum && b.mean);
    const float frame[3] = {1, 2, 3};
    push_Float2Dbuffer(&b, frame);
    // The count grows only while it is below depth, so with no depth it stays 0 and the mean is
    // again 0 / 0.
    EXPECT_EQ(b.frames, 0);
    EXPECT_EQ(bits(b.sum[0]), 0u);
    EXPECT_TRUE(std::isnan(mean_Float2Dbuffer(&b)[2]));
    clear_Float2Dbuffer(&b);
    destroy_Float2Dbuffer(&b);
  }
  // Arrays past INT32_MAX bytes are refused, whatever 32-bit products would say.
  struct Case {
    int depth, len;
    bool row;
  };
  // 1 << 29 floats are 2^31 bytes, one more than INT32_MAX. In 32 bits 65536 * 65536 would wrap to
  // 0 and INT_MAX * 2 to -2, so the size has to be worked out in a wider type.
  const Case huge[] = {{1, 1 << 29, false}, {1 << 28, 8, true}, {INT_MAX, 2, true},
                       {2, INT_MAX, false}, {65536, 65536, true}};
  for (const Case& c : huge) {
    Float2Dbuffer b = init_Float2Dbuffer(c.depth, c.len);
    EXPECT_EQ(b.data, nullptr) << c.depth << " x " << c.len;
    EXPECT_EQ(b.sum != nullptr, c.row) << c.depth << " x " << c.len;
    push_Float2Dbuffer(&b, nullptr);  // nothing read, nothing written
    clear_Float2Dbuffer(&b);
    destroy_Float2Dbuffer(&b);
  }
}

TEST(Float2Dbuffer, FailedAllocationLeavesNoArray) {
  long needed;
  {
    alloc_hook::Scope scope;
    Float2Dbuffer b = init_Float2Dbuffer(3, 4);
    // The first pass counts the allocations of a normal construction; the loop below then fails
    // each of them in turn.
    needed = alloc_hook::calls;
    destroy_Float2Dbuffer(&b);
    EXPECT_EQ(alloc_hook::live, 0);
  }
  EXPECT_EQ(needed, 3);
  const float frame[4] = {1, 2, 3, 4};
  for (long n = 0; n < needed; ++n) {
    alloc_hook::Scope scope(n);
    Float2Dbuffer b = init_Float2Dbuffer(3, 4);
    EXPECT_TRUE(!b.data && !b.sum && !b.mean) << "allocation " << n << " failed";
    // Checked before destroy: when a later allocation fails, init itself must already have
    // released the earlier ones. The calls that follow must cope with the null arrays.
    EXPECT_EQ(alloc_hook::live, 0) << "allocation " << n << " failed";
    push_Float2Dbuffer(&b, frame);
    EXPECT_EQ(mean_Float2Dbuffer(&b), nullptr);
    clear_Float2Dbuffer(&b);
    destroy_Float2Dbuffer(&b);
  }
}

}  // namespace
