// Diagnostic lines on standard error, each written with a single call so that
// lines from two threads never interleave.
#pragma once

namespace dyx {

// Writes "LOG (<func>(): ,<num>), " followed by the formatted message.
void dyx_log(const char* func, int num, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Writes "ERROR (<func>(): ,<num>), Warning: " followed by the formatted message.
void dyx_warn(const char* func, int num, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

}  // namespace dyx

using dyx::dyx_log;
using dyx::dyx_warn;
