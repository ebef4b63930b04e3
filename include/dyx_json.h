/* A small read-only JSON reader. A parse turns a text into a tree of value records
   that the caller walks by reading their fields; objects keep their members in
   document order and find them by name through a hash table of their own. The tree
   belongs to the caller until dyx_json_value_free on its root. Nothing is printed:
   every failure gives null and frees whatever was built. */
#ifndef DYX_JSON_H
#define DYX_JSON_H

#include <stdint.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* The type of a value (a signed 32-bit code). */
typedef int32_t json_type_t;
enum {
  JSON_NULL = 1,
  JSON_STRING = 2, /* string, string_length */
  JSON_NUMBER = 3, /* number */
  JSON_OBJ = 4,    /* object */
  JSON_ARRAY = 5,  /* array */
  JSON_BOOL = 6    /* boolean: 1 true, 0 false */
};

typedef struct json_value json_value_t;
typedef struct json_obj json_obj_t;
typedef struct json_array json_array_t;

/* One value. parent is the object or array value that holds it, null for a root.
   Only the member of data that the type names, and string_length of a string, hold
   anything defined. */
struct json_value {
  json_value_t* parent;
  json_type_t type;
  union {
    char* string; /* NUL-terminated, owned by the value */
    double number;
    json_obj_t* object;
    json_array_t* array;
    int32_t boolean;
  } data;
  uint32_t string_length; /* bytes of string before its NUL */
};

/* An object: members by index in document order, and an open-addressing table of
   slot_count slots (0 or a power of two from 16), each holding a member index or
   0xFFFFFFFF. count <= capacity = slot_count * 7 / 10. An object that never had a
   member has null arrays and zero counts. */
struct json_obj {
  json_value_t* owner; /* the value whose object this is */
  json_value_t** values;
  uint64_t* hashes; /* of each member's name */
  char** names;
  uint32_t* slots;
  uint32_t count;
  uint32_t capacity; /* entries of values, hashes and names */
  uint32_t slot_count;
};

/* An array: its elements in document order. A parsed array has capacity == count;
   an empty one has null items. */
struct json_array {
  json_value_t* owner; /* the value whose array this is */
  json_value_t** items;
  uint32_t count;
  uint32_t capacity;
};

/* Parses one value from a NUL-terminated text; a leading UTF-8 byte-order mark is
   skipped and whatever follows the value is ignored. Returns the root, or null on
   any failure, a null text or a text of 2^32 - 1 bytes or more. */
DYX_API json_value_t* dyx_json_parse_string(const char* text);

/* Reads the whole file at path and parses it as dyx_json_parse_string does (a NUL
   byte in the file ends the text). Returns the root, or null when the file cannot be
   read, is empty or holds 2^32 - 1 bytes or more, or the parse fails. */
DYX_API json_value_t* dyx_json_parse_file(const char* path);

/* The member of that name, or null when it is absent or object is null. name must
   not be null. The result belongs to the tree. */
DYX_API json_value_t* dyx_json_obj_get_value(const json_obj_t* object, const char* name);

/* The name of member index, or null when object is null or index >= count. */
DYX_API const char* dyx_json_obj_get_name(const json_obj_t* object, uint32_t index);

/* The value of member index, or null when object is null or index >= count. */
DYX_API json_value_t* dyx_json_obj_get_value_at(const json_obj_t* object, uint32_t index);

/* 1 when the member of that name exists and has that type, else 0. name must not
   be null. */
DYX_API int dyx_json_obj_has_value_of_type(const json_obj_t* object, const char* name,
                                           json_type_t type);

/* Element index, or null when array is null or index >= count. */
DYX_API json_value_t* dyx_json_array_get_value(const json_array_t* array, uint32_t index);

/* Frees value and everything under it; null does nothing. Only roots are freed: a
   container would keep a pointer to a value freed from inside it. */
DYX_API void dyx_json_value_free(json_value_t* value);

/* A new value of type JSON_OBJ / JSON_ARRAY with an empty record whose owner is the
   value, parent null; null when memory runs out. Free with dyx_json_value_free. */
DYX_API json_value_t* json_value_init_obj(void);
DYX_API json_value_t* json_value_init_array(void);

DYX_EXTERN_C_END

#endif
