// Scalar model of the frame history: the ring index advanced element by element,
// the running sum updated with the incoming value first and the outgoing one second.
#pragma once

#include <vector>

namespace float2dbuffer_model {

struct History {
  int pos = 0, frames = 0, depth, len;
  std::vector<float> data, sum, mean;
  History(int d, int l) : depth(d), len(l), data(d * l, 0.0f), sum(l, 0.0f), mean(l, 0.0f) {}
  void push(const float* frame) {
    if (frames < depth) ++frames;
    for (int i = 0; i < len; ++i) {
      sum[i] = (sum[i] + frame[i]) - data[pos];
      data[pos] = frame[i];
      pos = (pos + 1) % (depth * len);
    }
  }
  void average() {
    for (int i = 0; i < len; ++i) mean[i] = sum[i] / static_cast<float>(frames);
  }
  void clear() { *this = History(depth, len); }
};

}  // namespace float2dbuffer_model
