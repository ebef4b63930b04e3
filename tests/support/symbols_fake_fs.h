/* Stand-ins for access, dlopen and dlclose, linked into the loader's test program so
   that the library's calls reach them first. While a fake file system is set up they
   log every call and answer from it: access succeeds for the paths marked readable,
   dlopen opens the real probe library for the probe's own path and for the paths
   marked servable and fails for every other name, and dlclose fails for one fake
   handle. Otherwise they pass every call on. */
#ifndef SYMBOLS_FAKE_FS_H
#define SYMBOLS_FAKE_FS_H

#ifdef __cplusplus
extern "C" {
#endif

void fake_fs_begin(const char* probe_path);
void fake_fs_readable(const char* path);
void fake_fs_servable(const char* path);
void fake_fs_end(void);

/* The calls logged since fake_fs_begin: kind 'a' (access, with its mode) or 'd'
   (dlopen, with its flags), and the path passed. */
int fake_fs_calls(void);
char fake_fs_kind(int i);
int fake_fs_mode(int i);
const char* fake_fs_path(int i);

/* A handle whose dlclose reports a failure. */
void* fake_fs_bad_handle(void);

#ifdef __cplusplus
}
#endif

#endif
