// File-image descrambler: two block-reversal passes and two key XOR passes, in place.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dyx_decrypt.h"

namespace {

// Writes the n bytes of src to dst in reverse order, eight at a time while it can.
void copy_reversed(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + (n - i - 8), 8);
    w = __builtin_bswap64(w);
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < n; ++i) dst[i] = src[n - 1 - i];
}

// The key's period: its length less one, its last character never being used.
int key_period(const char* key) {
  const size_t len = std::strlen(key);
  return len > size_t(INT32_MAX) ? INT32_MAX : int(len) - 1;
}

// out[j] ^= in[j] for j < n, eight bytes at a time while it can.
void xor_bytes(uint8_t* out, const uint8_t* in, int64_t n) {
  int64_t j = 0;
  for (; n - j >= 8; j += 8) {
    uint64_t a, b;
    std::memcpy(&a, out + j, 8);
    std::memcpy(&b, in + j, 8);
    a ^= b;
    std::memcpy(out + j, &a, 8);
  }
  for (; j < n; ++j) out[j] ^= in[j];
}

// XORs image[pos] with key[pos mod k] for begin <= pos < end. A period of 0 or less
// (a key of one character, or empty) leaves the range as it is.
void xor_key(uint8_t* image, int64_t begin, int64_t end, const char* key, int k) {
  if (k <= 0) return;
  // A short key is repeated into a pattern of at least 256 bytes, a whole number of
  // periods long, so that each stretch between two remainders is long.
  constexpr int kSpread = 256;
  uint8_t spread[2 * kSpread];
  const uint8_t* pattern = reinterpret_cast<const uint8_t*>(key);
  int64_t period = k;
  if (k < kSpread) {
    period = int64_t(k) * ((kSpread + k - 1) / k);
    for (int64_t i = 0; i < period; ++i) spread[i] = pattern[i % k];
    pattern = spread;
  }
  for (int64_t pos = begin; pos < end;) {
    const int64_t phase = pos % period;
    const int64_t n = std::min(period - phase, end - pos);
    xor_bytes(image + pos, pattern + phase, n);
    pos += n;
  }
}

}  // namespace

extern "C" {

DYX_API void reverse_and_store(uint8_t* data, int len, int block) {
  if (block < 1 || len < 0) return;
  uint8_t* scratch = static_cast<uint8_t*>(std::malloc(size_t(block)));
  if (!scratch) {
    std::fwrite("Memory allocation failed\n", 1, 25, stderr);
    return;
  }
  // Every block that ends before the region's last byte.
  for (int64_t off = 0; off < int64_t(len) - block; off += block) {
    std::memcpy(scratch, data + off, size_t(block));
    copy_reversed(data + off, scratch, size_t(block));
  }
  std::free(scratch);
}

DYX_API int decryptFile(uint8_t* image, const char* key1, const char* key2, int split, int head_len,
                        int head_block, int tail_block, int total) {
  if (head_len < 1 || head_len > total || split < 0 || split > total || head_block < 1 || tail_block < 1)
    return EOF;
  const int k1 = key_period(key1);
  const int k2 = key_period(key2);
  reverse_and_store(image, head_len, head_block);
  // The second region starts on the first region's last byte and ends before the
  // image's last byte.
  reverse_and_store(image + (head_len - 1), total - head_len, tail_block);
  // Key positions count from the image's start in both ranges.
  xor_key(image, 0, split, key1, k1);
  xor_key(image, split, total, key2, k2);
  return std::puts("\nbexo decrypt success.");
}

}  // extern "C"
