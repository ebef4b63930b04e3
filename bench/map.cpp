// map_set_ and map_get_ over 100000 keys (short ones of 3 to 9 characters, and ones
// of 40) with 16-byte values, beside std::unordered_map<std::string,
// std::vector<char>> doing the same. Set: storing every key into an empty map, the
// teardown included; get: every key looked up in shuffled order (the peer is given
// ready-made std::string keys).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "dyx_map.h"

namespace {

constexpr int kKeys = 100000;
using Peer = std::unordered_map<std::string, std::vector<char>>;

// Distinct keys: multiplying by an odd number is a bijection modulo 2^32.
const std::vector<std::string>& keys(int len) {
  static std::vector<std::string> k[2];
  std::vector<std::string>& v = k[len > 0];
  if (v.empty()) {
    for (int i = 0; i < kKeys; ++i) {
      uint32_t x = uint32_t(i) * 2654435761u;
      std::string s = "k_";
      do {
        s += "0123456789abcdefghijklmnopqrstuvwxyz"[x % 36];
        x /= 36;
      } while (x);
      if (len > 0) s.insert(1, size_t(len) - s.size(), '-');
      v.push_back(s);
    }
  }
  return v;
}

const char kValue[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'};

std::vector<int> shuffled() {
  std::vector<int> order(kKeys);
  for (int i = 0; i < kKeys; ++i) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(25));
  return order;
}

void BM_Set_Ours(benchmark::State& st) {
  const auto& k = keys(int(st.range(0)));
  for (auto _ : st) {
    map_table_t t{};
    for (const auto& s : k) map_set_(&t, s.c_str(), kValue, 16);
    benchmark::DoNotOptimize(t.entry_count);
    map_deinit_(&t);
  }
  st.SetItemsProcessed(st.iterations() * kKeys);
}

void BM_Set_UnorderedMap(benchmark::State& st) {
  const auto& k = keys(int(st.range(0)));
  for (auto _ : st) {
    Peer m;
    for (const auto& s : k) m.emplace(s.c_str(), std::vector<char>(kValue, kValue + 16));
    benchmark::DoNotOptimize(m.size());
  }
  st.SetItemsProcessed(st.iterations() * kKeys);
}

void BM_Get_Ours(benchmark::State& st) {
  const auto& k = keys(int(st.range(0)));
  const auto order = shuffled();
  map_table_t t{};
  for (const auto& s : k) map_set_(&t, s.c_str(), kValue, 16);
  for (auto _ : st)
    for (int i : order) benchmark::DoNotOptimize(map_get_(&t, k[size_t(i)].c_str()));
  map_deinit_(&t);
  st.SetItemsProcessed(st.iterations() * kKeys);
}

void BM_Get_UnorderedMap(benchmark::State& st) {
  const auto& k = keys(int(st.range(0)));
  const auto order = shuffled();
  Peer m;
  for (const auto& s : k) m.emplace(s, std::vector<char>(kValue, kValue + 16));
  for (auto _ : st)
    for (int i : order) benchmark::DoNotOptimize(m.find(k[size_t(i)]));
  st.SetItemsProcessed(st.iterations() * kKeys);
}

// 0: short keys; 40: keys of 40 characters.
BENCHMARK(BM_Set_Ours)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Set_UnorderedMap)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get_Ours)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get_UnorderedMap)->Arg(0)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
