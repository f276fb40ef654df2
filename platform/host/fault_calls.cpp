// The host's system calls with fault injection, linked into the program's own test builds
// in place of calls.cpp (see calls.h for the plan's format).

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/raw_calls.h"

namespace host {
namespace {

constexpr std::array<const char*, KIND_COUNT> KIND_NAMES = {"open",   "read",    "write", "close",
                                                            "unlink", "stat",    "spawn", "lock",
                                                            "wait",   "reserve", "map",   "cut"};

struct ErrorName {
  const char* name;
  int number;
};
constexpr ErrorName ERROR_NAMES[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC},   {"EACCES", EACCES},   {"EPERM", EPERM},
    {"ENOENT", ENOENT}, {"EROFS", EROFS},     {"ENOMEM", ENOMEM},   {"EAGAIN", EAGAIN},
    {"EBUSY", EBUSY},   {"ETXTBSY", ETXTBSY}, {"EDQUOT", EDQUOT},   {"ENAMETOOLONG", ENAMETOOLONG},
    {"EMFILE", EMFILE}, {"ENFILE", ENFILE},   {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},
    {"EINTR", EINTR},   {"EXDEV", EXDEV},     {"ELOOP", ELOOP},     {"EEXIST", EEXIST},
    {"EFBIG", EFBIG},   {"ENXIO", ENXIO},     {"EINVAL", EINVAL},   {"ENOSYS", ENOSYS},
    {"ECHILD", ECHILD}, {"ENOLCK", ENOLCK},   {"ENODEV", ENODEV},   {"EOPNOTSUPP", EOPNOTSUPP},
};

struct Fault {
  int kind;
  unsigned long call;
  int error;
};

struct Seam {
  std::array<unsigned long, KIND_COUNT> counts{};
  std::vector<Fault> faults;
  const char* countsPath = nullptr;
};

[[noreturn]] void BadPlan(const std::string& plan) {
  std::fprintf(stderr, "TIRLOSKA_FAULT: cannot read \"%s\" (KIND:N:ERRNO[,...])\n", plan.c_str());
  std::_Exit(3);
}

int KindNumber(std::string_view name) {
  for (int i = 0; i < KIND_COUNT; ++i) {
    if (name == KIND_NAMES[i]) return i;
  }
  return -1;
}

int ErrorNumber(std::string_view name) {
  for (const ErrorName& entry : ERROR_NAMES) {
    if (name == entry.name) return entry.number;
  }
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
    return std::atoi(std::string(name).c_str());
  }
  return -1;
}

std::vector<Fault> ReadPlan(const char* text) {
  std::vector<Fault> faults;
  if (text == nullptr || *text == '\0') return faults;
  const std::string plan(text);
  std::string_view rest(plan);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t first = item.find(':');
    const std::size_t second =
        first == std::string_view::npos ? std::string_view::npos : item.find(':', first + 1);
    if (second == std::string_view::npos) BadPlan(plan);
    const int kind = KindNumber(item.substr(0, first));
    const std::string count(item.substr(first + 1, second - first - 1));
    const int error = ErrorNumber(item.substr(second + 1));
    if (kind < 0 || error <= 0 || count.empty() ||
        count.find_first_not_of("0123456789") != std::string::npos) {
      BadPlan(plan);
    }
    const unsigned long call = std::strtoul(count.c_str(), nullptr, 10);
    if (call == 0) BadPlan(plan);
    faults.push_back(Fault{kind, call, error});
  }
  return faults;
}

Seam& TheSeam();

// Written with raw calls, so that writing the counts does not count.
void WriteCounts() {
  const Seam& seam = TheSeam();
  if (seam.countsPath == nullptr || *seam.countsPath == '\0') return;
  std::string lines;
  for (int i = 0; i < KIND_COUNT; ++i) {
    lines += KIND_NAMES[i];
    lines += ' ';
    lines += std::to_string(seam.counts[i]);
    lines += '\n';
  }
  const int fd = ::open(seam.countsPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, lines.data(), lines.size());
  static_cast<void>(written);
  ::close(fd);
}

Seam& TheSeam() {
  static Seam* seam = [] {
    auto* made = new Seam;  // never destroyed: host calls may run during exit
    made->faults = ReadPlan(std::getenv("TIRLOSKA_FAULT"));
    made->countsPath = std::getenv("TIRLOSKA_FAULT_COUNTS");
    return made;
  }();
  return *seam;
}

// Read at start, so that a plan holds from the first host call on.
const bool seamReady = [] {
  TheSeam();
  return true;
}();

// Counts the call; true (with errno set) when this call is the one to fail.
bool Faulted(Kind kind) {
  Seam& seam = TheSeam();
  const int index = static_cast<int>(kind);
  const unsigned long call = ++seam.counts[index];
  for (const Fault& fault : seam.faults) {
    if (fault.kind == index && fault.call == call) {
      errno = fault.error;
      return true;
    }
  }
  return false;
}

}  // namespace

void WriteFaultCounts() { WriteCounts(); }

int OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  if (Faulted(Kind::OPEN)) return -1;
  return raw::OpenAt(dirFd, path, flags, mode);
}
int OpenAt2(int dirFd, const char* path, std::uint64_t flags, std::uint64_t mode,
            std::uint64_t resolve) {
  if (Faulted(Kind::OPEN)) return -1;
  return raw::OpenAt2(dirFd, path, flags, mode, resolve);
}
ssize_t Read(int fd, void* buffer, std::size_t size) {
  if (Faulted(Kind::READ)) return -1;
  return raw::Read(fd, buffer, size);
}
ssize_t PRead(int fd, void* buffer, std::size_t size, off_t offset) {
  if (Faulted(Kind::READ)) return -1;
  return raw::PRead(fd, buffer, size, offset);
}
ssize_t ReadDirectory(int fd, void* buffer, std::size_t size) {
  if (Faulted(Kind::READ)) return -1;
  return raw::ReadDirectory(fd, buffer, size);
}
ssize_t Write(int fd, const void* buffer, std::size_t size) {
  if (Faulted(Kind::WRITE)) return -1;
  return raw::Write(fd, buffer, size);
}
ssize_t PWrite(int fd, const void* buffer, std::size_t size, off_t offset) {
  if (Faulted(Kind::WRITE)) return -1;
  return raw::PWrite(fd, buffer, size, offset);
}
int Close(int fd) {
  if (Faulted(Kind::CLOSE)) {
    const int error = errno;
    raw::Close(fd);
    errno = error;
    return -1;
  }
  return raw::Close(fd);
}
int CloseRange(unsigned first, unsigned last) {
  if (Faulted(Kind::CLOSE)) {
    const int error = errno;
    raw::CloseRange(first, last);
    errno = error;
    return -1;
  }
  return raw::CloseRange(first, last);
}
int UnlinkAt(int dirFd, const char* name, int flags) {
  if (Faulted(Kind::UNLINK)) return -1;
  return raw::UnlinkAt(dirFd, name, flags);
}
int MkDirAt(int dirFd, const char* name, mode_t mode) {
  if (Faulted(Kind::OPEN)) return -1;
  return raw::MkDirAt(dirFd, name, mode);
}
int FStatAt(int dirFd, const char* name, struct stat* status, int flags) {
  if (Faulted(Kind::STAT)) return -1;
  return raw::FStatAt(dirFd, name, status, flags);
}
int StatxAt(int dirFd, const char* name, int flags, unsigned mask, struct statx* status) {
  if (Faulted(Kind::STAT)) return -1;
  return raw::StatxAt(dirFd, name, flags, mask, status);
}
int FStat(int fd, struct stat* status) {
  if (Faulted(Kind::STAT)) return -1;
  return raw::FStat(fd, status);
}
int MountId(int fd, std::uint64_t& mountId) {
  if (Faulted(Kind::STAT)) return -1;
  return raw::MountId(fd, mountId);
}
int FStatFs(int fd, struct statfs* status) {
  if (Faulted(Kind::STAT)) return -1;
  return raw::FStatFs(fd, status);
}
int Reserve(int fd, off_t offset, off_t length) {
  if (Faulted(Kind::RESERVE)) return -1;
  return raw::Reserve(fd, offset, length);
}
void* MapShared(int fd, off_t offset, std::size_t length) {
  if (Faulted(Kind::MAP)) return nullptr;
  return raw::MapShared(fd, offset, length);
}
int Cut(int fd, off_t length) {
  if (Faulted(Kind::CUT)) return -1;
  return raw::Cut(fd, length);
}
int WatchInit() {
  if (Faulted(Kind::OPEN)) return -1;
  return raw::WatchInit();
}
int AddWatch(int watchFd, const char* path, std::uint32_t mask) {
  if (Faulted(Kind::OPEN)) return -1;
  return raw::AddWatch(watchFd, path, mask);
}
int RemoveWatch(int watchFd, int watch) {
  if (Faulted(Kind::CLOSE)) {
    const int error = errno;
    raw::RemoveWatch(watchFd, watch);
    errno = error;
    return -1;
  }
  return raw::RemoveWatch(watchFd, watch);
}
pid_t WaitPid(pid_t pid, int* status, int options) {
  if (Faulted(Kind::WAIT)) return -1;
  return raw::WaitPid(pid, status, options);
}
int PidFdOpen(pid_t pid) {
  if (Faulted(Kind::WAIT)) return -1;
  return raw::PidFdOpen(pid);
}
int LockExclusive(int fd) {
  if (Faulted(Kind::LOCK)) return -1;
  return raw::LockExclusive(fd);
}
Result<pid_t> Spawn(const Child& child) {
  if (Faulted(Kind::SPAWN)) return Error::FromErrno("fork");
  return raw::Spawn(child);
}

}  // namespace host
