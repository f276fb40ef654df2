// One run per current directory. DOS ran one program at a time; on Linux two runs in one
// directory would share the log and the listing. The run holds an exclusive flock on the
// directory itself (no extra file to leave behind) until the process ends, when the
// kernel lets it go; the descriptor is close-on-exec, so the interpreter holds no copy.

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/failure.h"
#include "platform/host/calls.h"
#include "platform/host/fd.h"
#include "platform/report.h"
#include "platform/system.h"

void LockCurrentDirectory() {
  Guarded([&] {
    static host::Fd held;
    if (held.Valid()) return;
    host::Fd directory(host::OpenAt(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A directory that cannot even be opened cannot be locked either: the run goes on
    // unlocked, as where the file system has no locks.
    if (!directory.Valid()) return;
    int result;
    do {
      result = host::LockExclusive(directory.Get());
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      if (errno == EWOULDBLOCK) {
        char current[PATH_MAX];
        const std::string where =
            host::CurrentDirectory(current, sizeof current) ? current : "the current directory";
        NoteHostReason("another tirloska run holds " + where);
        throw PlatformFailure{PERMISSION_DENIED};
      }
      return;  // ENOLCK, EOPNOTSUPP and the like: no locking here at all
    }
    held = std::move(directory);
  });
}
