// decryptFile on a 4 MB image (a 1 MB head in blocks of 1024 bytes, the rest in
// blocks of 4096, keys of 16 and 33 characters, or of 3) beside a plain byte loop
// of the same four passes. Throughput counts image bytes. The success line goes to
// /dev/null while the loop runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "dyx_decrypt.h"

namespace {

constexpr int kTotal = 4 << 20, kHead = 1 << 20, kHeadBlock = 1024, kTailBlock = 4096, kSplit = 2 << 20;

struct Setup {
  std::vector<uint8_t> image;
  const char* key1;
  const char* key2;
  explicit Setup(bool short_keys) : image(kTotal) {
    std::mt19937 rng(1);
    for (auto& b : image) b = uint8_t(rng());
    key1 = short_keys ? "k1!" : "0123456789abcdef";
    key2 = short_keys ? "k2?" : "the second key, 33 characters...";
  }
};

// Standard output pointed at /dev/null while it lives.
struct Quiet {
  int saved;
  Quiet() {
    fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

void plain_reverse(uint8_t* d, int len, int block) {
  std::vector<uint8_t> tmp(static_cast<size_t>(block));
  for (int off = 0; off < len - block; off += block) {
    for (int j = 0; j < block; ++j) tmp[size_t(j)] = d[off + j];
    for (int j = 0; j < block; ++j) d[off + j] = tmp[size_t(block - 1 - j)];
  }
}

int plain_decrypt(uint8_t* img, const char* key1, const char* key2, int split, int head_len, int head_block,
                  int tail_block, int total) {
  const int k1 = int(strlen(key1)) - 1, k2 = int(strlen(key2)) - 1;
  plain_reverse(img, head_len, head_block);
  plain_reverse(img + head_len - 1, total - head_len, tail_block);
  for (int i = 0; i < split; ++i) img[i] ^= uint8_t(key1[i % k1]);
  for (int j = split; j < total; ++j) img[j] ^= uint8_t(key2[j % k2]);
  return puts("\nbexo decrypt success.");
}

void BM_Decrypt_Ours(benchmark::State& st) {
  Setup s(st.range(0) != 0);
  Quiet q;
  for (auto _ : st) {
    benchmark::DoNotOptimize(
        decryptFile(s.image.data(), s.key1, s.key2, kSplit, kHead, kHeadBlock, kTailBlock, kTotal));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * int64_t(kTotal));
}

void BM_Decrypt_PlainLoop(benchmark::State& st) {
  Setup s(st.range(0) != 0);
  Quiet q;
  for (auto _ : st) {
    benchmark::DoNotOptimize(
        plain_decrypt(s.image.data(), s.key1, s.key2, kSplit, kHead, kHeadBlock, kTailBlock, kTotal));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * int64_t(kTotal));
}

// 0: keys of 16 and 33 characters; 1: keys of 3.
BENCHMARK(BM_Decrypt_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt_PlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
