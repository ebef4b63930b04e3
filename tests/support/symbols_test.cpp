// Loader: its messages and results with and without the search, the directories
// tried in order and the cut of long candidates, all answered by a fake file system
// that stands in for access and dlopen, so no system directory is touched.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dyx_symbols.h"
#include "support/symbols_fake_fs.h"
#include "testing/stderr_capture.h"

namespace {

// Drives the loader through the fake file system and compares three things: the text printed, the
// exact sequence of access and dlopen calls, and the handle returned. Each case holds a FakeFs,
// which clears the earlier log, and a stdout capture. Expected calls are written as strings such
// as "a path" or "d path", so a change in search order, an extra probe or a missing one shows up
// as a list mismatch. This list holds the directories in the order the search must try them.
const char* const kDirs[] = {"/vendor/lib", "/system/lib", "/usr/lib", "/oem/usr/lib"};
constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;

// Ties the fake file system to a scope. Its state is global, so two of these must not overlap: the
// second would wipe the first one's paths and log.
struct FakeFs {
  FakeFs() { fake_fs_begin(DYX_PROBE_LIB); }
  ~FakeFs() { fake_fs_end(); }
  // The logged calls as "a <path>" and "d <path>", checking the modes on the way.
  std::vector<std::string> calls() {
    std::vector<std::string> v;
    for (int i = 0; i < fake_fs_calls(); ++i) {
      // The caller's flags must reach each dlopen unchanged, and readability is what access must
      // ask for.
      EXPECT_EQ(fake_fs_mode(i), fake_fs_kind(i) == 'a' ? R_OK : kFlags);
      v.push_back(std::string(1, fake_fs_kind(i)) + " " + fake_fs_path(i));
    }
    return v;
  }
};

int probe_value(void* handle) {
  auto f = reinterpret_cast<int (*)()>(dlsym(handle, "symbols_probe_value"));
  // -1 marks a library without the probe's symbol, which can't be mistaken for the expected 42.
  return f ? f() : -1;
}

TEST(Symbols, FirstOpenNeedsNoSearch) {
  for (int search : {0, 1}) {
    FakeFs fs;
    StdoutCapture out;
    void* h = dyx_symbols_open(DYX_PROBE_LIB, kFlags, search);
    // The message is compared byte for byte, spelling included, so the text in the library and
    // here must change together.
    EXPECT_EQ(out.take(), std::string("load library(") + DYX_PROBE_LIB + ") in releative path\n");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(probe_value(h), 42);
    // A single logged call shows that no directory is tested once the plain name opens, even with
    // the search on.
    EXPECT_EQ(fs.calls(), std::vector<std::string>{std::string("d ") + DYX_PROBE_LIB});
    EXPECT_EQ(dyx_symbols_close(h), 0);
  }
}

TEST(Symbols, NameNotFound) {
  const std::string name = "libdyx_nowhere.so";
  std::vector<std::string> searched = {"d " + name};
  // Nothing is marked readable, so each directory adds an access entry and no dlopen.
  for (const char* d : kDirs) searched.push_back("a " + std::string(d) + "/" + name);
  struct Case {
    int search;
    bool load;
    std::string printed;
    std::vector<std::string> calls;
  } cases[] = {
      {0, false, "", {"d " + name}},
      {0, true, "fail to load library(" + name + ")", {"d " + name}},
      {1, false, "Can not find libName: " + name + "\n", searched},
      {7, true, "Can not find libName: " + name + "\nfail to load library(" + name + ")", searched},
  };
  // Opening alone without the search fails silently; loading adds its own message, without a
  // newline, after any from the search. The row with search 7 shows that a nonzero value other
  // than 1 also turns the search on.
  for (const auto& c : cases) {
    FakeFs fs;
    StdoutCapture out;
    // A non-null marker, so that a failed load that stores null in the handle would be noticed.
    void* kept = &fs;
    void* got = c.load ? dyx_symbols_load(name.c_str(), [](void*) -> void* { return nullptr; }, kFlags, c.search, &kept)
                       : dyx_symbols_open(name.c_str(), kFlags, c.search);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(kept, &fs);  // not written
    EXPECT_EQ(out.take(), c.printed);
    EXPECT_EQ(fs.calls(), c.calls);
  }
}

// The search tests each candidate with access before its dlopen, skips unreadable
// ones, goes on past a readable one that dlopen refuses, and returns the first
// handle silently.
TEST(Symbols, SearchOrder) {
  const std::string name = "libdyx_probe.so";
  const auto in = [&](int d) { return std::string(kDirs[d]) + "/" + name; };
  struct Case {
    std::vector<int> readable, servable;
    std::vector<std::string> calls;
  } cases[] = {
      {{2}, {2}, {"d " + name, "a " + in(0), "a " + in(1), "a " + in(2), "d " + in(2)}},
      {{0, 3}, {3}, {"d " + name, "a " + in(0), "d " + in(0), "a " + in(1), "a " + in(2), "a " + in(3), "d " + in(3)}},
      {{0, 1, 2, 3}, {1, 2}, {"d " + name, "a " + in(0), "d " + in(0), "a " + in(1), "d " + in(1)}},
      {{}, {0}, {"d " + name, "a " + in(0), "a " + in(1), "a " + in(2), "a " + in(3)}},  // unreadable: no dlopen
  };
  for (const auto& c : cases) {
    FakeFs fs;
    for (int d : c.readable) fake_fs_readable(in(d).c_str());
    for (int d : c.servable) fake_fs_servable(in(d).c_str());
    StdoutCapture out;
    void* h = dyx_symbols_open(name.c_str(), kFlags, 1);
    // A search that succeeds ends with the dlopen that worked, and one that fails ends with an
    // access, so the last entry tells the outcome. A row whose last candidate is readable but
    // refused would break this.
    const bool found = c.calls.back()[0] == 'd';
    EXPECT_EQ(out.take(), found ? "" : "Can not find libName: " + name + "\n");
    EXPECT_EQ(fs.calls(), c.calls);
    EXPECT_EQ(h != nullptr, found);
    if (h) {
      EXPECT_EQ(probe_value(h), 42);
      EXPECT_EQ(dyx_symbols_close(h), 0);
    }
  }
}

// Candidates of 128 characters or more are tried under their first 127.
TEST(Symbols, LongCandidatesAreCut) {
  struct Case {
    size_t name_len;
  } cases[] = {{114}, {115}, {116}, {200}};  // "/vendor/lib/" + name: 126, 127, 128, 212
  for (const auto& c : cases) {
    const std::string name = std::string(c.name_len - 3, 'n') + ".so";
    std::vector<std::string> want = {"d " + name};
    for (const char* d : kDirs) {
      // With a name of 116 characters, "/vendor/lib/" gives 12 + 116 = 128 and loses its last
      // character, while "/usr/lib/" gives 125 and stays whole. Only the 200-character name is cut
      // in the directory that serves it.
      const std::string cand = (std::string(d) + "/" + name).substr(0, 127);
      want.push_back("a " + cand);
      // The third directory is the one that answers, so two misses come first and the fourth
      // directory must not be tried.
      if (std::string(d) == "/usr/lib") {
        want.push_back("d " + cand);
        break;
      }
    }
    FakeFs fs;
    // Drops the leading "d " to get the bare path, already cut, which is then the only one marked.
    const std::string served = want.back().substr(2);
    fake_fs_readable(served.c_str());
    fake_fs_servable(served.c_str());
    StdoutCapture out;
    void* h = dyx_symbols_open(name.c_str(), kFlags, 1);
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(fs.calls(), want) << c.name_len;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dyx_symbols_close(h), 0);
  }
}

void* bind_probe(void* handle) {
  // Static, so that the returned pointer outlives the call; the next call overwrites the value.
  static int value;
  value = probe_value(handle);
  return &value;
}

TEST(Symbols, LoadBindsAndHandsBackTheHandle) {
  FakeFs fs;
  StdoutCapture out;
  void* h = nullptr;
  void* r = dyx_symbols_load(DYX_PROBE_LIB, bind_probe, kFlags, 0, &h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(*static_cast<int*>(r), 42);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(probe_value(h), 42);  // still open
  EXPECT_EQ(dyx_symbols_close(h), 0);

  h = nullptr;
  // Without a binder the result is null though the library did open, so the handle comes back only
  // through h and must be closed from there.
  EXPECT_EQ(dyx_symbols_load(DYX_PROBE_LIB, nullptr, kFlags, 1, &h), nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(dyx_symbols_close(h), 0);

  // Static, because a lambda that converts to a plain function pointer can't capture a local. With
  // no place given for the handle, the binder's own result is the only way to close the library.
  static void* seen;
  r = dyx_symbols_load(DYX_PROBE_LIB, [](void* handle) -> void* { return seen = handle; }, kFlags, 0, nullptr);
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(r, seen);
  EXPECT_EQ(dyx_symbols_close(r), 0);
  const std::string line = std::string("load library(") + DYX_PROBE_LIB + ") in releative path\n";
  // One capture spans all three loads, hence the line three times.
  EXPECT_EQ(out.take(), line + line + line);
}

// A null handle counts as closed, and the 1 that the fake dlclose returns must come out as -1. No
// FakeFs is needed, as the fake handle is recognised even while the fake is off.
TEST(Symbols, Close) {
  EXPECT_EQ(dyx_symbols_close(nullptr), 0);
  EXPECT_EQ(dyx_symbols_close(fake_fs_bad_handle()), -1);
}

}  // namespace
