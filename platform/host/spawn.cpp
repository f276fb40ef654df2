/*
 * Tries the directories of PATH in order and stops at the first match; an unset PATH searches
 * nothing.
 */
#include "platform/host/spawn.h"

#include <cstdlib>

#include "platform/host/calls.h"

namespace host {

std::optional<std::string> FindOnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    // The last element has no colon: rest becomes empty, which ends the loop.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (directory.empty() || directory[0] != '/') continue;
    std::string candidate(directory);
    candidate.append("/").append(name);
    // Flags of 0 follow a symbolic link, so its target is judged.
    const Result<struct stat> status = FStatAt(AT_FDCWD, candidate.c_str(), 0);
    if (status.Ok() && S_ISREG(status->st_mode) && (status->st_mode & 0111) != 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace host
