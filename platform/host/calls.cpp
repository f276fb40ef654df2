// The host's system calls as they are: the build that users get, doscmd and the tests.

#include "platform/host/raw_calls.h"

namespace host {

// No fault plan in the plain calls, so no counts to write.
void WriteFaultCounts() {}

int OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  return raw::OpenAt(dirFd, path, flags, mode);
}
int OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
            std::uint64_t resolve) {
  return raw::OpenAt2(dirFd, path, flags, mode, resolve);
}
ssize_t Read(int fd, void* buffer, std::size_t size) { return raw::Read(fd, buffer, size); }
ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  return raw::PRead(fd, buffer, size, offset);
}
ssize_t ReadDirectory(int fd, void* buffer, std::size_t size) {
  return raw::ReadDirectory(fd, buffer, size);
}
ssize_t Write(int fd, const void* buffer, std::size_t size) { return raw::Write(fd, buffer, size); }
ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  return raw::PWrite(fd, buffer, size, offset);
}
int Close(int fd) { return raw::Close(fd); }
int CloseRange(unsigned first, unsigned last) { return raw::CloseRange(first, last); }
int UnlinkAt(int dirFd, const char* name, int flags) { return raw::UnlinkAt(dirFd, name, flags); }
int MkDirAt(int dirFd, const char* name, mode_t mode) { return raw::MkDirAt(dirFd, name, mode); }
int FStatAt(int dirFd, const char* name, struct stat* status, int flags) {
  return raw::FStatAt(dirFd, name, status, flags);
}
int StatxAt(int dirFd, const char* name, int flags, unsigned mask, struct statx* status) {
  return raw::StatxAt(dirFd, name, flags, mask, status);
}
int FStat(int fd, struct stat* status) { return raw::FStat(fd, status); }
int MountId(int fd, std::uint64_t& mountId) { return raw::MountId(fd, mountId); }
int FStatFs(int fd, struct statfs* status) { return raw::FStatFs(fd, status); }
pid_t WaitPid(pid_t pid, int* status, int options) { return raw::WaitPid(pid, status, options); }
int PidFdOpen(pid_t pid) { return raw::PidFdOpen(pid); }
int LockExclusive(int fd) { return raw::LockExclusive(fd); }
int Reserve(int fd, off_t offset, off_t length) { return raw::Reserve(fd, offset, length); }
void* MapShared(int fd, off_t offset, std::size_t length) {
  return raw::MapShared(fd, offset, length);
}
int Cut(int fd, off_t length) { return raw::Cut(fd, length); }
int WatchInit() { return raw::WatchInit(); }
int AddWatch(int watchFd, const char* path, std::uint32_t mask) {
  return raw::AddWatch(watchFd, path, mask);
}
int RemoveWatch(int watchFd, int watch) { return raw::RemoveWatch(watchFd, watch); }
Result<pid_t> Spawn(const Child& child) { return raw::Spawn(child); }

}  // namespace host
