// Helpers shared by the JSON tests: the conformance corpus and a check of a parsed
// tree's records.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dyx_json.h"
#include "testing/huge_span.h"

namespace jsontest {

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string corpus_dir() { return std::string(DYX_JSON_DATA) + "/test_parsing/"; }

// The corpus file names, sorted.
inline std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  if (DIR* d = opendir(corpus_dir().c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Checks the record invariants of every value under root (parents, counts, the
// hash table and its load) and that each member is found by its name; returns the
// number of values.
inline size_t check_tree(const json_value_t* root) {
  EXPECT_EQ(root->parent, nullptr);
  size_t values = 0;
  std::vector<const json_value_t*> todo{root};
  while (!todo.empty()) {
    const json_value_t* v = todo.back();
    todo.pop_back();
    ++values;
    if (v->type == JSON_STRING) {
      EXPECT_EQ(strlen(v->data.string), v->string_length);
    } else if (v->type == JSON_ARRAY) {
      const json_array_t* a = v->data.array;
      EXPECT_EQ(a->owner, v);
      EXPECT_EQ(a->capacity, a->count);
      EXPECT_EQ(a->items == nullptr, a->count == 0);
      for (uint32_t i = 0; i < a->count; ++i) {
        EXPECT_EQ(a->items[i]->parent, v);
        todo.push_back(a->items[i]);
      }
    } else if (v->type == JSON_OBJ) {
      const json_obj_t* o = v->data.object;
      EXPECT_EQ(o->owner, v);
      EXPECT_EQ(o->capacity, uint32_t(uint64_t(o->slot_count) * 7 / 10));
      EXPECT_LE(o->count, o->capacity);
      EXPECT_TRUE(o->slot_count == 0 || (o->slot_count >= 16 && (o->slot_count & (o->slot_count - 1)) == 0));
      uint32_t occupied = 0;
      std::vector<bool> seen(o->count);
      for (uint32_t s = 0; s < o->slot_count; ++s) {
        if (o->slots[s] == 0xFFFFFFFFu) continue;
        ++occupied;
        EXPECT_LT(o->slots[s], o->count);
        if (o->slots[s] < o->count) {
          EXPECT_FALSE(seen[o->slots[s]]);
          seen[o->slots[s]] = true;
        }
      }
      EXPECT_EQ(occupied, o->count);
      for (uint32_t i = 0; i < o->count; ++i) {
        EXPECT_EQ(o->values[i]->parent, v);
        EXPECT_EQ(dyx_json_obj_get_value(o, o->names[i]), o->values[i]);
        todo.push_back(o->values[i]);
      }
    }
  }
  return values;
}

}  // namespace jsontest
