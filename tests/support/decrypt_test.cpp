// Descrambler: the block reversal on small fixtures, key positions and periods, a
// byte-by-byte model over random images, keys and sizes, sizes outside the limits
// with guard bytes around the image, and one image of nearly INT32_MAX bytes that
// ends at an inaccessible page.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dyx_decrypt.h"
#include "testing/alloc_hook.h"
#include "testing/guarded.h"
#include "testing/huge_span.h"
#include "testing/stderr_capture.h"

namespace {

const std::string kSuccess = "\nbexo decrypt success.\n";

// The reversal pass as a plain byte loop: every block ending before the region's
// last byte is turned round.
void model_reverse(uint8_t* d, int len, int block) {
  for (int off = 0; off < len - block; off += block)
    for (int j = 0; j < block / 2; ++j) std::swap(d[off + j], d[off + block - 1 - j]);
}

int period(const std::vector<char>& key) { return int(std::strlen(key.data())) - 1; }

// The four passes; a key of one character leaves its range unchanged.
void model_decrypt(std::vector<uint8_t>& img, const std::vector<char>& key1, const std::vector<char>& key2,
                   int split, int head_len, int head_block, int tail_block) {
  const int total = int(img.size());
  model_reverse(img.data(), head_len, head_block);
  model_reverse(img.data() + head_len - 1, total - head_len, tail_block);
  const int k1 = period(key1), k2 = period(key2);
  for (int i = 0; i < split; ++i)
    if (k1 != 0) img[size_t(i)] ^= uint8_t(key1[size_t(k1 < 0 ? 0 : i % k1)]);
  for (int j = split; j < total; ++j)
    if (k2 != 0) img[size_t(j)] ^= uint8_t(key2[size_t(k2 < 0 ? 0 : j % k2)]);
}

// An exactly sized key, so that the sanitizers see a read past its NUL.
std::vector<char> key_of(const std::string& s) { return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1); }

// Image bytes between guard bytes.
struct Image : dyxtest::Guarded<uint8_t> {
  explicit Image(const std::vector<uint8_t>& bytes) : Guarded(ptrdiff_t(bytes.size())) {
    std::copy(bytes.begin(), bytes.end(), data());
  }
  std::vector<uint8_t> bytes() const { return elements(); }
};

std::vector<uint8_t> iota_bytes(int n) {
  std::vector<uint8_t> v(size_t(n > 0 ? n : 0));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i);
  return v;
}

TEST(Decrypt, BlockReversal) {
  struct Case {
    int len, block;
    std::vector<uint8_t> want;
  } cases[] = {
      {10, 4, {3, 2, 1, 0, 7, 6, 5, 4, 8, 9}},
      {8, 4, {3, 2, 1, 0, 4, 5, 6, 7}},        // 2 blocks: the last one stays
      {9, 4, {3, 2, 1, 0, 7, 6, 5, 4, 8}},     // 2 blocks and a byte
      {4, 4, {0, 1, 2, 3}},                    // one block
      {3, 4, {0, 1, 2}},
      {1, 1, {0}},
      {3, 1, {0, 1, 2}},
      {0, 1, {}},
      {20, 9, {8, 7, 6, 5, 4, 3, 2, 1, 0, 17, 16, 15, 14, 13, 12, 11, 10, 9, 18, 19}},
      {20, 19, {18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 19}},
      // Outside the limits: nothing changes and nothing is allocated.
      {6, 0, {0, 1, 2, 3, 4, 5}},
      {6, -3, {0, 1, 2, 3, 4, 5}},
      {-1, 2, {}},
  };
  for (const auto& c : cases) {
    Image img(iota_bytes(c.len));
    StderrCapture err;
    reverse_and_store(img.data(), c.len, c.block);
    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(img.bytes(), c.want) << c.len << "/" << c.block;
    EXPECT_TRUE(img.guards_intact());
  }
}

TEST(Decrypt, RegionsAndKeys) {
  const std::vector<uint8_t> zeros(12, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    std::string key1, key2;
    int split, head_len, head_block, tail_block;
    std::vector<uint8_t> want;
  } cases[] = {
      // Region 1 is bytes 0..5 in blocks of 2; region 2 is bytes 5..10, also in
      // blocks of 2, so byte 5 moves with region 2 and byte 11 stays.
      {"regions", iota_bytes(12), "", "", 6, 6, 2, 2, {1, 0, 3, 2, 4, 6, 5, 8, 7, 9, 10, 11}},
      {"head is all", iota_bytes(12), "", "", 0, 12, 5, 1, {4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 10, 11}},
      {"two characters", zeros, "ab", "cd", 5, 12, 12, 1, {'a', 'a', 'a', 'a', 'a', 'c', 'c', 'c', 'c', 'c', 'c', 'c'}},
      // Byte 5 takes key2[5 mod 3], positions counting from the image's start.
      {"positions", zeros, "xy", "ABCD", 5, 12, 12, 1, {'x', 'x', 'x', 'x', 'x', 'C', 'A', 'B', 'C', 'A', 'B', 'C'}},
      {"split 0", zeros, "\x01\x01", "pqr", 0, 1, 1, 12, {'p', 'q', 'p', 'q', 'p', 'q', 'p', 'q', 'p', 'q', 'p', 'q'}},
      {"split total", zeros, "pqr", "\x01\x01", 12, 1, 1, 12, {'p', 'q', 'p', 'q', 'p', 'q', 'p', 'q', 'p', 'q', 'p', 'q'}},
      {"empty keys", iota_bytes(12), "", "", 6, 12, 12, 12, iota_bytes(12)},
      {"one character", iota_bytes(12), "z", "z", 6, 12, 12, 12, iota_bytes(12)},
  };
  for (const auto& c : cases) {
    Image img(c.in);
    StdoutCapture out;
    const int r = decryptFile(img.data(), key_of(c.key1).data(), key_of(c.key2).data(), c.split, c.head_len,
                              c.head_block, c.tail_block, int(c.in.size()));
    EXPECT_EQ(out.take(), kSuccess);
    EXPECT_GE(r, 0);
    EXPECT_EQ(img.bytes(), c.want) << c.what;
    EXPECT_TRUE(img.guards_intact());
  }
}

TEST(Decrypt, RandomAgainstModel) {
  std::mt19937 rng(3);
  const auto random_key = [&] {
    const int n = rng() % 5 == 0 ? int(rng() % 2) : 2 + int(rng() % 300);
    std::string s(size_t(n), ' ');
    for (auto& ch : s) ch = char(1 + rng() % 255);
    return key_of(s);
  };
  StdoutCapture out;
  int calls = 0;
  for (int round = 0; round < 3000; ++round) {
    const int total = 1 + int(rng() % 1000);
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    for (auto& b : bytes) b = uint8_t(rng());
    const int head_len = 1 + int(rng() % uint32_t(total));
    const int split = int(rng() % uint32_t(total + 1));
    const int head_block = 1 + int(rng() % uint32_t(head_len + 2));
    const int tail_block = 1 + int(rng() % uint32_t(total - head_len + 2));
    const std::vector<char> key1 = random_key(), key2 = random_key();
    std::vector<uint8_t> want = bytes;
    model_decrypt(want, key1, key2, split, head_len, head_block, tail_block);
    Image img(bytes);
    ASSERT_GE(decryptFile(img.data(), key1.data(), key2.data(), split, head_len, head_block, tail_block, total), 0);
    ++calls;
    ASSERT_EQ(img.bytes(), want) << "total " << total << " head " << head_len << "/" << head_block << " tail "
                                 << tail_block << " split " << split << " keys " << period(key1) << " "
                                 << period(key2);
    ASSERT_TRUE(img.guards_intact());
  }
  std::string all;
  for (int i = 0; i < calls; ++i) all += kSuccess;
  EXPECT_EQ(out.take(), all);
}

// Sizes outside the limits: the image and its guards stay, nothing is printed, and
// the result is EOF.
TEST(Decrypt, SizesOutsideTheLimits) {
  struct Case {
    int split, head_len, head_block, tail_block, total;
  } cases[] = {
      {4, 0, 2, 2, 8},  {4, -1, 2, 2, 8}, {4, 9, 2, 2, 8},  {-1, 4, 2, 2, 8}, {9, 4, 2, 2, 8},
      {4, 4, 0, 2, 8},  {4, 4, 2, 0, 8},  {4, 4, -2, 2, 8}, {4, 4, 2, -2, 8}, {0, 1, 1, 1, 0},
      {0, 1, 1, 1, -8}, {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  const std::vector<char> key = key_of("secret");
  for (const auto& c : cases) {
    Image img(iota_bytes(8));
    StdoutCapture out;
    StderrCapture err;
    EXPECT_EQ(decryptFile(img.data(), key.data(), key.data(), c.split, c.head_len, c.head_block, c.tail_block,
                          c.total),
              EOF);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(img.bytes(), iota_bytes(8));
    EXPECT_TRUE(img.guards_intact());
  }
}

// Nearly INT32_MAX bytes that end at an inaccessible page: only the last bytes are
// reversed and XORed, so only those pages are touched.
TEST(Decrypt, ImageNearInt32Max) {
  const int total = INT32_MAX - 5;
  HugeSpan span(size_t(total), HugeSpan::Kind::kSparse);
  REQUIRE_SPAN(span);
  uint8_t* image = span.data();
  constexpr int kWin = 64;
  uint8_t* win = image + (total - kWin);
  for (int i = 0; i < kWin; ++i) win[i] = uint8_t(i + 1);

  // Region 2 is the 20 bytes from total - 21 in blocks of 4; key2 (period 3) covers
  // the last 16 bytes; the first region is one block and key1 is empty.
  const int head_len = total - 20, split = total - 16;
  std::vector<uint8_t> want(win, win + kWin);
  model_reverse(want.data() + (kWin - 21), 20, 4);
  const char* key2 = "abcd";
  for (int pos = split; pos < total; ++pos) want[size_t(pos - (total - kWin))] ^= uint8_t(key2[pos % 3]);

  StdoutCapture out;
  EXPECT_GE(decryptFile(image, "", key2, split, head_len, head_len, 4, total), 0);
  EXPECT_EQ(out.take(), kSuccess);
  EXPECT_EQ(std::vector<uint8_t>(win, win + kWin), want);
  EXPECT_EQ(image[0], 0);
}

// A reversal pass whose scratch block cannot be allocated reports it and leaves its
// region; the other passes still run and the success line is still printed.
TEST(Decrypt, ScratchAllocationFails) {
  std::mt19937 rng(9);
  std::vector<uint8_t> bytes(64);
  for (auto& b : bytes) b = uint8_t(rng());
  const std::vector<char> key1 = key_of("alpha"), key2 = key_of("beta-key");
  for (int fail = 0; fail < 2; ++fail) {
    // The model with the failed pass's block larger than its region.
    std::vector<uint8_t> want = bytes;
    model_decrypt(want, key1, key2, 30, 40, fail == 0 ? 41 : 3, fail == 1 ? 25 : 5);
    Image img(bytes);
    StdoutCapture out;
    StderrCapture err;
    int r;
    {
      alloc_hook::Scope scope(fail);
      r = decryptFile(img.data(), key1.data(), key2.data(), 30, 40, 3, 5, 64);
      EXPECT_EQ(alloc_hook::calls, 2);
      EXPECT_EQ(alloc_hook::live, 0);
    }
    EXPECT_EQ(err.take(), "Memory allocation failed\n");
    EXPECT_EQ(out.take(), kSuccess);
    EXPECT_GE(r, 0);
    EXPECT_EQ(img.bytes(), want) << fail;
    EXPECT_TRUE(img.guards_intact());
  }
  // A region of one block still takes its scratch block.
  Image img(bytes);
  StderrCapture err;
  {
    alloc_hook::Scope scope(0);
    reverse_and_store(img.data(), 4, 4);
    EXPECT_EQ(alloc_hook::calls, 1);
  }
  EXPECT_EQ(err.take(), "Memory allocation failed\n");
  EXPECT_EQ(img.bytes(), bytes);
}

}  // namespace
