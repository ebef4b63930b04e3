/* Export and linkage macros shared by the public headers. */
#ifndef DYX_API_H
#define DYX_API_H

#define DYX_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define DYX_EXTERN_C_BEGIN extern "C" {
#define DYX_EXTERN_C_END }
#else
#define DYX_EXTERN_C_BEGIN
#define DYX_EXTERN_C_END
#endif

#endif
