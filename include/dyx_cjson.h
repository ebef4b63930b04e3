/* cJSON 1.7.15 under the dyx_cJSON_ prefix: every public function of the installed
   cJSON, as dyx_cJSON_<name> with the same signature and contract, calling Debian's
   libcjson; its types and macros likewise. Trees, strings and hooks are cJSON's own:
   free what dyx_cJSON_Print* return with dyx_cJSON_free, trees with dyx_cJSON_Delete.
   One difference: dyx_cJSON_SetValuestring refuses (returns null, changes nothing) a
   string that overlaps the item's current one. */
#ifndef DYX_CJSON_H
#define DYX_CJSON_H

#include <stddef.h>

#include <cjson/cJSON.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

typedef cJSON dyx_cJSON;
typedef cJSON_Hooks dyx_cJSON_Hooks;
typedef cJSON_bool dyx_cJSON_bool;

#define dyx_CJSON_VERSION_MAJOR CJSON_VERSION_MAJOR
#define dyx_CJSON_VERSION_MINOR CJSON_VERSION_MINOR
#define dyx_CJSON_VERSION_PATCH CJSON_VERSION_PATCH
#define dyx_CJSON_NESTING_LIMIT CJSON_NESTING_LIMIT

#define dyx_cJSON_Invalid cJSON_Invalid
#define dyx_cJSON_False cJSON_False
#define dyx_cJSON_True cJSON_True
#define dyx_cJSON_NULL cJSON_NULL
#define dyx_cJSON_Number cJSON_Number
#define dyx_cJSON_String cJSON_String
#define dyx_cJSON_Array cJSON_Array
#define dyx_cJSON_Object cJSON_Object
#define dyx_cJSON_Raw cJSON_Raw
#define dyx_cJSON_IsReference cJSON_IsReference
#define dyx_cJSON_StringIsConst cJSON_StringIsConst

#define dyx_cJSON_SetIntValue(object, number) \
  ((object) ? (object)->valueint = (object)->valuedouble = (number) : (number))
#define dyx_cJSON_SetNumberValue(object, number) \
  ((object != NULL) ? dyx_cJSON_SetNumberHelper(object, (double)number) : (number))
#define dyx_cJSON_ArrayForEach(element, array) \
  for (element = (array != NULL) ? (array)->child : NULL; element != NULL; element = element->next)

/* The wrapped functions, once each: X(result, name, parameters, arguments) forwards
   dyx_cJSON_<name> to cJSON_<name>; M marks one that the library writes itself. */
#define DYX_CJSON_FUNCTIONS(X, M) \
  X(const char*, Version, (void), ()) \
  X(void, InitHooks, (cJSON_Hooks* hooks), (hooks)) \
  X(cJSON*, Parse, (const char *value), (value)) \
  X(cJSON*, ParseWithLength, (const char *value, size_t buffer_length), (value, buffer_length)) \
  X(cJSON*, ParseWithOpts, (const char *value, const char **return_parse_end, cJSON_bool require_null_terminated), (value, return_parse_end, require_null_terminated)) \
  X(cJSON*, ParseWithLengthOpts, (const char *value, size_t buffer_length, const char **return_parse_end, cJSON_bool require_null_terminated), (value, buffer_length, return_parse_end, require_null_terminated)) \
  X(char*, Print, (const cJSON *item), (item)) \
  X(char*, PrintUnformatted, (const cJSON *item), (item)) \
  X(char*, PrintBuffered, (const cJSON *item, int prebuffer, cJSON_bool fmt), (item, prebuffer, fmt)) \
  X(cJSON_bool, PrintPreallocated, (cJSON *item, char *buffer, const int length, const cJSON_bool format), (item, buffer, length, format)) \
  X(void, Delete, (cJSON *item), (item)) \
  X(int, GetArraySize, (const cJSON *array), (array)) \
  X(cJSON*, GetArrayItem, (const cJSON *array, int index), (array, index)) \
  X(cJSON*, GetObjectItem, (const cJSON * const object, const char * const string), (object, string)) \
  X(cJSON*, GetObjectItemCaseSensitive, (const cJSON * const object, const char * const string), (object, string)) \
  X(cJSON_bool, HasObjectItem, (const cJSON *object, const char *string), (object, string)) \
  X(const char*, GetErrorPtr, (void), ()) \
  X(char*, GetStringValue, (const cJSON * const item), (item)) \
  X(double, GetNumberValue, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsInvalid, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsFalse, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsTrue, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsBool, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsNull, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsNumber, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsString, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsArray, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsObject, (const cJSON * const item), (item)) \
  X(cJSON_bool, IsRaw, (const cJSON * const item), (item)) \
  X(cJSON*, CreateNull, (void), ()) \
  X(cJSON*, CreateTrue, (void), ()) \
  X(cJSON*, CreateFalse, (void), ()) \
  X(cJSON*, CreateBool, (cJSON_bool boolean), (boolean)) \
  X(cJSON*, CreateNumber, (double num), (num)) \
  X(cJSON*, CreateString, (const char *string), (string)) \
  X(cJSON*, CreateRaw, (const char *raw), (raw)) \
  X(cJSON*, CreateArray, (void), ()) \
  X(cJSON*, CreateObject, (void), ()) \
  X(cJSON*, CreateStringReference, (const char *string), (string)) \
  X(cJSON*, CreateObjectReference, (const cJSON *child), (child)) \
  X(cJSON*, CreateArrayReference, (const cJSON *child), (child)) \
  X(cJSON*, CreateIntArray, (const int *numbers, int count), (numbers, count)) \
  X(cJSON*, CreateFloatArray, (const float *numbers, int count), (numbers, count)) \
  X(cJSON*, CreateDoubleArray, (const double *numbers, int count), (numbers, count)) \
  X(cJSON*, CreateStringArray, (const char *const *strings, int count), (strings, count)) \
  X(cJSON_bool, AddItemToArray, (cJSON *array, cJSON *item), (array, item)) \
  X(cJSON_bool, AddItemToObject, (cJSON *object, const char *string, cJSON *item), (object, string, item)) \
  X(cJSON_bool, AddItemToObjectCS, (cJSON *object, const char *string, cJSON *item), (object, string, item)) \
  X(cJSON_bool, AddItemReferenceToArray, (cJSON *array, cJSON *item), (array, item)) \
  X(cJSON_bool, AddItemReferenceToObject, (cJSON *object, const char *string, cJSON *item), (object, string, item)) \
  X(cJSON*, DetachItemViaPointer, (cJSON *parent, cJSON * const item), (parent, item)) \
  X(cJSON*, DetachItemFromArray, (cJSON *array, int which), (array, which)) \
  X(void, DeleteItemFromArray, (cJSON *array, int which), (array, which)) \
  X(cJSON*, DetachItemFromObject, (cJSON *object, const char *string), (object, string)) \
  X(cJSON*, DetachItemFromObjectCaseSensitive, (cJSON *object, const char *string), (object, string)) \
  X(void, DeleteItemFromObject, (cJSON *object, const char *string), (object, string)) \
  X(void, DeleteItemFromObjectCaseSensitive, (cJSON *object, const char *string), (object, string)) \
  X(cJSON_bool, InsertItemInArray, (cJSON *array, int which, cJSON *newitem), (array, which, newitem)) \
  X(cJSON_bool, ReplaceItemViaPointer, (cJSON * const parent, cJSON * const item, cJSON * replacement), (parent, item, replacement)) \
  X(cJSON_bool, ReplaceItemInArray, (cJSON *array, int which, cJSON *newitem), (array, which, newitem)) \
  X(cJSON_bool, ReplaceItemInObject, (cJSON *object, const char *string, cJSON *newitem), (object, string, newitem)) \
  X(cJSON_bool, ReplaceItemInObjectCaseSensitive, (cJSON *object, const char *string, cJSON *newitem), (object, string, newitem)) \
  X(cJSON*, Duplicate, (const cJSON *item, cJSON_bool recurse), (item, recurse)) \
  X(cJSON_bool, Compare, (const cJSON * const a, const cJSON * const b, const cJSON_bool case_sensitive), (a, b, case_sensitive)) \
  X(void, Minify, (char *json), (json)) \
  X(cJSON*, AddNullToObject, (cJSON * const object, const char * const name), (object, name)) \
  X(cJSON*, AddTrueToObject, (cJSON * const object, const char * const name), (object, name)) \
  X(cJSON*, AddFalseToObject, (cJSON * const object, const char * const name), (object, name)) \
  X(cJSON*, AddBoolToObject, (cJSON * const object, const char * const name, const cJSON_bool boolean), (object, name, boolean)) \
  X(cJSON*, AddNumberToObject, (cJSON * const object, const char * const name, const double number), (object, name, number)) \
  X(cJSON*, AddStringToObject, (cJSON * const object, const char * const name, const char * const string), (object, name, string)) \
  X(cJSON*, AddRawToObject, (cJSON * const object, const char * const name, const char * const raw), (object, name, raw)) \
  X(cJSON*, AddObjectToObject, (cJSON * const object, const char * const name), (object, name)) \
  X(cJSON*, AddArrayToObject, (cJSON * const object, const char * const name), (object, name)) \
  X(double, SetNumberHelper, (cJSON *object, double number), (object, number)) \
  M(char*, SetValuestring, (cJSON *object, const char *valuestring), (object, valuestring)) \
  X(void*, malloc, (size_t size), (size)) \
  X(void, free, (void *object), (object))

#define DYX_CJSON_DECLARE(result, name, parameters, arguments) \
  DYX_API result dyx_cJSON_##name parameters;
DYX_CJSON_FUNCTIONS(DYX_CJSON_DECLARE, DYX_CJSON_DECLARE)
#undef DYX_CJSON_DECLARE

DYX_EXTERN_C_END

#endif
