/* Loading further shared libraries by name. The caller owns every handle returned
   and closes it with dyx_symbols_close. Messages go to standard output. */
#ifndef DYX_SYMBOLS_H
#define DYX_SYMBOLS_H

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* dlopen of name with flags; when that fails and search is not 0, dlopen of
   "<dir>/<name>" (cut to 127 characters) for each of /vendor/lib, /system/lib,
   /usr/lib and /oem/usr/lib in turn that access() finds readable. Prints
   "load library(<name>) in releative path" when the first dlopen succeeds and
   "Can not find libName: <name>" when the search finds nothing. Returns the handle,
   or null. */
DYX_API void* dyx_symbols_open(const char* name, int flags, int search);
/* Opens name as dyx_symbols_open does and returns bind(handle), or null when bind is
   null; the handle stays open and is stored in *handle_out when handle_out is not
   null. When nothing loads it prints "fail to load library(<name>)" without a
   newline and returns null, *handle_out untouched. */
DYX_API void* dyx_symbols_load(const char* name, void* (*bind)(void* handle), int flags, int search,
                               void** handle_out);
/* dlclose of handle: 0 when closed or null, -1 when dlclose reports a failure. */
DYX_API int dyx_symbols_close(void* handle);

DYX_EXTERN_C_END

#endif
