// Points the descriptor of a standard stream (fd 2 for StderrCapture, fd 1 for
// StdoutCapture) at a temporary file while it lives; take() restores the stream and
// returns the bytes written meanwhile.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

class StreamCapture {
 public:
  explicit StreamCapture(FILE* stream) : stream_(stream), fd_(fileno(stream)) {
    fflush(stream_);
    file_ = tmpfile();
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~StreamCapture() {
    restore();
    if (file_) fclose(file_);
  }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string take() {
    restore();
    std::string s;
    rewind(file_);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
    fclose(file_);
    file_ = nullptr;
    return s;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    fflush(stream_);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  FILE* stream_;
  int fd_;
  FILE* file_ = nullptr;
  int saved_ = -1;
};

struct StderrCapture : StreamCapture {
  StderrCapture() : StreamCapture(stderr) {}
};
struct StdoutCapture : StreamCapture {
  StdoutCapture() : StreamCapture(stdout) {}
};
