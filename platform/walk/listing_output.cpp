#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/calls.h"
#include "platform/host/fd.h"
#include "platform/host/walk_calls.h"
#include "platform/host/write_all.h"
#include "platform/walk/drive_access.h"
#include "platform/walk/walk.h"

namespace {

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// A file made here is readable and writable by its user alone: what another user could write
// into a listing would be deleted as if it had been listed, and a listing names the files of
// private directories.
constexpr mode_t PRIVATE_MODE = 0600;

host::Result<int> OpenAt(int directoryFd, const std::string& name, int flags) {
  return host::Retried(
      [&] { return host::OpenAt(directoryFd, name.c_str(), flags | O_CLOEXEC, PRIVATE_MODE); });
}

// A file just made set to 0600, whatever the umask or a default ACL of the directory gave it
// (a default ACL's entries are then masked out). Where the file system refuses modes (FAT),
// the file stays as it was made.
host::Result<int> MadePrivate(host::Result<int> made) {
  if (made.Ok()) static_cast<void>(host::FChmod(made.Value(), PRIVATE_MODE));
  return made;
}

// A new, empty, regular file at `name`: whatever stands there (an old file, a symbolic or
// hard link, a FIFO) is unlinked first, never opened, and the file is created exclusively,
// so that nothing is written through a link or waits on a FIFO. Another process that puts
// something there in between only makes the removal come round again. A directory there
// cannot be unlinked: that fails.
host::Result<int> CreateAnew(int directoryFd, const std::string& name) {
  constexpr int ATTEMPTS = 16;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    const host::Result<void> removed = host::UnlinkAt(directoryFd, name.c_str(), 0);
    if (!removed.Ok() && !removed.FailedWith(ENOENT)) return removed.Error();
    host::Result<int> made = OpenAt(directoryFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (!made.FailedWith(EEXIST)) return MadePrivate(made);
  }
  return host::Error("openat", EEXIST);
}

// `name` opened for appending (created when missing, as CreateAnew makes a file; an existing
// one keeps its mode), only where it is a regular file: a symbolic link is not followed
// (ELOOP), and a FIFO or device is refused (opened without blocking, so that a FIFO cannot
// hang the open) rather than written to.
host::Result<int> OpenForAppending(int directoryFd, const std::string& name) {
  constexpr int FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK;
  host::Result<int> opened = OpenAt(directoryFd, name, FLAGS);
  // Made when missing; one made by another process in between is opened as it stands.
  if (opened.FailedWith(ENOENT)) {
    opened = OpenAt(directoryFd, name, FLAGS | O_CREAT | O_EXCL);
    if (opened.FailedWith(EEXIST)) {
      opened = OpenAt(directoryFd, name, FLAGS);
    } else {
      opened = MadePrivate(opened);
    }
  }
  if (!opened.Ok()) return opened;
  host::Fd fd(opened.Value());
  HOST_TRY_VALUE(const struct stat status, host::FStat(fd.Get()));
  if (!S_ISREG(status.st_mode)) return host::Error(host::call_names::OpenAt, EINVAL);
  HOST_TRY(host::SetBlocking(fd.Get()));
  return fd.Release();
}

}  // namespace

ListingOutput::ListingOutput() : buffer_(BUFFER_SIZE) {}

int ListingOutput::Destination() const { return file_.Valid() ? file_.Get() : STANDARD_OUTPUT; }

bool ListingOutput::OpenFile(const DriveDirectory& directory, std::string_view name, bool append,
                             std::string& reason) {
  if (!directory.IsOpen() || name.empty() || name.find('/') != std::string_view::npos ||
      name == "." || name == "..") {
    reason = walk_detail::Reason(EINVAL);
    return false;
  }
  const FoundEntry existing = FindEntry(directory, name);
  const std::string hostName = existing.kind ? existing.hostName : std::string(name);
  const int directoryFd = DriveAccess::Fd(directory);
  const host::Result<int> opened =
      append ? OpenForAppending(directoryFd, hostName) : CreateAnew(directoryFd, hostName);
  if (!opened.Ok()) {
    reason = walk_detail::Reason(opened.Error().Number());
    return false;
  }
  file_.Reset(opened.Value());
  return true;
}

bool ListingOutput::ToTerminal() const {
  return !file_.Valid() && host::IsTerminal(STANDARD_OUTPUT);
}

void ListingOutput::Append(std::string_view bytes) {
  if (used_ + bytes.size() > buffer_.size()) {
    Flush();
    if (bytes.size() > buffer_.size()) {
      WriteAll(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ListingOutput::Flush() {
  WriteAll(buffer_.data(), used_);
  used_ = 0;
}

void ListingOutput::WriteAll(const char* bytes, std::size_t length) {
  // After a failed write nothing more is written: the listing would have a hole.
  if (error_ != 0 || length == 0) return;
  const host::Result<void> wrote = host::WriteAll(Destination(), bytes, length);
  if (!wrote.Ok()) error_ = wrote.Error().Number();
}

bool ListingOutput::Finish(std::string& reason) {
  Flush();
  if (file_.Valid()) {
    // On Linux the descriptor is released whatever close says, so it is not retried; a
    // reported error (a delayed write failure of some file systems) still counts.
    const host::Result<void> closed = host::Close(file_.Release());
    if (!closed.Ok() && error_ == 0 && !closed.FailedWith(EINTR)) error_ = closed.Error().Number();
  }
  if (error_ == 0) return true;
  reason = walk_detail::Reason(error_);
  return false;
}

// Where it cannot be set aside, a write past the limit ends doscmd as its default says.
void LetFileSizeLimitFailWrites() { static_cast<void>(host::IgnoreSignal(SIGXFSZ)); }

void WriteErrorBytes(std::string_view bytes) {
  static_cast<void>(host::WriteAll(STANDARD_ERROR, bytes.data(), bytes.size()));
}

void WriteErrorLine(std::string_view line) {
  std::string bytes = "doscmd: ";
  bytes += line;
  bytes += '\n';
  static_cast<void>(host::WriteAll(STANDARD_ERROR, bytes.data(), bytes.size()));
}

std::string CurrentHostDirectory() { return host::CurrentDirectoryName("."); }
