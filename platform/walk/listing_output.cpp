#include <fcntl.h>
#include <linux/openat2.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/calls.h"
#include "platform/host/write_all.h"
#include "platform/walk/drive_access.h"
#include "platform/walk/walk.h"

namespace {

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// Opens `name` in `directoryFd` for writing. A link is followed only while it stays beneath
// that directory; where the kernel has no openat2 a link is not followed at all.
int OpenForWriting(int directoryFd, const std::string& name, int flags) {
  // Mode 0666 less the umask, as the kernel applies it.
  for (;;) {
    const int fd = host::OpenAt2(directoryFd, name.c_str(), static_cast<std::uint64_t>(flags),
                                 0666, RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENOSYS) return -1;
    break;
  }
  for (;;) {
    const int fd = host::OpenAt(directoryFd, name.c_str(), flags | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

ListingOutput::ListingOutput() : fd_(STANDARD_OUTPUT), buffer_(BUFFER_SIZE) {}

ListingOutput::~ListingOutput() {
  if (ownsFd_) host::Close(fd_);
}

bool ListingOutput::OpenFile(const DriveDirectory& directory, std::string_view name,
                             bool append, std::string& reason) {
  if (!directory.IsOpen() || name.empty() || name.find('/') != std::string_view::npos ||
      name == "." || name == "..") {
    reason = walk_detail::Reason(EINVAL);
    return false;
  }
  const FoundEntry existing = FindEntry(directory, name);
  const std::string hostName =
      existing.kind == EntryKind::NONE ? std::string(name) : existing.hostName;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int fd = OpenForWriting(DriveAccess::Fd(directory), hostName, flags);
  if (fd < 0) {
    reason = walk_detail::Reason(errno);
    return false;
  }
  if (ownsFd_) host::Close(fd_);
  fd_ = fd;
  ownsFd_ = true;
  return true;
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

void WriteErrorLine(std::string_view line) {
  std::string bytes(line);
  bytes += '\n';
  static_cast<void>(host::WriteAll(STANDARD_ERROR, bytes.data(), bytes.size()));
}
