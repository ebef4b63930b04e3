// The JSON reader beside cJSON (through its dyx_cJSON_ names) on the same texts of
// about 1 MB: number-heavy, string-heavy, deeply nested, wide objects, a mixed
// document shaped like a configuration file, and chains of the smallest containers
// 400 deep; throughput counts text bytes. Then member lookup by name on an object
// of 10 000 members.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dyx_cjson.h"
#include "dyx_json.h"

namespace {

constexpr size_t kTarget = 1 << 20;

std::string number(std::mt19937& rng) {
  char buf[48];
  switch (rng() % 4) {
    case 0: snprintf(buf, sizeof buf, "%u", unsigned(rng() % 100000)); break;
    case 1: snprintf(buf, sizeof buf, "-%u.%02u", unsigned(rng() % 1000), unsigned(rng() % 100)); break;
    case 2: snprintf(buf, sizeof buf, "%.17g", double(rng()) / 4294967296.0); break;
    default: snprintf(buf, sizeof buf, "%u.%ue-%u", unsigned(rng() % 10), unsigned(rng() % 1000), unsigned(rng() % 20)); break;
  }
  return buf;
}

std::string word(std::mt19937& rng, size_t n) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJ0123456789";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kLetters[rng() % (sizeof kLetters - 1)];
  return s;
}

std::string numbers_doc() {
  std::mt19937 rng(1);
  std::string s = "[";
  while (s.size() < kTarget) {
    s += "[";
    for (int i = 0; i < 16; ++i) s += (i ? "," : "") + number(rng);
    s += "],";
  }
  s.back() = ']';
  return s;
}

std::string strings_doc() {
  std::mt19937 rng(2);
  std::string s = "[";
  while (s.size() < kTarget) {
    // Words, now and then an escape or a two-byte UTF-8 sequence between them.
    std::string w = word(rng, 4 + rng() % 28);
    if (rng() % 4 == 0) w += "\\n";
    if (rng() % 8 == 0) w += "\xC3\xA9";
    if (rng() % 8 == 0) w += "\\\"";
    s += "\"" + w + word(rng, 4 + rng() % 28) + "\",";
  }
  s.back() = ']';
  return s;
}

// Trees 400 levels deep (within cJSON's nesting limit): each level an object with
// an id, a name, a short array and the next level.
std::string nested_doc() {
  std::mt19937 rng(3);
  std::string s = "[";
  while (s.size() < kTarget) {
    std::string open, close;
    for (int d = 0; d < 400; ++d) {
      open += "{\"id\":" + std::to_string(rng() % 100000) + ",\"name\":\"" + word(rng, 6) + "\",\"tags\":[" +
              number(rng) + "," + number(rng) + "],\"child\":";
      close += "}";
    }
    s += open + "null" + close + ",";
  }
  s.back() = ']';
  return s;
}

// The same depth with as little as possible at each level: an object of one member
// holding an array of a number and the next level.
std::string chain_doc() {
  std::mt19937 rng(7);
  std::string s = "[";
  while (s.size() < kTarget) {
    std::string open, close;
    for (int d = 0; d < 200; ++d) {
      open += "{\"" + word(rng, 4) + "\":[" + number(rng) + ",";
      close = "]}" + close;
    }
    s += open + "true" + close + ",";
  }
  s.back() = ']';
  return s;
}

// Objects of 1000 members each.
std::string wide_doc() {
  std::mt19937 rng(4);
  std::string s = "[";
  int n = 0;
  while (s.size() < kTarget) {
    s += "{";
    for (int i = 0; i < 1000; ++i) s += (i ? ",\"" : "\"") + word(rng, 6) + std::to_string(n++) + "\":" + number(rng);
    s += "},";
  }
  s.back() = ']';
  return s;
}

// A configuration file: a dozen indented sections, each a list of entries with
// names, booleans, small numbers, short strings and arrays and a nested group.
std::string config_doc() {
  std::mt19937 rng(5);
  std::string s = "{\n  \"version\": 3,\n  \"name\": \"kit\"";
  const size_t per_section = kTarget / 12;
  for (int section = 0; s.size() < kTarget; ++section) {
    s += ",\n  \"section_" + std::to_string(section) + "\": [";
    const size_t start = s.size();
    for (int entry = 0; s.size() - start < per_section; ++entry) {
      s += std::string(entry ? "," : "") + "\n    {";
      const int members = 4 + int(rng() % 12);
      for (int i = 0; i < members; ++i) {
        s += (i ? ",\n      \"" : "\n      \"") + word(rng, 4 + rng() % 12) + std::to_string(i) + "\": ";
        switch (rng() % 6) {
          case 0: s += rng() % 2 ? "true" : "false"; break;
          case 1: s += std::to_string(rng() % 48000); break;
          case 2: s += "\"" + word(rng, 3 + rng() % 20) + "\""; break;
          case 3: s += "[" + number(rng) + ", " + number(rng) + ", " + number(rng) + "]"; break;
          case 4: s += "{ \"enabled\": true, \"gain_db\": " + number(rng) + ", \"mode\": \"auto\" }"; break;
          default: s += "null"; break;
        }
      }
      s += "\n    }";
    }
    s += "\n  ]";
  }
  return s + "\n}\n";
}

const std::string& doc(int which) {
  static const std::string docs[] = {numbers_doc(), strings_doc(), nested_doc(), wide_doc(), config_doc(), chain_doc()};
  return docs[which];
}
const char* const kDocNames[] = {"numbers", "strings", "nested", "wide", "config", "chain"};

void BM_Parse_Ours(benchmark::State& st) {
  const std::string& text = doc(int(st.range(0)));
  st.SetLabel(kDocNames[st.range(0)]);
  for (auto _ : st) {
    json_value_t* v = dyx_json_parse_string(text.c_str());
    if (!v) st.SkipWithError("refused");
    dyx_json_value_free(v);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse_Ours)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_Parse_CJson(benchmark::State& st) {
  const std::string& text = doc(int(st.range(0)));
  st.SetLabel(kDocNames[st.range(0)]);
  for (auto _ : st) {
    cJSON* v = dyx_cJSON_Parse(text.c_str());
    if (!v) st.SkipWithError("refused");
    dyx_cJSON_Delete(v);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Parse_CJson)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// An object of 10 000 members and its names in a shuffled order.
struct Wide {
  std::string text;
  std::vector<std::string> names;
  Wide() {
    std::mt19937 rng(6);
    text = "{";
    for (int i = 0; i < 10000; ++i) {
      names.push_back("member_" + word(rng, 6) + std::to_string(i));
      text += (i ? ",\"" : "\"") + names.back() + "\":" + std::to_string(i);
    }
    text += "}";
    std::shuffle(names.begin(), names.end(), rng);
  }
};
const Wide& wide() {
  static const Wide w;
  return w;
}

void BM_Lookup_Ours(benchmark::State& st) {
  json_value_t* v = dyx_json_parse_string(wide().text.c_str());
  const json_obj_t* o = v->data.object;
  for (auto _ : st)
    for (const auto& name : wide().names) benchmark::DoNotOptimize(dyx_json_obj_get_value(o, name.c_str()));
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(wide().names.size()));
  dyx_json_value_free(v);
}
BENCHMARK(BM_Lookup_Ours)->Unit(benchmark::kMicrosecond);

void BM_Lookup_CJson(benchmark::State& st) {
  cJSON* v = dyx_cJSON_Parse(wide().text.c_str());
  for (auto _ : st)
    for (const auto& name : wide().names)
      benchmark::DoNotOptimize(dyx_cJSON_GetObjectItemCaseSensitive(v, name.c_str()));
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(wide().names.size()));
  dyx_cJSON_Delete(v);
}
BENCHMARK(BM_Lookup_CJson)->Unit(benchmark::kMillisecond);

}  // namespace
