// libFuzzer target: any bytes, NUL-terminated, through dyx_json_parse_string. An
// accepted tree must hold its record invariants, and every member must be found by
// its name; a violation, like a crash or a leak, ends the run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dyx_json.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

void check_tree(const json_value_t* root) {
  require(root->parent == nullptr);
  std::vector<const json_value_t*> todo{root};
  while (!todo.empty()) {
    const json_value_t* v = todo.back();
    todo.pop_back();
    switch (v->type) {
      case JSON_STRING:
        require(strlen(v->data.string) == v->string_length);
        break;
      case JSON_ARRAY: {
        const json_array_t* a = v->data.array;
        require(a->owner == v && a->capacity == a->count && (a->items == nullptr) == (a->count == 0));
        for (uint32_t i = 0; i < a->count; ++i) {
          require(a->items[i]->parent == v && dyx_json_array_get_value(a, i) == a->items[i]);
          todo.push_back(a->items[i]);
        }
        require(dyx_json_array_get_value(a, a->count) == nullptr);
        break;
      }
      case JSON_OBJ: {
        const json_obj_t* o = v->data.object;
        require(o->owner == v && o->count <= o->capacity);
        require(o->capacity == uint32_t(uint64_t(o->slot_count) * 7 / 10));
        uint32_t occupied = 0;
        for (uint32_t s = 0; s < o->slot_count; ++s) {
          if (o->slots[s] == 0xFFFFFFFFu) continue;
          require(o->slots[s] < o->count);
          ++occupied;
        }
        require(occupied == o->count);
        for (uint32_t i = 0; i < o->count; ++i) {
          require(o->values[i]->parent == v);
          require(dyx_json_obj_get_value(o, o->names[i]) == o->values[i]);
          require(dyx_json_obj_get_name(o, i) == o->names[i]);
          todo.push_back(o->values[i]);
        }
        require(dyx_json_obj_get_value_at(o, o->count) == nullptr);
        break;
      }
      case JSON_NULL:
      case JSON_NUMBER:
      case JSON_BOOL:
        break;
      default:
        require(false);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';
  json_value_t* root = dyx_json_parse_string(text);
  if (root) check_tree(root);
  dyx_json_value_free(root);
  free(text);
  return 0;
}
