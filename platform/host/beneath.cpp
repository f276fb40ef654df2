#include "platform/host/beneath.h"

#include <linux/openat2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>

#include "platform/host/calls.h"
#include "platform/host/directory.h"
#include "platform/host/fd.h"

namespace host {
namespace {
constexpr std::uint64_t BENEATH =
    RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;

// Set once the host turns out to have no openat2 (older kernels, some container filters).
std::atomic<bool> withoutOpenat2{false};

// Without openat2: one component at a time, never following a link, on the base's mount.
Result<int> OpenByComponents(int baseFd, std::string_view path, int flags) {
  const Result<std::uint64_t> baseMount = MountId(baseFd);
  if (!baseMount.Ok()) return baseMount.Error();
  Fd current;
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string part(path.substr(0, slash));
    const bool last = slash == std::string_view::npos;
    const int partFlags = last ? flags : O_PATH | O_DIRECTORY;
    const Result<int> opened = OpenAt(current.Valid() ? current.Get() : baseFd, part.c_str(),
                                      partFlags | O_NOFOLLOW | O_CLOEXEC);
    if (!opened.Ok()) return opened;
    current.Reset(opened.Value());
    HOST_TRY_VALUE(const std::uint64_t mount, MountId(opened.Value()));
    if (mount != baseMount.Value()) return Error(call_names::OpenAt, EXDEV);
    if (last) return current.Release();
    path.remove_prefix(slash + 1);
  }
}

// One call's worth of path: openat2, else component by component.
Result<int> OpenOne(int baseFd, const char* path, int flags) {
  const Result<int> opened = TryOpenAt2(baseFd, path, flags, 0, BENEATH);
  if (!opened.FailedWith(ENOSYS)) return opened;
  return OpenByComponents(baseFd, path, flags);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) {
    if (!path.empty()) path += '/';
    path += name;
  }
  return path;
}
}  // namespace

Result<int> TryOpenAt2(int baseFd, const char* path, int flags, mode_t mode,
                       std::uint64_t resolve) {
  if (withoutOpenat2.load(std::memory_order_relaxed)) return Error("openat2", ENOSYS);
  Result<int> opened = OpenAt2(baseFd, path, static_cast<std::uint64_t>(flags), mode, resolve);
  if (opened.FailedWith(ENOSYS)) withoutOpenat2.store(true, std::memory_order_relaxed);
  return opened;
}

std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> names;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    names.emplace_back(path.substr(0, slash));
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return names;
}

Result<int> OpenBeneath(int baseFd, const char* path, int flags) {
  flags |= O_CLOEXEC;
  std::string_view rest(path);
  if (rest.size() < PATH_MAX) return OpenOne(baseFd, path, flags);
  // The kernel takes at most PATH_MAX bytes a call, the host's file systems go deeper: the
  // path is opened in pieces, each beneath the directory the piece before led to, with the
  // same rules, so that the whole stays beneath the base and on its mount.
  Fd current;
  while (rest.size() >= PATH_MAX) {
    const std::size_t cut = rest.rfind('/', PATH_MAX - 1);
    // One name longer than any file system allows.
    if (cut == std::string_view::npos || cut == 0) return Error("openat2", ENAMETOOLONG);
    const std::string piece(rest.substr(0, cut));
    const Result<int> opened = OpenOne(current.Valid() ? current.Get() : baseFd, piece.c_str(),
                                       O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!opened.Ok()) return opened;
    current.Reset(opened.Value());
    rest.remove_prefix(cut + 1);
  }
  const std::string last(rest);
  return OpenOne(current.Get(), last.c_str(), flags);
}

Result<int> OpenDirectoryBeneath(int baseFd, const std::vector<std::string>& names, int flags,
                                 std::string& hostPath, Spelling spelling) {
  flags |= O_DIRECTORY | O_CLOEXEC;
  hostPath.clear();
  if (names.empty()) return OpenAt(baseFd, ".", flags);
  std::string exact = Joined(names);
  const Result<int> whole = OpenBeneath(baseFd, exact.c_str(), flags);
  if (!whole.FailedWith(ENOENT) || spelling == Spelling::EXACT) {
    if (whole.Ok()) hostPath = std::move(exact);
    return whole;
  }
  // Some component is missing with that spelling: look for each in turn.
  Fd current;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int parent = current.Valid() ? current.Get() : baseFd;
    const int partFlags = i + 1 == names.size() ? flags : O_PATH | O_DIRECTORY;
    std::string used;
    const Result<int> opened = OpenEntry(
        parent, names[i],
        [&](const std::string& spelling) {
          return OpenBeneath(parent, spelling.c_str(), partFlags);
        },
        used);
    if (!opened.Ok()) return opened;
    current.Reset(opened.Value());
    if (!hostPath.empty()) hostPath += '/';
    hostPath += used;
  }
  return current.Release();
}

}  // namespace host
