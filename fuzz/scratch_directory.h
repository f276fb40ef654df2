#pragma once
// A scratch directory of a fuzz target's own, made in TMPDIR (else /tmp): fuzz/run.sh points
// TMPDIR into a directory that it removes after the run, even when a target crashed.

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace fuzz {
inline std::string MakeScratchDirectory(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) __builtin_trap();
  return pattern;
}
}  // namespace fuzz
