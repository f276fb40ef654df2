#pragma once
// The host's system calls as the platform calls them: one wrapper each (raw_calls.h), every
// one answering with a Result (result.h), a value or the errno named by its call; none of
// them retries.
//
// The calls that the channels, the deletion, the lock, the interpreter's start and wait, the
// walk and the listing make are fault points: each is listed once, in host_calls.def, and
// defined twice from that list, the choice made at link time. calls.cpp makes the plain call;
// fault_calls.cpp, linked into the program's own test builds only, can make any one of them fail on
// purpose:
//
//   TIRLOSKA_FAULT="KIND:N:ERRNO[,KIND:N:ERRNO...]"
//       the N-th call (counted from 1) of KIND fails with ERRNO without being made.
//       KIND: a kind of host_calls.def (open, read, write, close, ...).
//       ERRNO: a name such as EIO, ENOSPC, EACCES, ENOENT, EROFS, ENOMEM, EINTR, or a number.
//   TIRLOSKA_FAULT_COUNTS=PATH
//       at exit, PATH receives one line "KIND COUNT" per kind: the calls made this run.
//
// doscmd and the tests link the plain calls, so that the program's fault plan (which its
// child inherits with the environment) is the program's alone. A faulted close still
// releases the descriptor, as Linux always does.
//
// The rest are handed on from raw_calls.h as they are, not counted: positioning, descriptor
// flags, pipes, polls, signals to a process, and the questions asked of the host.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "platform/host/raw_calls.h"
#include "platform/host/result.h"
#include "platform/host/spawn.h"

namespace host {

// At exit: the counts of TIRLOSKA_FAULT_COUNTS written (the fault-injecting build only;
// the plain calls write nothing). Registered by the run's ends, to run after every other
// handler, so that the calls those make are counted too.
void WriteFaultCounts();

// The kinds of call that a fault plan names, and the fault points (host_calls.def).
enum class Kind {
#define HOST_FAULT_KIND(kind, name, retried, ...) kind,
#include "platform/host/host_calls.def"
};
inline constexpr const char* KIND_NAMES[] = {
#define HOST_FAULT_KIND(kind, name, retried, ...) name,
#include "platform/host/host_calls.def"
};
constexpr int KIND_COUNT = static_cast<int>(std::size(KIND_NAMES));

#define HOST_CALL(kind, name, call, type, parameters, arguments, releases) \
  Result<type> name parameters;
#include "platform/host/host_calls.def"
inline Result<int> OpenAt(int dirFd, const char* path, int flags) {
  return OpenAt(dirFd, path, flags, 0);
}

// Not counted.
using raw::AccessAt;
using raw::ChangeModeAt;
using raw::CurrentDirectory;
using raw::DescriptorFlags;
using raw::EffectiveUser;
using raw::EpollAdd;
using raw::EpollCreate;
using raw::EpollWait;
using raw::FChmod;
using raw::GetAttribute;
using raw::HasEffectiveCapability;
using raw::IsTerminal;
using raw::Kill;
using raw::LocalTimeNow;
using raw::MemoryFile;
using raw::PendingSignals;
using raw::Pipe;
using raw::Poll;
using raw::ProcessId;
using raw::ReadLink;
using raw::RealPath;
using raw::Seek;
using raw::SetSignalMask;
using raw::SignalIgnored;
using raw::Stat;
using raw::StatusFlags;

// Files are opened without blocking (so that a FIFO in a file's place cannot hang the
// open); once checked, a descriptor is made blocking again.
inline Result<void> SetBlocking(int fd) {
  HOST_TRY_VALUE(const int flags, StatusFlags(fd));
  return raw::SetStatusFlags(fd, flags & ~O_NONBLOCK);
}
inline Result<void> SetNonBlocking(int fd) {
  HOST_TRY_VALUE(const int flags, StatusFlags(fd));
  return raw::SetStatusFlags(fd, flags | O_NONBLOCK);
}
// From here on every write goes to the end of the file, wherever it is then (another
// process may have shortened it meanwhile).
inline Result<void> SetAppending(int fd) {
  HOST_TRY_VALUE(const int flags, StatusFlags(fd));
  return raw::SetStatusFlags(fd, flags | O_APPEND);
}
// The current directory's host path, as messages name it; `unnamed` where it cannot be told
// (removed, or longer than the host's path limit).
inline std::string CurrentDirectoryName(const char* unnamed = "the current directory") {
  Result<std::string> current = CurrentDirectory();
  return current.Ok() ? std::move(current).Value() : unnamed;
}
// The soft limit on open descriptors (RLIMIT_NOFILE); 0 where it cannot be read.
inline std::uint64_t DescriptorLimit() {
  const Result<rlimit> limit = raw::ResourceLimit(RLIMIT_NOFILE);
  return limit.Ok() ? limit->rlim_cur : 0;
}

}  // namespace host
