/* Small text helpers: a local date and time to seconds, ASCII lower-casing and the
   decimal digits of an integer. Nothing allocates or prints. */
#ifndef DYX_UTILS_H
#define DYX_UTILS_H

#include <time.h>

#include "dyx_api.h"

DYX_EXTERN_C_BEGIN

/* Seconds since the epoch of a local time laid out as YYYY-MM-DD HH:MM:SS, taken as
   standard time of the process's time zone: each field is read as strtol reads it
   from offsets 0, 5, 8, 11, 14 and 17, whatever the separators are, and mktime
   normalises it. A field that starts at or past the end of a shorter text is 0.
   Returns -1 when mktime does. */
DYX_API time_t dyx_datestr2sec(const char* text);
/* Lower-cases the ASCII letters A to Z of s in place; returns s. */
DYX_API char* dyx_strlwr(char* s);
/* Writes the decimal digits of v >= 0 to buf (at most 10 bytes), without a sign or a
   terminating NUL. A negative v writes nothing. */
DYX_API void dyx_itoa(int v, char* buf);

DYX_EXTERN_C_END

#endif
