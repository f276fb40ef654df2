// The host's system calls as they are: the build that users get, doscmd and the tests.

#include "platform/host/calls.h"

#include "platform/host/raw_calls.h"
#include "platform/host/walk_calls.h"

namespace host {

// No fault plan in the plain calls, so no counts to write.
void WriteFaultCounts() {}

Result<int> OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  return raw::OpenAt(dirFd, path, flags, mode);
}
Result<int> OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
                    std::uint64_t resolve) {
  return raw::OpenAt2(dirFd, path, flags, mode, resolve);
}
Result<void> MkDirAt(int dirFd, const char* name, mode_t mode) {
  return raw::MkDirAt(dirFd, name, mode);
}
Result<int> WatchInit() { return raw::WatchInit(); }
Result<int> AddWatch(int watchFd, const char* path, std::uint32_t mask) {
  return raw::AddWatch(watchFd, path, mask);
}
Result<std::size_t> Read(int fd, void* buffer, std::size_t size) {
  return raw::Read(fd, buffer, size);
}
Result<std::size_t> PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  return raw::PRead(fd, buffer, size, offset);
}
Result<std::size_t> ReadDirectory(int fd, void* buffer, std::size_t size) {
  return raw::ReadDirectory(fd, buffer, size);
}
Result<std::size_t> Write(int fd, const void* buffer, std::size_t size) {
  return raw::Write(fd, buffer, size);
}
Result<std::size_t> PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  return raw::PWrite(fd, buffer, size, offset);
}
Result<void> Close(int fd) { return raw::Close(fd); }
Result<void> CloseRange(unsigned first, unsigned last) { return raw::CloseRange(first, last); }
Result<void> RemoveWatch(int watchFd, int watch) { return raw::RemoveWatch(watchFd, watch); }
Result<void> UnlinkAt(int dirFd, const char* name, int flags) {
  return raw::UnlinkAt(dirFd, name, flags);
}
Result<struct stat> FStatAt(int dirFd, const char* name, int flags) {
  return raw::FStatAt(dirFd, name, flags);
}
Result<struct statx> StatxAt(int dirFd, const char* name, int flags, unsigned mask) {
  return raw::StatxAt(dirFd, name, flags, mask);
}
Result<struct stat> FStat(int fd) { return raw::FStat(fd); }
Result<std::uint64_t> MountId(int fd) { return MountOf(fd); }
Result<struct statfs> FStatFs(int fd) { return raw::FStatFs(fd); }
Result<pid_t> Spawn(const Child& child) { return raw::Spawn(child); }
Result<Reaped> WaitPid(pid_t pid, int options) { return raw::WaitPid(pid, options); }
Result<int> PidFdOpen(pid_t pid) { return raw::PidFdOpen(pid); }
Result<void> LockExclusive(int fd) { return raw::LockExclusive(fd); }

}  // namespace host
