#pragma once
// For the targets that read fuzzed bytes back through a channel: a trap that records the
// last failure and resumes (a failure that goes to the report stops the target), and
// listing.dat in a scratch directory that drive F: names.

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/drives.h"
#include "platform/failure.h"

namespace fuzz {
inline FailureCode lastCode = 0;

inline void Record(FailureCode code) { lastCode = code; }
[[noreturn]] inline void Report(FailureCode) { __builtin_trap(); }

// The host path of F:\listing.dat; the directory is made, and named F:, on the first call.
inline const std::string& ListingPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/tirloska-fuzz-listing-XXXXXX";
    if (mkdtemp(pattern) == nullptr) __builtin_trap();
    setenv("DOS_DRIVE_F", pattern, 1);
    ReloadDriveTable();
    return std::string(pattern) + "/listing.dat";
  }();
  return path;
}

// F:\listing.dat holding exactly `size` bytes from `data`.
inline void WriteListing(const void* data, std::size_t size) {
  std::FILE* file = std::fopen(ListingPath().c_str(), "wb");
  if (file == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
  std::fclose(file);
}
}  // namespace fuzz
