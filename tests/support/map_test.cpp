// String-keyed map: record layout, the hash, bucket growth and chain order on small
// fixtures, refused stores, walks with removal, and random operation sequences
// against a plain associative model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dyx_map.h"
#include "testing/alloc_hook.h"

namespace {

// A zero-filled record, deinitialised at the end of the scope.
struct Map {
  map_table_t t{};
  ~Map() { map_deinit_(&t); }
  int set(const std::string& k, const std::string& v) { return map_set_(&t, k.c_str(), v.data(), int(v.size())); }
  char* get(const std::string& k) { return static_cast<char*>(map_get_(&t, k.c_str())); }
  std::vector<std::string> walk() {
    std::vector<std::string> keys;
    map_cursor_t c = map_iter_();
    while (const char* k = map_next_(&t, &c)) keys.push_back(k);
    EXPECT_EQ(c.entry, nullptr);
    EXPECT_EQ(c.bucket, t.bucket_count);
    return keys;
  }
  std::vector<std::string> chain(uint32_t b) {
    std::vector<std::string> keys;
    for (map_entry_t* e = t.buckets[b]; e; e = e->next) keys.push_back(reinterpret_cast<char*>(e + 1));
    return keys;
  }
  map_entry_t* entry(const std::string& k) {
    for (uint32_t b = 0; b < t.bucket_count; ++b)
      for (map_entry_t* e = t.buckets[b]; e; e = e->next)
        if (k == reinterpret_cast<char*>(e + 1)) return e;
    return nullptr;
  }
};

uint32_t djb2x(const std::string& k) {
  uint32_t h = 5381;
  for (unsigned char c : k) h = (h * 33u) ^ c;
  return h;
}

uint32_t pow2_at_least(uint32_t n) {
  uint32_t p = n ? 1 : 0;
  while (p < n) p *= 2;
  return p;
}

TEST(Map, RecordLayout) {
  EXPECT_EQ(offsetof(map_table_t, buckets), 0u);
  EXPECT_EQ(offsetof(map_table_t, bucket_count), 8u);
  EXPECT_EQ(offsetof(map_table_t, entry_count), 12u);
  EXPECT_EQ(sizeof(map_table_t), 16u);
  EXPECT_EQ(offsetof(map_entry_t, hash), 0u);
  EXPECT_EQ(offsetof(map_entry_t, value), 8u);
  EXPECT_EQ(offsetof(map_entry_t, next), 16u);
  EXPECT_EQ(sizeof(map_entry_t), 24u);
  EXPECT_EQ(offsetof(map_cursor_t, bucket), 0u);
  EXPECT_EQ(offsetof(map_cursor_t, entry), 8u);
  EXPECT_EQ(sizeof(map_cursor_t), 16u);
  const map_cursor_t c = map_iter_();
  EXPECT_EQ(c.bucket, 0xFFFFFFFFu);
  EXPECT_EQ(c.entry, nullptr);
}

TEST(Map, EmptyRecord) {
  Map m;
  EXPECT_EQ(m.get("a"), nullptr);
  map_remove_(&m.t, "a");
  map_cursor_t c = map_iter_();
  EXPECT_EQ(map_next_(&m.t, &c), nullptr);
  EXPECT_EQ(c.bucket, 0u);
  EXPECT_EQ(map_next_(&m.t, &c), nullptr);
  EXPECT_EQ(m.t.buckets, nullptr);
  EXPECT_EQ(m.t.bucket_count, 0u);
  EXPECT_EQ(m.t.entry_count, 0u);
}

TEST(Map, HashAndKeyArea) {
  Map m;
  struct Case {
    std::string key;
    uint32_t hash;
    ptrdiff_t area;
  } cases[] = {
      {"", 5381u, 8},         {"abc", 193409669u, 8}, {"1234567", djb2x("1234567"), 8},
      {"12345678", djb2x("12345678"), 16}, {"\xff\x80", (5381u * 33u ^ 0xFFu) * 33u ^ 0x80u, 8},
      {std::string(15, 'k'), djb2x(std::string(15, 'k')), 16}, {std::string(16, 'k'), djb2x(std::string(16, 'k')), 24},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(m.set(c.key, "v"), 0) << c.key;
    map_entry_t* e = m.entry(c.key);
    ASSERT_NE(e, nullptr) << c.key;
    EXPECT_EQ(e->hash, c.hash) << c.key;
    const char* key = reinterpret_cast<char*>(e + 1);
    EXPECT_EQ(static_cast<char*>(e->value) - key, c.area) << c.key;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e->value) % 8, 0u);
    for (ptrdiff_t i = ptrdiff_t(c.key.size()); i < c.area; ++i) EXPECT_EQ(key[i], 0) << c.key;
    EXPECT_EQ(e->value, m.get(c.key));
  }
}

// The one-letter fixture: a q e u share bucket 0 of 4; g grows the map to 8.
TEST(Map, ChainsAndGrowthOrder) {
  Map m;
  const uint32_t buckets_after[] = {1, 2, 4, 4};
  const char* keys[] = {"a", "q", "e", "u"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(m.set(keys[i], "x"), 0);
    EXPECT_EQ(m.t.bucket_count, buckets_after[i]);
    EXPECT_EQ(m.t.entry_count, uint32_t(i + 1));
  }
  EXPECT_EQ(m.chain(0), (std::vector<std::string>{"u", "e", "q", "a"}));
  EXPECT_EQ(m.walk(), (std::vector<std::string>{"u", "e", "q", "a"}));
  ASSERT_EQ(m.set("g", "x"), 0);
  EXPECT_EQ(m.t.bucket_count, 8u);
  EXPECT_EQ(m.chain(0), (std::vector<std::string>{"u", "e"}));
  EXPECT_EQ(m.chain(2), (std::vector<std::string>{"g"}));
  EXPECT_EQ(m.chain(4), (std::vector<std::string>{"q", "a"}));
  EXPECT_EQ(m.walk(), (std::vector<std::string>{"u", "e", "g", "q", "a"}));
  // Removing a chain's newest entry makes the next one its head.
  map_remove_(&m.t, "u");
  EXPECT_EQ(m.chain(0), (std::vector<std::string>{"e"}));
  map_remove_(&m.t, "a");
  EXPECT_EQ(m.chain(4), (std::vector<std::string>{"q"}));
  EXPECT_EQ(m.t.entry_count, 3u);
  for (const char* k : {"e", "g", "q", "nothing"}) map_remove_(&m.t, k);
  EXPECT_EQ(m.t.entry_count, 0u);
  EXPECT_EQ(m.t.bucket_count, 8u);
  EXPECT_TRUE(m.walk().empty());
}

TEST(Map, ValuesAndOverwrites) {
  Map m;
  ASSERT_EQ(m.set("Key", "abcd"), 0);
  ASSERT_EQ(m.set("key", "wxyz"), 0);  // letter case makes another key
  ASSERT_EQ(m.set("", ""), 0);         // the empty key, no value bytes
  ASSERT_EQ(m.set("none", ""), 0);
  EXPECT_NE(m.get(""), nullptr);
  EXPECT_NE(m.get("none"), nullptr);
  char* p = m.get("Key");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 4), "abcd");
  EXPECT_EQ(std::string(m.get("key"), 4), "wxyz");

  const map_table_t before = m.t;
  const std::vector<std::string> order = m.walk();
  struct Case {
    std::string value;
    int vsize;
    int result;
    std::string after;
  } cases[] = {
      {"ABCD", 4, 0, "ABCD"},     // same size: copied in place
      {"zz", 2, 0, "zzCD"},       // smaller: only its bytes
      {"12345", 5, -1, "zzCD"},   // larger than the first store: no room
      {"1234", -1, -1, "zzCD"},   // negative
      {"1234", INT32_MIN, -1, "zzCD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_set_(&m.t, "Key", c.value.data(), c.vsize), c.result) << c.vsize;
    EXPECT_EQ(m.get("Key"), p);
    EXPECT_EQ(std::string(p, 4), c.after);
  }
  EXPECT_EQ(m.set("", "x"), -1);  // a first store of 0 bytes leaves no room
  EXPECT_EQ(m.set("", ""), 0);
  // New keys with a negative size, or an entry past INT32_MAX bytes: header 24 and
  // key area 8 leave INT32_MAX - 32 bytes for the value. The value is not read.
  const char small[1] = {0};
  EXPECT_EQ(map_set_(&m.t, "new", small, -1), -1);
  EXPECT_EQ(map_set_(&m.t, "new", small, INT32_MAX - 31), -1);
  EXPECT_EQ(map_set_(&m.t, "new", small, INT32_MAX), -1);
  EXPECT_EQ(m.t.entry_count, before.entry_count);
  EXPECT_EQ(m.t.bucket_count, before.bucket_count);
  EXPECT_EQ(m.t.buckets, before.buckets);
  EXPECT_EQ(m.walk(), order);
}

// Random stores, overwrites (some refused), lookups and removals against a model
// that also knows each key's first size and when it was first stored, so that the
// walk order (buckets ascending, newest first within one) can be checked.
TEST(Map, RandomSequencesAgainstModel) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    Map m;
    struct Stored {
      std::string value;
      size_t first_size;
      uint64_t serial;
    };
    std::map<std::string, Stored> model;
    uint64_t serial = 0;
    uint32_t peak = 0;
    const int key_space = 1 + int(rng() % 300);
    const int ops = 2000;
    for (int op = 0; op < ops; ++op) {
      const int kind = int(rng() % 10);
      std::string key = "k" + std::to_string(rng() % uint32_t(key_space));
      if (rng() % 4 == 0) key += std::string(rng() % 40, char('a' + rng() % 26));
      if (kind < 5) {
        std::string v(rng() % 24, '\0');
        for (auto& ch : v) ch = char(rng());
        auto it = model.find(key);
        const int want = it == model.end() || v.size() <= it->second.first_size ? 0 : -1;
        ASSERT_EQ(m.set(key, v), want);
        if (it == model.end()) {
          model[key] = {v, v.size(), serial++};
        } else if (want == 0) {
          std::memcpy(it->second.value.data(), v.data(), v.size());
        }
      } else if (kind < 8) {
        char* got = m.get(key);
        auto it = model.find(key);
        ASSERT_EQ(got != nullptr, it != model.end()) << key;
        if (got) {
          EXPECT_EQ(std::string(got, it->second.value.size()), it->second.value);
        }
      } else {
        map_remove_(&m.t, key.c_str());
        model.erase(key);
      }
      peak = std::max(peak, uint32_t(model.size()));
      ASSERT_EQ(m.t.entry_count, model.size());
      ASSERT_EQ(m.t.bucket_count, pow2_at_least(peak));
    }
    const std::vector<std::string> keys = m.walk();
    ASSERT_EQ(keys.size(), model.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_TRUE(model.count(keys[i]));
      EXPECT_EQ(std::string(m.get(keys[i]), model[keys[i]].value.size()), model[keys[i]].value);
      if (i == 0) continue;
      const uint32_t mask = m.t.bucket_count - 1;
      const uint32_t b0 = djb2x(keys[i - 1]) & mask, b1 = djb2x(keys[i]) & mask;
      EXPECT_TRUE(b0 < b1 || (b0 == b1 && model[keys[i - 1]].serial > model[keys[i]].serial));
    }
  }
}

// Removing keys during a walk: other keys never disturb it; removing the key just
// returned restarts its bucket, so every key still stored is returned and nothing
// freed is read (the sanitizer run checks the latter).
TEST(Map, RemovalDuringWalk) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    Map m;
    std::set<std::string> all;
    const int n = 1 + int(rng() % 200);
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(rng() % 1000);
      if (all.insert(k).second) {
        ASSERT_EQ(m.set(k, "v"), 0);
      }
    }
    const int mode = round % 3;  // 0: remove the returned key, 1: another key, 2: at random
    std::set<std::string> removed, seen;
    map_cursor_t c = map_iter_();
    while (const char* k = map_next_(&m.t, &c)) {
      const std::string key = k;
      ASSERT_FALSE(removed.count(key)) << "a removed key came back";
      seen.insert(key);
      std::string victim;
      if (mode == 0 || (mode == 2 && rng() % 2)) {
        victim = key;
      } else {
        auto it = all.begin();
        std::advance(it, rng() % all.size());
        victim = *it;
      }
      map_remove_(&m.t, victim.c_str());
      removed.insert(victim);
    }
    for (const auto& k : all)
      if (!removed.count(k)) {
        EXPECT_TRUE(seen.count(k)) << k << " was missed";
      }
    if (mode == 0) {
      EXPECT_EQ(seen, all);
      EXPECT_EQ(m.t.entry_count, 0u);
    }
  }
}

// A refused entry or bucket array leaves the map exactly as it was, the entry made
// for it freed; overwrites allocate nothing.
TEST(Map, AllocationFailures) {
  {
    Map m;
    alloc_hook::Scope scope(1);  // the entry is made, the first bucket array is not
    EXPECT_EQ(m.set("a", "x"), -1);
    EXPECT_EQ(alloc_hook::calls, 2);
    EXPECT_EQ(alloc_hook::live, 0);
    EXPECT_EQ(m.t.buckets, nullptr);
    EXPECT_EQ(m.t.bucket_count, 0u);
    EXPECT_EQ(m.t.entry_count, 0u);
  }
  Map m;
  for (const char* k : {"a", "q", "e", "u"}) ASSERT_EQ(m.set(k, "x"), 0);
  const map_table_t before = m.t;
  const std::vector<std::string> chain0 = m.chain(0);
  for (long fail : {0, 1}) {
    alloc_hook::Scope scope(fail);  // 0: the entry, 1: the doubled bucket array
    EXPECT_EQ(m.set("g", "y"), -1);
    EXPECT_EQ(alloc_hook::calls, 2 - (fail == 0));
    EXPECT_EQ(alloc_hook::live, 0);
    EXPECT_EQ(m.t.buckets, before.buckets);
    EXPECT_EQ(m.t.bucket_count, 4u);
    EXPECT_EQ(m.t.entry_count, 4u);
    EXPECT_EQ(m.chain(0), chain0);
    EXPECT_EQ(m.get("g"), nullptr);
  }
  {
    alloc_hook::Scope scope(0);
    EXPECT_EQ(m.set("a", "z"), 0);
    EXPECT_EQ(alloc_hook::calls, 0);
  }
  EXPECT_EQ(*m.get("a"), 'z');
  // The largest entry that the size allows is attempted (and made to fail here);
  // one byte more is refused without an allocation.
  const char small[1] = {0};
  for (int extra : {0, 1}) {
    alloc_hook::Scope scope(0);
    EXPECT_EQ(map_set_(&m.t, "", small, INT32_MAX - 32 + extra), -1);
    EXPECT_EQ(alloc_hook::calls, 1 - extra);
  }
  EXPECT_EQ(m.t.entry_count, 4u);
}

}  // namespace
