#pragma once
// Owns one descriptor; closes it (ignoring the result) unless released first.

#include "platform/host/calls.h"

namespace host {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  // The descriptor an open gave; none where it failed.
  explicit Fd(const Result<int>& opened) : fd_(opened.Ok() ? opened.Value() : -1) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) static_cast<void>(Close(fd_));
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace host
