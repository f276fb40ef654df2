#pragma once
// How a child program starts: as a fresh program, whatever this one has done to its
// signals. The console catches some signals and ignores others (SIGPIPE among them); a
// child must get none of that, or a printer or an interpreter would not stop when told.

#include <signal.h>
#include <spawn.h>

namespace host {

class FreshSpawnAttributes {
 public:
  // Every signal at its default action and none blocked; in a process group of its own
  // when asked, so that Ctrl+C or Ctrl+Z at the terminal reaches this program alone.
  explicit FreshSpawnAttributes(bool ownProcessGroup = false) {
    valid_ = posix_spawnattr_init(&attributes_) == 0;
    if (!valid_) return;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownProcessGroup) {
      posix_spawnattr_setpgroup(&attributes_, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes_, flags);
  }
  FreshSpawnAttributes(const FreshSpawnAttributes&) = delete;
  FreshSpawnAttributes& operator=(const FreshSpawnAttributes&) = delete;
  ~FreshSpawnAttributes() {
    if (valid_) posix_spawnattr_destroy(&attributes_);
  }

  // False where the attributes could not even be made (no memory).
  bool Valid() const { return valid_; }
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool valid_ = false;
};

}  // namespace host
