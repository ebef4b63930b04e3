// The JSON reader: a single pass over the text that builds the tree as it goes.
// Containers are opened and closed without recursion: the container being filled
// is the current one, and its parent link leads back out when it closes. Freeing
// keeps its work list in the parent links too, so neither depends on the depth of
// the call stack.
#include <langinfo.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dyx_json.h"

namespace {

constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;
constexpr uint32_t kMaxDepth = 2048;
// Texts and files of this many bytes or more are refused: string lengths are
// unsigned 32-bit fields of the records.
constexpr size_t kMaxBytes = 0xFFFFFFFFu;
constexpr uint64_t kMaxSlots = uint64_t(1) << 31;

// Additive djb2 over the bytes as values 0 to 255, wrapping in 64 bits; also
// measures the name.
inline uint64_t name_hash(const char* name, size_t* length) {
  uint64_t h = 5381;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
  size_t n = 0;
  for (; s[n] != 0; ++n) h = h * 33 + s[n];
  *length = n;
  return h;
}

inline uint32_t home_slot(uint64_t hash, uint32_t slot_count) {
  return uint32_t(hash) & (slot_count - 1);
}

// The slot holding the member of that name, or the first empty slot of its probe
// sequence (*found false), or kEmptySlot when every slot was probed.
uint32_t probe(const json_obj_t* o, const char* name, size_t length, uint64_t hash, bool* found) {
  const uint32_t mask = o->slot_count - 1;
  uint32_t s = home_slot(hash, o->slot_count);
  for (uint32_t n = 0; n < o->slot_count; ++n, s = (s + 1) & mask) {
    const uint32_t i = o->slots[s];
    if (i == kEmptySlot) {
      *found = false;
      return s;
    }
    const char* other = o->names[i];
    if (o->hashes[i] == hash && strncmp(other, name, length) == 0 && other[length] == '\0') {
      *found = true;
      return s;
    }
  }
  *found = false;
  return kEmptySlot;
}

uint32_t first_empty_slot(const uint32_t* slots, uint32_t slot_count, uint64_t hash) {
  uint32_t s = home_slot(hash, slot_count);
  while (slots[s] != kEmptySlot) s = (s + 1) & (slot_count - 1);
  return s;
}

// Doubles the table (16 slots at first) and moves the members over in index order.
// On failure the object is left as it was.
bool object_grow(json_obj_t* o) {
  const uint64_t slot_count = o->slot_count ? uint64_t(o->slot_count) * 2 : 16;
  if (slot_count > kMaxSlots) return false;
  const uint64_t capacity = slot_count * 7 / 10;
  uint32_t* slots = static_cast<uint32_t*>(malloc(slot_count * sizeof(uint32_t)));
  json_value_t** values = static_cast<json_value_t**>(malloc(capacity * sizeof(json_value_t*)));
  uint64_t* hashes = static_cast<uint64_t*>(malloc(capacity * sizeof(uint64_t)));
  char** names = static_cast<char**>(malloc(capacity * sizeof(char*)));
  if (!slots || !values || !hashes || !names) {
    free(slots);
    free(values);
    free(hashes);
    free(names);
    return false;
  }
  memset(slots, 0xFF, slot_count * sizeof(uint32_t));
  for (uint32_t i = 0; i < o->count; ++i) {
    values[i] = o->values[i];
    hashes[i] = o->hashes[i];
    names[i] = o->names[i];
    slots[first_empty_slot(slots, uint32_t(slot_count), hashes[i])] = i;
  }
  free(o->slots);
  free(o->values);
  free(o->hashes);
  free(o->names);
  o->slots = slots;
  o->values = values;
  o->hashes = hashes;
  o->names = names;
  o->slot_count = uint32_t(slot_count);
  o->capacity = uint32_t(capacity);
  return true;
}

// Adds a member; the object takes name and value. -1 (nothing taken) for a null
// argument, a name already present or a failed allocation.
int json_object_add(json_obj_t* o, char* name, size_t length, uint64_t hash, json_value_t* value) {
  if (!o || !name || !value) return -1;
  uint32_t slot = kEmptySlot;
  if (o->slot_count != 0) {
    bool found;
    slot = probe(o, name, length, hash, &found);
    if (found) return -1;
  }
  if (o->count >= o->capacity) {
    if (!object_grow(o)) return -1;
    slot = first_empty_slot(o->slots, o->slot_count, hash);
  }
  const uint32_t i = o->count;
  o->names[i] = name;
  o->values[i] = value;
  o->hashes[i] = hash;
  o->slots[slot] = i;
  o->count = i + 1;
  value->parent = o->owner;
  return 0;
}

// The elements of the open arrays, innermost last, on one stack that the whole
// parse shares: an open array counts its elements but holds no block yet, and
// takes exactly its own from the top when it closes, so that every items block is
// allocated once, at its final size. The stack is a chain of segments small enough
// for the allocator's small-block bins: a large request would make the allocator
// merge all its free small blocks first, in the middle of a parse that is about to
// ask for many of them.
class Pending {
 public:
  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    while (first_) {
      Segment* next = first_->next;
      free(first_);
      first_ = next;
    }
  }

  // Appends value to the open array a; false on failure.
  bool push(json_value_t* a, json_value_t* value) {
    if (a->data.array->count == UINT32_MAX) return false;
    if (!top_ || used_ == kSegment) {
      Segment* next = top_ ? top_->next : first_;
      if (!next) {
        next = static_cast<Segment*>(malloc(sizeof(Segment)));
        if (!next) return false;
        next->prev = top_;
        next->next = nullptr;
        (top_ ? top_->next : first_) = next;
      }
      top_ = next;
      used_ = 0;
    }
    top_->items[used_++] = value;
    ++a->data.array->count;
    value->parent = a;
    return true;
  }

  // Gives the closing array a its elements; false on failure.
  bool close(json_array_t* a) {
    size_t n = a->count;
    if (n == 0) return true;
    json_value_t** block = static_cast<json_value_t**>(malloc(n * sizeof(json_value_t*)));
    if (!block) return false;
    a->items = block;
    a->capacity = uint32_t(n);
    while (n != 0) {
      if (used_ == 0) {
        top_ = top_->prev;
        used_ = kSegment;
      }
      const size_t take = n < used_ ? n : used_;
      used_ -= take;
      n -= take;
      for (size_t i = 0; i < take; ++i) block[n + i] = top_->items[used_ + i];
    }
    return true;
  }

  // After a failure: the open arrays, from open outward, forget their counts, and
  // every waiting element is freed.
  void discard(json_value_t* open) {
    for (json_value_t* c = open; c; c = c->parent)
      if (c->type == JSON_ARRAY) c->data.array->count = 0;
    if (!top_) return;
    for (Segment* g = first_;; g = g->next) {
      const size_t n = g == top_ ? used_ : kSegment;
      for (size_t i = 0; i < n; ++i) dyx_json_value_free(g->items[i]);
      if (g == top_) break;
    }
    top_ = nullptr;
    used_ = 0;
  }

 private:
  static constexpr size_t kSegment = 120;  // 976-byte segments
  struct Segment {
    Segment* prev;
    Segment* next;
    json_value_t* items[kSegment];
  };
  Segment* first_ = nullptr;
  Segment* top_ = nullptr;  // holds the newest element, or is empty at used_ 0
  size_t used_ = 0;
};

json_value_t* new_value(json_type_t type) {
  json_value_t* v = static_cast<json_value_t*>(malloc(sizeof(json_value_t)));
  if (v) {
    v->parent = nullptr;
    v->type = type;
    v->data.number = 0.0;
    v->string_length = 0;
  }
  return v;
}

// An empty object or array and its record. The records are zero-filled field by
// field: malloc serves small blocks from the allocator's per-thread cache, calloc
// does not.
inline json_value_t* new_object() {
  json_value_t* v = new_value(JSON_OBJ);
  json_obj_t* o = static_cast<json_obj_t*>(malloc(sizeof(json_obj_t)));
  if (!v || !o) {
    free(v);
    free(o);
    return nullptr;
  }
  *o = json_obj_t{v, nullptr, nullptr, nullptr, nullptr, 0, 0, 0};
  v->data.object = o;
  return v;
}

inline json_value_t* new_array() {
  json_value_t* v = new_value(JSON_ARRAY);
  json_array_t* a = static_cast<json_array_t*>(malloc(sizeof(json_array_t)));
  if (!v || !a) {
    free(v);
    free(a);
    return nullptr;
  }
  *a = json_array_t{v, nullptr, 0, 0};
  v->data.array = a;
  return v;
}

// The locale's white space, as isspace gives it; glibc's classification table is
// read directly, once per parse, rather than through a call per byte.
class Space {
 public:
  Space() {
#ifdef __GLIBC__
    table_ = *__ctype_b_loc();
#endif
  }
  bool operator()(unsigned char c) const {
    // Printable ASCII other than the space is white space in no locale.
    if (c > ' ' && c < 0x80) return false;
#ifdef __GLIBC__
    return (table_[c] & _ISspace) != 0;
#else
    return isspace(c) != 0;
#endif
  }
  const char* skip(const char* p) const {
    while ((*this)(static_cast<unsigned char>(*p))) ++p;
    return p;
  }

 private:
#ifdef __GLIBC__
  const unsigned short* table_;
#endif
};

// The first byte at or after q that a string token stops at: a quotation mark, a
// backslash or a byte below 0x20 (the terminating NUL included). end is the
// text's NUL: eight bytes at a time while they lie before it, then byte by byte.
const unsigned char* string_stop(const unsigned char* q, const unsigned char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - q >= 8) {
      uint64_t x;
      memcpy(&x, q, 8);
      const uint64_t quote = x ^ (kOnes * '"');
      const uint64_t backslash = x ^ (kOnes * '\\');
      // A byte's top bit is set for a byte below 0x20 or equal to either mark; a
      // borrow can set it in higher bytes only, so the lowest set one is exact.
      const uint64_t hit = ((x - kOnes * 0x20) & ~x) | ((quote - kOnes) & ~quote) |
                           ((backslash - kOnes) & ~backslash);
      if (hit & kHigh) return q + (__builtin_ctzll(hit & kHigh) >> 3);
      q += 8;
    }
  }
  while (*q >= 0x20 && *q != '"' && *q != '\\') ++q;
  return q;
}

// What the byte after a backslash stands for; 0 where the escape is refused.
struct Escapes {
  char c[256];
  constexpr Escapes() : c() {
    c['"'] = '"';
    c['\\'] = '\\';
    c['/'] = '/';
    c['b'] = '\b';
    c['f'] = '\f';
    c['n'] = '\n';
    c['r'] = '\r';
    c['t'] = '\t';
  }
};
constexpr Escapes kEscapes;

// Reads the string token at *pp (on its opening quotation mark, in a text whose
// NUL is at end) into a new buffer of its inner length plus one; moves *pp past the
// closing mark. Null on failure.
char* parse_quoted_string(const char** pp, const char* end, size_t* length) {
  const unsigned char* stop = reinterpret_cast<const unsigned char*>(end);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(*pp) + 1;
  const unsigned char* q = s;
  bool escaped = false;
  for (;;) {
    q = string_stop(q, stop);
    if (*q == '"') break;
    if (*q < 0x20) return nullptr;  // a raw control byte, or the end of the text
    if (kEscapes.c[q[1]] == 0) return nullptr;
    escaped = true;
    q += 2;
  }
  const size_t inner = size_t(q - s);
  char* out = static_cast<char*>(malloc(inner + 1));
  if (!out) return nullptr;
  size_t n = inner;
  if (!escaped) {
    memcpy(out, s, inner);
  } else {
    // Runs between backslashes are copied whole.
    n = 0;
    for (const unsigned char* r = s; r < q;) {
      const unsigned char* b = static_cast<const unsigned char*>(memchr(r, '\\', size_t(q - r)));
      if (!b) b = q;
      memcpy(out + n, r, size_t(b - r));
      n += size_t(b - r);
      if (b == q) break;
      out[n++] = kEscapes.c[b[1]];
      r = b + 2;
    }
  }
  out[n] = '\0';
  *length = n;
  *pp = reinterpret_cast<const char*>(q + 1);
  return out;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Short decimal numbers whose digits and power of ten are exact in a double come out
// of one rounded multiplication or division, which is the correctly rounded value
// that strtod gives (in every rounding mode, the sign taken before rounding). Returns
// the end of the number, or null where strtod has to decide.
const char* fast_number(const char* p, double* out) {
  const char* q = p;
  const bool negative = *q == '-';
  if (negative) ++q;
  if (!is_digit(*q)) return nullptr;
  if (q[0] == '0' && q[1] != '.' && (is_digit(q[1]) || q[1] == 'e' || q[1] == 'E' || q[1] == 'x' || q[1] == 'X'))
    return nullptr;
  uint64_t m = 0;
  int digits = 0;
  int scale = 0;
  for (; is_digit(*q); ++q) {
    if (++digits > 15) return nullptr;
    m = m * 10 + uint64_t(*q - '0');
  }
  if (*q == '.') {
    if (!is_digit(q[1])) return nullptr;
    for (++q; is_digit(*q); ++q, --scale) {
      if (++digits > 15) return nullptr;
      m = m * 10 + uint64_t(*q - '0');
    }
  }
  if (*q == 'e' || *q == 'E') {
    const char* r = q + 1;
    const bool down = *r == '-';
    if (*r == '-' || *r == '+') ++r;
    if (!is_digit(*r)) return nullptr;
    int e = 0;
    for (int n = 0; is_digit(*r); ++r) {
      if (++n > 3) return nullptr;
      e = e * 10 + (*r - '0');
    }
    scale += down ? -e : e;
    q = r;
  }
  if (scale < -22 || scale > 22) return nullptr;
  const double x = negative ? -double(m) : double(m);
  *out = scale >= 0 ? x * kPow10[scale] : x / kPow10[-scale];
  return q;
}

// Reads a number with strtod and the reader's rules on leading zeros, hex, range and
// NaN; null on failure.
const char* parse_number(const char* p, bool dot_radix, double* out) {
  if (dot_radix) {
    const char* end = fast_number(p, out);
    if (end) return end;
  }
  errno = 0;
  char* end;
  const double d = strtod(p, &end);
  const size_t length = size_t(end - p);
  if (errno == ERANGE) {
    if (d < -DBL_MAX || d > DBL_MAX) return nullptr;
  } else if (errno != 0) {
    return nullptr;
  }
  if (length > 1 && p[0] == '0' && p[1] != '.') return nullptr;
  if (length > 2 && p[0] == '-' && p[1] == '0' && p[2] != '.') return nullptr;
  if (memchr(p, 'x', length) || memchr(p, 'X', length)) return nullptr;
  if (std::isnan(d) || std::fabs(d) > DBL_MAX) return nullptr;
  *out = d;
  return end;
}

// Reads a value that is not a container at *pp; null on failure.
json_value_t* parse_scalar(const char** pp, const char* end, bool dot_radix) {
  const char* p = *pp;
  json_value_t* v;
  switch (*p) {
    case '"': {
      size_t length;
      char* s = parse_quoted_string(&p, end, &length);
      if (!s) return nullptr;
      v = new_value(JSON_STRING);
      if (!v) {
        free(s);
        return nullptr;
      }
      v->data.string = s;
      v->string_length = uint32_t(length);
      break;
    }
    case 't':
    case 'f': {
      const bool t = *p == 't';
      if (strncmp(p, t ? "true" : "false", t ? 4 : 5) != 0) return nullptr;
      v = new_value(JSON_BOOL);
      if (!v) return nullptr;
      v->data.boolean = t ? 1 : 0;
      p += t ? 4 : 5;
      break;
    }
    case 'n':
      if (strncmp(p, "null", 4) != 0) return nullptr;
      v = new_value(JSON_NULL);
      if (!v) return nullptr;
      p += 4;
      break;
    default: {
      if (*p != '-' && !is_digit(*p)) return nullptr;
      double d;
      const char* after = parse_number(p, dot_radix, &d);
      if (!after) return nullptr;
      v = new_value(JSON_NUMBER);
      if (!v) return nullptr;
      v->data.number = d;
      p = after;
      break;
    }
  }
  *pp = p;
  return v;
}

// Parses the value at p, in a text whose NUL is at end.
json_value_t* parse_text(const char* p, const char* end) {
  bool dot_radix;
  {
    const char* radix = nl_langinfo(RADIXCHAR);
    dot_radix = radix && radix[0] == '.' && radix[1] == '\0';
  }
  const Space space;
  Pending pending;
  json_value_t* root = nullptr;
  json_value_t* open = nullptr;  // the container whose next value is read
  uint32_t depth = 0;            // of the value read next
  char* name = nullptr;          // the next member's name, when open is an object
  size_t name_length = 0;
  uint64_t name_hash_value = 0;

  for (;;) {
    // One value at depth.
    p = space.skip(p);
    json_value_t* v;
    const bool container = *p == '{' || *p == '[';
    if (container) {
      v = *p == '{' ? new_object() : new_array();
      ++p;
    } else {
      v = parse_scalar(&p, end, dot_radix);
    }
    if (!v) goto fail;
    if (!open) {
      root = v;
    } else if (open->type == JSON_ARRAY) {
      if (!pending.push(open, v)) {
        dyx_json_value_free(v);
        goto fail;
      }
    } else {
      if (json_object_add(open->data.object, name, name_length, name_hash_value, v) != 0) {
        dyx_json_value_free(v);
        goto fail;
      }
      name = nullptr;
    }

    if (container) {
      p = space.skip(p);
      const char close = v->type == JSON_OBJ ? '}' : ']';
      if (*p == close) {
        ++p;  // empty: complete already
      } else {
        if (*p == '\0' || depth + 1 > kMaxDepth) goto fail;
        open = v;
        ++depth;
        if (open->type == JSON_ARRAY) continue;
        goto member;
      }
    }

    // After a complete value: close every container that ends here.
    for (;;) {
      if (!open) return root;
      p = space.skip(p);
      const char close = open->type == JSON_OBJ ? '}' : ']';
      if (*p == ',') {
        p = space.skip(p + 1);
        if (*p == '\0') goto fail;
        if (*p != close) break;  // the next member or element
      } else if (*p != close) {
        goto fail;
      }
      // A trailing comma before the close is accepted.
      ++p;
      if (open->type == JSON_ARRAY && !pending.close(open->data.array)) goto fail;
      open = open->parent;
      --depth;
    }
    if (open->type == JSON_ARRAY) continue;

  member:
    // The name and colon of the next member of open.
    if (*p != '"') goto fail;
    name = parse_quoted_string(&p, end, &name_length);
    if (!name) goto fail;
    name_hash_value = name_hash(name, &name_length);
    p = space.skip(p);
    if (*p != ':') goto fail;
    ++p;
  }

fail:
  pending.discard(open);
  free(name);
  dyx_json_value_free(root);
  return nullptr;
}

}  // namespace

extern "C" {

DYX_API json_value_t* json_value_init_obj(void) { return new_object(); }

DYX_API json_value_t* json_value_init_array(void) { return new_array(); }

DYX_API json_value_t* dyx_json_parse_string(const char* text) {
  if (!text) return nullptr;
  // The whole text, trailing bytes included, is below the limit; so is every token.
  const size_t length = strnlen(text, kMaxBytes);
  if (length >= kMaxBytes) return nullptr;
  const char* p = text;
  if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF)
    p += 3;
  return parse_text(p, text + length);
}

DYX_API json_value_t* dyx_json_parse_file(const char* path) {
  if (!path) return nullptr;
  FILE* f = fopen(path, "r");
  if (!f) return nullptr;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || uint64_t(size) >= kMaxBytes) {
    fclose(f);
    return nullptr;
  }
  rewind(f);
  char* buffer = static_cast<char*>(malloc(size_t(size) + 1));
  if (!buffer) {
    fclose(f);
    return nullptr;
  }
  const size_t n = fread(buffer, 1, size_t(size), f);
  const bool bad = n == 0 || ferror(f);
  fclose(f);
  if (bad) {
    free(buffer);
    return nullptr;
  }
  buffer[n] = '\0';
  json_value_t* root = dyx_json_parse_string(buffer);
  free(buffer);
  return root;
}

DYX_API json_value_t* dyx_json_obj_get_value(const json_obj_t* object, const char* name) {
  size_t length;
  const uint64_t hash = name_hash(name, &length);
  if (!object || object->slot_count == 0) return nullptr;
  bool found;
  const uint32_t s = probe(object, name, length, hash, &found);
  return found ? object->values[object->slots[s]] : nullptr;
}

DYX_API const char* dyx_json_obj_get_name(const json_obj_t* object, uint32_t index) {
  if (!object || index >= object->count) return nullptr;
  return object->names[index];
}

DYX_API json_value_t* dyx_json_obj_get_value_at(const json_obj_t* object, uint32_t index) {
  if (!object || index >= object->count) return nullptr;
  return object->values[index];
}

DYX_API int dyx_json_obj_has_value_of_type(const json_obj_t* object, const char* name,
                                           json_type_t type) {
  const json_value_t* v = dyx_json_obj_get_value(object, name);
  return v && v->type == type ? 1 : 0;
}

DYX_API json_value_t* dyx_json_array_get_value(const json_array_t* array, uint32_t index) {
  if (!array || index >= array->count) return nullptr;
  return array->items[index];
}

DYX_API void dyx_json_value_free(json_value_t* value) {
  if (!value) return;
  // Parents before children, the values still to free on a stack threaded through
  // their parent links: no call stack, and a container's own blocks, the largest of
  // a tree, go back to the allocator before the many small ones beneath them (a
  // large block freed after them would make the allocator merge them all first).
  value->parent = nullptr;
  json_value_t* todo = value;
  while (todo) {
    json_value_t* v = todo;
    todo = v->parent;
    if (v->type == JSON_OBJ && v->data.object) {
      json_obj_t* o = v->data.object;
      for (uint32_t i = o->count; i-- > 0;) {
        free(o->names[i]);
        o->values[i]->parent = todo;
        todo = o->values[i];
      }
      free(o->slots);
      free(o->names);
      free(o->values);
      free(o->hashes);
      free(o);
    } else if (v->type == JSON_ARRAY && v->data.array) {
      json_array_t* a = v->data.array;
      for (uint32_t i = a->count; i-- > 0;) {
        a->items[i]->parent = todo;
        todo = a->items[i];
      }
      free(a->items);
      free(a);
    } else if (v->type == JSON_STRING) {
      free(v->data.string);
    }
    free(v);
  }
}

}  // extern "C"
