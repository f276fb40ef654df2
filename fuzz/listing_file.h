#pragma once
// For the targets that read fuzzed bytes back through a channel: a trap that records the
// last failure and resumes (a failure that goes to the report stops the target), and
// listing.dat in a scratch directory that drive F: names.

#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/scratch_directory.h"
#include "platform/failure.h"
#include "tests/support/drive_reload.h"

namespace fuzz {
inline FailureCode lastCode = 0;

inline void Record(FailureCode code) { lastCode = code; }
[[noreturn]] inline void Report(FailureCode) { __builtin_trap(); }

// The scratch directory that drive F: names, made on first use and removed with what it
// holds when the target exits.
class ListingDirectory {
 public:
  ListingDirectory() : directory_(MakeScratchDirectory("tirloska-fuzz-listing")) {
    setenv("DOS_DRIVE_F", directory_.c_str(), 1);
    ReloadDriveTable();
  }
  ~ListingDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  ListingDirectory(const ListingDirectory&) = delete;
  ListingDirectory& operator=(const ListingDirectory&) = delete;
  std::string ListingPath() const { return directory_ + "/listing.dat"; }

 private:
  std::string directory_;
};

// The host path of F:\listing.dat.
inline const std::string& ListingPath() {
  static const ListingDirectory directory;
  static const std::string path = directory.ListingPath();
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
