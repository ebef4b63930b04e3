// Loader of shared libraries by name, with a search of the system's library
// directories when the dynamic loader's own rules find nothing.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "dyx_symbols.h"

namespace {

const char* const kSearchDirs[] = {"/vendor/lib", "/system/lib", "/usr/lib", "/oem/usr/lib"};

}  // namespace

extern "C" {

DYX_API void* dyx_symbols_open(const char* name, int flags, int search) {
  if (void* h = dlopen(name, flags)) {
    std::printf("load library(%s) in releative path\n", name);
    return h;
  }
  if (!search) return nullptr;
  for (const char* dir : kSearchDirs) {
    // Candidates longer than the buffer are tried under their first 127 characters.
    char path[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
#pragma GCC diagnostic pop
    if (access(path, R_OK) != 0) continue;
    if (void* h = dlopen(path, flags)) return h;
  }
  std::printf("Can not find libName: %s\n", name);
  return nullptr;
}

DYX_API void* dyx_symbols_load(const char* name, void* (*bind)(void* handle), int flags, int search,
                               void** handle_out) {
  void* h = dyx_symbols_open(name, flags, search);
  if (!h) {
    std::printf("fail to load library(%s)", name);
    return nullptr;
  }
  void* result = bind ? bind(h) : nullptr;
  if (handle_out) *handle_out = h;
  return result;
}

DYX_API int dyx_symbols_close(void* handle) {
  if (!handle) return 0;
  return dlclose(handle) != 0 ? -1 : 0;
}

}  // extern "C"
