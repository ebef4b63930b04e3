// String-keyed hash map: xor djb2 hash, chains newest first, one zero-filled
// allocation per entry, bucket array doubled so that there are never more entries
// than buckets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dyx_map.h"

namespace {

// Each entry's allocation starts with the value size of its first store, which an
// overwrite may not exceed; the entry record follows, 8-byte aligned, then its key
// area and value bytes.
struct Block {
  int64_t capacity;
  map_entry_t entry;
};
static_assert(offsetof(Block, entry) == 8);
static_assert(sizeof(map_entry_t) % 8 == 0, "the key area starts 8-byte aligned");

inline Block* block_of(map_entry_t* e) {
  return reinterpret_cast<Block*>(reinterpret_cast<char*>(e) - offsetof(Block, entry));
}
inline char* key_of(map_entry_t* e) { return reinterpret_cast<char*>(e + 1); }

// h = h * 33 xor byte over the key's bytes; *len receives the key's length.
inline uint32_t hash_key(const char* key, size_t* len) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
  uint32_t h = 5381;
  for (; *p; ++p) h = (h * 33u) ^ *p;
  *len = size_t(p - reinterpret_cast<const unsigned char*>(key));
  return h;
}

// The link that points to the key's entry, or to the null ending its chain.
inline map_entry_t** find_link(const map_table_t* m, const char* key, uint32_t h) {
  map_entry_t** link = &m->buckets[h & (m->bucket_count - 1)];
  for (; *link; link = &(*link)->next)
    if ((*link)->hash == h && std::strcmp(key_of(*link), key) == 0) break;
  return link;
}

inline void push_head(map_table_t* m, map_entry_t* e) {
  map_entry_t** head = &m->buckets[e->hash & (m->bucket_count - 1)];
  e->next = *head;
  *head = e;
}

// Doubles the bucket array (or makes one bucket). All entries are unlinked into one
// list, bucket 0's chain reversed first, and pushed back onto the heads of their new
// chains, which keeps every chain newest first; when the array cannot be resized
// the same steps rebuild the old chains exactly.
bool grow(map_table_t* m) {
  const uint32_t count = m->bucket_count;
  if (count > UINT32_MAX / 2) return false;
  const uint32_t new_count = count ? 2 * count : 1;

  map_entry_t* list = nullptr;
  for (uint32_t b = count; b-- > 0;) {
    for (map_entry_t* e = m->buckets[b]; e;) {
      map_entry_t* next = e->next;
      e->next = list;
      list = e;
      e = next;
    }
  }
  void* resized = std::realloc(m->buckets, size_t(new_count) * sizeof(map_entry_t*));
  if (resized) {
    m->buckets = static_cast<map_entry_t**>(resized);
    m->bucket_count = new_count;
  }
  for (uint32_t b = 0; b < m->bucket_count; ++b) m->buckets[b] = nullptr;
  while (list) {
    map_entry_t* next = list->next;
    push_head(m, list);
    list = next;
  }
  return resized != nullptr;
}

}  // namespace

extern "C" {

DYX_API int map_set_(map_table_t* m, const char* key, const void* value, int vsize) {
  if (vsize < 0) return -1;
  size_t len;
  const uint32_t h = hash_key(key, &len);
  if (m->bucket_count) {
    if (map_entry_t* e = *find_link(m, key, h)) {
      // The entry has room for its first store's bytes only.
      if (vsize > block_of(e)->capacity) return -1;
      if (vsize > 0) std::memcpy(e->value, value, size_t(vsize));
      return 0;
    }
  }

  // The key with its NUL, rounded up to a multiple of 8 bytes.
  const size_t key_area = (len + 8) & ~size_t(7);
  const size_t size = sizeof(map_entry_t) + key_area + size_t(vsize);
  if (size > size_t(INT32_MAX)) return -1;
  Block* blk = static_cast<Block*>(std::calloc(1, offsetof(Block, entry) + size));
  if (!blk) return -1;
  blk->capacity = vsize;
  map_entry_t* e = &blk->entry;
  std::memcpy(key_of(e), key, len + 1);
  e->hash = h;
  e->value = key_of(e) + key_area;
  if (vsize > 0) std::memcpy(e->value, value, size_t(vsize));

  if (m->entry_count >= m->bucket_count && !grow(m)) {
    std::free(blk);
    return -1;
  }
  push_head(m, e);
  m->entry_count += 1;
  return 0;
}

DYX_API void* map_get_(map_table_t* m, const char* key) {
  if (!m->bucket_count) return nullptr;
  size_t len;
  const uint32_t h = hash_key(key, &len);
  map_entry_t* e = *find_link(m, key, h);
  return e ? e->value : nullptr;
}

DYX_API void map_remove_(map_table_t* m, const char* key) {
  if (!m->bucket_count) return;
  size_t len;
  map_entry_t** link = find_link(m, key, hash_key(key, &len));
  map_entry_t* e = *link;
  if (!e) return;
  *link = e->next;
  std::free(block_of(e));
  m->entry_count -= 1;
}

DYX_API map_cursor_t map_iter_(void) {
  map_cursor_t c;
  c.bucket = 0xFFFFFFFFu;
  c.entry = nullptr;
  return c;
}

DYX_API const char* map_next_(map_table_t* m, map_cursor_t* cursor) {
  uint32_t b = cursor->bucket + 1;
  if (cursor->entry) {
    // Step on only from an entry that is still linked in its bucket: when the key
    // was removed (or moved by growth) the walk takes that bucket again from its
    // head instead of reading freed memory.
    map_entry_t* e = m->buckets[cursor->bucket];
    while (e && e != cursor->entry) e = e->next;
    cursor->entry = e ? e->next : m->buckets[cursor->bucket];
    if (cursor->entry) return key_of(cursor->entry);
  }
  for (; b < m->bucket_count; ++b) {
    cursor->entry = m->buckets[b];
    if (cursor->entry) {
      cursor->bucket = b;
      return key_of(cursor->entry);
    }
  }
  cursor->bucket = b;
  return nullptr;
}

DYX_API void map_deinit_(map_table_t* m) {
  for (uint32_t b = m->bucket_count; b-- > 0;) {
    for (map_entry_t* e = m->buckets[b]; e;) {
      map_entry_t* next = e->next;
      std::free(block_of(e));
      e = next;
    }
  }
  std::free(m->buckets);
}

}  // extern "C"
