/* String-keyed hash map with separate chaining. The user zero-fills a map_table_t
   before the first call and ends with map_deinit_; entries and buckets belong to
   the map. Each entry is one allocation holding its links, a copy of the key and a
   copy of the value, so value and key pointers stay valid until the key is removed. */
#ifndef DYX_MAP_H
#define DYX_MAP_H

#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

typedef struct map_entry_t {
  uint32_t hash;            /* xor djb2 hash of the key */
  void* value;              /* the value bytes, after the key area */
  struct map_entry_t* next; /* next entry of the chain, newest first */
  /* The key area follows: the key and its NUL, zero-padded to a multiple of 8
     bytes; then the value bytes. */
} map_entry_t;

typedef struct map_table_t {
  map_entry_t** buckets;  /* bucket_count chain heads; null while bucket_count is 0 */
  uint32_t bucket_count;  /* 0 or a power of two, never below entry_count */
  uint32_t entry_count;
} map_table_t;

typedef struct map_cursor_t {
  uint32_t bucket;     /* bucket of entry; 0xFFFFFFFF before the first step */
  map_entry_t* entry;  /* entry whose key was returned last, or null */
} map_cursor_t;

/* Stores vsize bytes of value under a copy of key, or overwrites the value of a key
   already stored in place. Returns 0, or -1 with the map unchanged when vsize is
   negative, when an overwrite's vsize exceeds the key's first store, when the
   entry's size passes INT32_MAX, or when an allocation fails. */
DYX_API int map_set_(map_table_t* m, const char* key, const void* value, int vsize);
/* The key's value bytes (writable), or null when the key is absent. */
DYX_API void* map_get_(map_table_t* m, const char* key);
/* Frees the key's entry; an absent key changes nothing. The buckets never shrink. */
DYX_API void map_remove_(map_table_t* m, const char* key);
/* A cursor before the first key. */
DYX_API map_cursor_t map_iter_(void);
/* The next key of a walk (buckets in ascending order, newest first within one), or
   null at the end. Overwrites and removing other keys during a walk are harmless;
   after removing the cursor's own key the walk restarts that key's bucket, and after
   growth keys may come twice or not at all, but nothing freed is read. */
DYX_API const char* map_next_(map_table_t* m, map_cursor_t* cursor);
/* Frees every entry and the bucket array; the record must be zero-filled again
   before any further use. */
DYX_API void map_deinit_(map_table_t* m);

DYX_EXTERN_C_END

#endif
