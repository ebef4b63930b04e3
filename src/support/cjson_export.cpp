// cJSON's public interface under the dyx_cJSON_ prefix, forwarded to Debian's
// libcjson. Each wrapper has exactly the type of the function it forwards to.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dyx_cjson.h"

#define DYX_CJSON_SAME_TYPE(result, name, parameters, arguments)                   \
  static_assert(std::is_same_v<decltype(&dyx_cJSON_##name), decltype(&cJSON_##name)>, \
                "dyx_cJSON_" #name " differs from cJSON_" #name);
DYX_CJSON_FUNCTIONS(DYX_CJSON_SAME_TYPE, DYX_CJSON_SAME_TYPE)

#define DYX_CJSON_FORWARD(result, name, parameters, arguments) \
  DYX_API result dyx_cJSON_##name parameters { return cJSON_##name arguments; }
#define DYX_CJSON_OWN(result, name, parameters, arguments)

extern "C" {

DYX_CJSON_FUNCTIONS(DYX_CJSON_FORWARD, DYX_CJSON_OWN)

// cJSON 1.7.15 copies a string that is not longer than the current one over it in
// place, which is undefined when the two overlap (a suffix of the item's own string,
// say); such a string is refused.
DYX_API char* dyx_cJSON_SetValuestring(cJSON* object, const char* valuestring) {
  if (object && valuestring && (object->type & cJSON_String) && !(object->type & cJSON_IsReference) &&
      object->valuestring) {
    const uintptr_t own = reinterpret_cast<uintptr_t>(object->valuestring);
    const uintptr_t own_end = own + strlen(object->valuestring);
    const uintptr_t start = reinterpret_cast<uintptr_t>(valuestring);
    const uintptr_t end = start + strlen(valuestring);
    if (start <= own_end && own <= end) return nullptr;
  }
  return cJSON_SetValuestring(object, valuestring);
}

}  // extern "C"
