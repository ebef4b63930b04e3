/*
 * Defines access, dlopen and dlclose over a small static state: two path lists, a call log and an
 * on/off switch. fake_fs_begin clears the lists and the log, so paths must be marked after it; the
 * log stays readable after fake_fs_end. The macro must come before the includes, because glibc's
 * dlfcn.h declares RTLD_NEXT only with it.
 */
#define _GNU_SOURCE
#include "symbols_fake_fs.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

#define MAX_PATHS 8
#define MAX_CALLS 32
#define PATH_ROOM 512

static int active;
static char probe[PATH_ROOM];
static char readable[MAX_PATHS][PATH_ROOM], servable[MAX_PATHS][PATH_ROOM];
static int n_readable, n_servable;
static struct {
  char kind;
  int mode;
  char path[PATH_ROOM];
} calls[MAX_CALLS];
static int n_calls;
static char bad_handle;

static void copy(char* dst, const char* src) {
  /* strncpy adds no NUL when the source fills the room, so the last byte is set by hand. */
  strncpy(dst, src, PATH_ROOM - 1);
  dst[PATH_ROOM - 1] = 0;
}
static int listed(char (*list)[PATH_ROOM], int n, const char* path) {
  for (int i = 0; i < n; ++i)
    if (strcmp(list[i], path) == 0) return 1;
  return 0;
}
static void log_call(char kind, int mode, const char* path) {
  /* Calls beyond the 32nd are dropped from the log but still answered. */
  if (n_calls == MAX_CALLS) return;
  calls[n_calls].kind = kind;
  calls[n_calls].mode = mode;
  copy(calls[n_calls].path, path);
  ++n_calls;
}

void fake_fs_begin(const char* probe_path) {
  copy(probe, probe_path);
  n_readable = n_servable = n_calls = 0;
  active = 1;
}
void fake_fs_readable(const char* path) {
  if (n_readable < MAX_PATHS) copy(readable[n_readable++], path);
}
void fake_fs_servable(const char* path) {
  if (n_servable < MAX_PATHS) copy(servable[n_servable++], path);
}
void fake_fs_end(void) { active = 0; }
int fake_fs_calls(void) { return n_calls; }
char fake_fs_kind(int i) { return calls[i].kind; }
int fake_fs_mode(int i) { return calls[i].mode; }
const char* fake_fs_path(int i) { return calls[i].path; }
void* fake_fs_bad_handle(void) { return &bad_handle; }

int access(const char* path, int mode) {
  static int (*real)(const char*, int);
  if (!active) {
    /* RTLD_NEXT finds the definition behind this one; calling access by name would recurse. */
    if (!real) real = (int (*)(const char*, int))dlsym(RTLD_NEXT, "access");
    return real(path, mode);
  }
  log_call('a', mode, path);
  if (listed(readable, n_readable, path)) return 0;
  errno = ENOENT;
  return -1;
}

void* dlopen(const char* file, int mode) {
  static void* (*real)(const char*, int);
  if (!real) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  if (!active) return real(file, mode);
  log_call('d', mode, file ? file : "");
  /* Opens the probe whatever name was asked for, so a servable path needn't exist on disk. */
  if (file && (strcmp(file, probe) == 0 || listed(servable, n_servable, file))) return real(probe, mode);
  return NULL;
}

int dlclose(void* handle) {
  static int (*real)(void*);
  if (handle == &bad_handle) return 1;
  if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  return real(handle);
}
