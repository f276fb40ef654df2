#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/calls.h"
#include "platform/host/walk_calls.h"
#include "platform/host/write_all.h"
#include "platform/walk/drive_access.h"
#include "platform/walk/walk.h"

namespace {

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

int OpenAt(int directoryFd, const std::string& name, int flags) {
  // A file made here is writable by its user alone (0644 less the umask): what another user
  // could write into a listing would be deleted as if it had been listed.
  for (;;) {
    const int fd = host::OpenAt(directoryFd, name.c_str(), flags | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// A new, empty, regular file at `name`: whatever stands there (an old file, a symbolic or
// hard link, a FIFO) is unlinked first, never opened, and the file is created exclusively,
// so that nothing is written through a link or waits on a FIFO. Another process that puts
// something there in between only makes the removal come round again. A directory there
// cannot be unlinked: that fails.
int CreateAnew(int directoryFd, const std::string& name) {
  constexpr int ATTEMPTS = 16;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    if (host::UnlinkAt(directoryFd, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
    const int fd = OpenAt(directoryFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// `name` opened for appending (created when missing), only where it is a regular file: a
// symbolic link is not followed (ELOOP), and a FIFO or device is refused (opened without
// blocking, so that a FIFO cannot hang the open) rather than written to.
int OpenForAppending(int directoryFd, const std::string& name) {
  const int fd = OpenAt(directoryFd, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  int error = 0;
  if (host::FStat(fd, &status) != 0) {  // NOLINT(bugprone-branch-clone): each call's errno
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  } else if (host::SetBlocking(fd) != 0) {
    error = errno;
  }
  if (error == 0) return fd;
  host::Close(fd);
  errno = error;
  return -1;
}

}  // namespace

ListingOutput::ListingOutput() : fd_(STANDARD_OUTPUT), buffer_(BUFFER_SIZE) {}

ListingOutput::~ListingOutput() {
  if (ownsFd_) host::Close(fd_);
}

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
  const int fd =
      append ? OpenForAppending(directoryFd, hostName) : CreateAnew(directoryFd, hostName);
  if (fd < 0) {
    reason = walk_detail::Reason(errno);
    return false;
  }
  if (ownsFd_) host::Close(fd_);
  fd_ = fd;
  ownsFd_ = true;
  return true;
}

bool ListingOutput::ToTerminal() const { return !ownsFd_ && host::IsTerminal(fd_); }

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
  error_ = host::WriteAll(fd_, bytes, length);
}

bool ListingOutput::Finish(std::string& reason) {
  Flush();
  if (ownsFd_) {
    // On Linux the descriptor is released whatever close says, so it is not retried; a
    // reported error (a delayed write failure of some file systems) still counts.
    if (host::Close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
    ownsFd_ = false;
    fd_ = STANDARD_OUTPUT;
  }
  if (error_ == 0) return true;
  reason = walk_detail::Reason(error_);
  return false;
}

void LetFileSizeLimitFailWrites() { host::IgnoreSignal(SIGXFSZ); }

void WriteErrorBytes(std::string_view bytes) {
  static_cast<void>(host::WriteAll(STANDARD_ERROR, bytes.data(), bytes.size()));
}

void WriteErrorLine(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  static_cast<void>(host::WriteAll(STANDARD_ERROR, bytes.data(), bytes.size()));
}

std::string CurrentHostDirectory() {
  char current[PATH_MAX];
  return host::CurrentDirectory(current, sizeof current) ? std::string(current) : ".";
}
