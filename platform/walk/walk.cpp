#include "platform/walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/host/attributes.h"
#include "platform/host/beneath.h"
#include "platform/host/calls.h"
#include "platform/host/directory.h"
#include "platform/host/drive_root.h"
#include "platform/host/fd.h"
#include "platform/host/walk_calls.h"
#include "platform/host/write_all.h"
#include "platform/walk/drive_access.h"

namespace {

constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

host::Result<int> OpenDirectoryAt(int parentFd, const char* name) {
  return host::Retried([&] { return host::OpenAt(parentFd, name, DIRECTORY_FLAGS); });
}

// Names of one directory, packed: every name once in one block, each ended by a NUL (no
// host name holds one), and ordered through a table of their inode numbers and offsets. Far
// less memory per name than one string each, which matters for a directory of a million
// entries.
//
// DOS lists a directory in the order its entries stand in it. A Linux directory's readdir
// order is a hash order on many file systems, and changes as entries come and go; the
// inode order stands for where the files are kept on the disk, and is the same on every run
// of an unchanged tree. Deleting a big directory in that order costs far less than in name
// order (the inodes are met in the order they lie on the disk). Two names of one file (hard links)
// come in byte order.
class NameList {
 public:
  void Add(std::string_view name, std::uint64_t inode) {
    entries_.push_back({inode, bytes_.size()});
    bytes_.append(name);
    bytes_.push_back('\0');
  }
  // Inode order; within one inode byte order, as strcmp compares (bytes as unsigned char).
  void Sort() {
    const char* base = bytes_.data();
    std::sort(entries_.begin(), entries_.end(), [base](const Entry& left, const Entry& right) {
      if (left.inode != right.inode) return left.inode < right.inode;
      return std::strcmp(base + left.offset, base + right.offset) < 0;
    });
  }
  std::size_t Size() const { return entries_.size(); }
  const char* At(std::size_t index) const { return bytes_.data() + entries_[index].offset; }
  void Clear() {
    bytes_.clear();
    entries_.clear();
  }

 private:
  struct Entry {
    std::uint64_t inode;
    std::size_t offset;
  };
  std::string bytes_;
  std::vector<Entry> entries_;
};

using Identity = host::DirectoryIdentity;

// The descriptors this process has open, as /proc/self/fd lists them (less the one that
// reads it): a few getdents instead of a call for every number. Nothing where it cannot be
// read.
std::optional<std::uint64_t> OpenDescriptorsListed() {
  const host::Result<int> opened =
      host::OpenAt(AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!opened.Ok()) return std::nullopt;
  const host::Fd listing(opened.Value());
  alignas(8) char buffer[4096];
  std::uint64_t open = 0;
  const host::Result<void> read = host::ForEachEntry(
      listing.Get(), buffer, sizeof buffer,
      [&](std::string_view /*name*/, unsigned char /*type*/, std::uint64_t /*inode*/) { ++open; });
  if (!read.Ok() || open == 0) return std::nullopt;
  return open - 1;
}

// How many more descriptors this process can open: the free numbers below the soft
// RLIMIT_NOFILE (the kernel gives the lowest free number and refuses one at the limit).
// Where /proc cannot say, counted one number at a time, so only up to a few thousand;
// above that the limit is ample for any walk.
std::size_t FreeDescriptors() {
  constexpr std::uint64_t COUNTED = 4096;
  const std::uint64_t limit = host::DescriptorLimit();
  if (limit == 0 || limit == RLIM_INFINITY) return SIZE_MAX;
  std::optional<std::uint64_t> open = OpenDescriptorsListed();
  if (!open) {
    open = 0;
    for (std::uint64_t fd = 0; fd < std::min(limit, COUNTED); ++fd) {
      if (host::IsOpenDescriptor(static_cast<int>(fd))) ++*open;
    }
  }
  return static_cast<std::size_t>(limit - std::min(*open, limit));
}

// The identity of an open directory; fails as the look did.
host::Result<Identity> IdentifyOpen(int fd) { return host::IdentityOf(fd); }

// Files of the drive with a mount on them (a file bind-mounted over another). The mount
// table (/proc/self/mountinfo) is read once, at the start of the walk, for the mounts made
// on the drive's own mount; each is known by the directory it stands in and its name, so
// that a directory with none costs nothing more. Where the table cannot be read, the host
// is asked about each matching file's mount (one statx each).
class MountedFiles {
 public:
  MountedFiles(const Identity& root, bool readTable) : root_(root) {
    known_ = readTable && ReadTable();
  }

  // Whether a file in `directory` may have a mount on it.
  bool AnyIn(const Identity& directory) const {
    if (!known_) return true;
    return std::any_of(points_.begin(), points_.end(), [&](const Point& point) {
      return host::SameDirectory(point.directory, directory);
    });
  }

  // Whether the file `name` of `directory` (open on `fd`) has a mount on it.
  bool Mounted(int fd, const Identity& directory, std::string_view name) const {
    if (known_) {
      return std::any_of(points_.begin(), points_.end(), [&](const Point& point) {
        return point.name == name && host::SameDirectory(point.directory, directory);
      });
    }
    const host::Result<std::uint64_t> mountId = host::MountIdAt(fd, std::string(name).c_str());
    return mountId.Ok() && mountId.Value() != 0 && directory.mountId != 0 &&
           mountId.Value() != directory.mountId;
  }

 private:
  struct Point {
    Identity directory;
    std::string name;
  };

  // The table's lines: "ID PARENT MAJOR:MINOR ROOT POINT ...", the point with a blank, tab,
  // line end or backslash in it written as \040, \011, \012, \134.
  bool ReadTable() {
    const host::Result<std::string> table = host::ReadWholeFile("/proc/self/mountinfo");
    if (!table.Ok()) return false;
    std::string_view rest = table.Value();
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      Note(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
  }

  void Note(std::string_view line) {
    std::string_view fields[5];
    for (std::string_view& field : fields) {
      const std::size_t end = line.find(' ');
      if (end == std::string_view::npos) return;
      field = line.substr(0, end);
      line.remove_prefix(end + 1);
    }
    // Only a mount made on the drive's mount can stand in one of its directories (where the
    // kernel gives no mount ids, any mount may).
    if (root_.mountId != 0 && fields[1] != std::to_string(root_.mountId)) return;
    std::string point;
    for (std::size_t i = 0; i < fields[4].size(); ++i) {
      const char c = fields[4][i];
      if (c == '\\' && i + 3 < fields[4].size()) {
        const auto digit = [&](std::size_t k) { return fields[4][i + k] - '0'; };
        point += static_cast<char>(digit(1) * 64 + digit(2) * 8 + digit(3));
        i += 3;
      } else {
        point += c;
      }
    }
    const std::size_t slash = point.rfind('/');
    if (slash == std::string::npos || slash + 1 == point.size()) return;
    const std::string directory = slash == 0 ? "/" : point.substr(0, slash);
    const host::Fd fd(host::OpenAt(AT_FDCWD, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return;
    const host::Result<Identity> identity = IdentifyOpen(fd.Get());
    if (identity.Ok() && walk_detail::OnDrive(identity.Value(), root_)) {
      points_.push_back({identity.Value(), point.substr(slash + 1)});
    }
  }

  const Identity root_;
  bool known_ = false;
  std::vector<Point> points_;
};

// One directory on the way down: its descriptor (given up when too many are open; closing a
// directory opened for reading loses nothing, even where close reports an error), what it
// is, its name in its parent, and the subdirectories not visited yet.
struct Level {
  host::Fd fd;
  Identity identity;
  std::string name;
  NameList subdirectories;
  std::size_t next = 0;
};

// Directories held open at once: as asked, but no more than the descriptor limit leaves.
// The start is already open and one of them; the others, and the one being opened, must
// fit in the descriptors still free, with one to spare for the moment a climb opens its way
// back down. Never fewer than two (the start and the current directory).
std::size_t OpenLimit(std::size_t asked) {
  const std::size_t free = FreeDescriptors();
  const std::size_t room = free > 1 ? free - 1 : 0;
  return std::max<std::size_t>(std::min(asked, room), 2);
}

class Walker {
 public:
  Walker(WalkClient& client, const WalkOptions& options, const Identity& root)
      : client_(client),
        options_(options),
        limit_(OpenLimit(options.openDirectoryLimit)),
        root_(root),
        mounted_(root, !options.ignoreMountTable),
        buffer_(host::ENTRY_BUFFER_SIZE) {}

  void Run(host::Fd startFd) {
    Level start;
    start.fd = std::move(startFd);
    const host::Result<Identity> identity = IdentifyOpen(start.fd.Get());
    if (!identity.Ok()) {
      client_.NotRead(walk_detail::Reason(identity.Error().Number()));
      return;
    }
    start.identity = identity.Value();
    openCount_ = 1;
    if (const host::Result<void> read = ReadLevel(start); !read.Ok()) {
      client_.NotRead(walk_detail::Reason(read.Error().Number()));
      return;
    }
    stack_.push_back(std::move(start));
    while (!stack_.empty()) Step();
  }

 private:
  // One move of the walk: into the next subdirectory of the current directory, or back up.
  void Step() {
    Level& level = stack_.back();
    if (level.next == level.subdirectories.Size()) {
      CloseAt(stack_.size() - 1);
      stack_.pop_back();
      if (stack_.empty()) return;
      client_.Leave();
      if (!stack_.back().fd.Valid()) Reopen();
      return;
    }
    const std::string name = level.subdirectories.At(level.next++);
    Visit(level.fd.Get(), name);
  }

  void Visit(int parentFd, const std::string& name) {
    const host::Result<int> opened = OpenDirectoryAt(parentFd, name.c_str());
    Level child;
    child.name = name;
    if (!opened.Ok()) {
      const int error = opened.Error().Number();
      // Removed, or replaced by a file or a link since the parent was read: not there.
      if (error == ENOENT || error == ENOTDIR || error == ELOOP) return;
      if (!client_.Enter(name)) return;
      client_.NotRead(walk_detail::Reason(error));
      client_.Leave();
      return;
    }
    child.fd.Reset(opened.Value());
    ++openCount_;
    const host::Result<Identity> identity = IdentifyOpen(child.fd.Get());
    if (!identity.Ok()) {
      CloseLevel(child);
      if (!client_.Enter(name)) return;
      client_.NotRead(walk_detail::Reason(identity.Error().Number()));
      client_.Leave();
      return;
    }
    child.identity = identity.Value();
    // Another mount here (another file system, or a bind mount): not part of the drive.
    if (!walk_detail::OnDrive(child.identity, root_) || !client_.Enter(name)) {
      CloseLevel(child);
      return;
    }
    if (const host::Result<void> read = ReadLevel(child); !read.Ok()) {
      CloseLevel(child);
      client_.NotRead(walk_detail::Reason(read.Error().Number()));
      client_.Leave();
      return;
    }
    if (child.subdirectories.Size() == 0) {
      CloseLevel(child);
      client_.Leave();
      return;
    }
    stack_.push_back(std::move(child));
    openLevels_.push_back(stack_.size() - 1);  // the deepest
    GiveUpDescriptors();
  }

  // Reads one directory: its matching files go to the client at once, in inode order; its
  // subdirectories are kept, in the same order, in the level. Fails as the read did.
  host::Result<void> ReadLevel(Level& level) {
    files_.Clear();
    const bool mountsHere = mounted_.AnyIn(level.identity);
    const host::Result<void> read = host::ForEachEntry(
        level.fd.Get(), buffer_.data(), buffer_.size(),
        [&](std::string_view entryName, unsigned char type, std::uint64_t inode) {
          const char* name = entryName.data();
          if (host::IsHiddenName(entryName)) return;
          host::DosKind kind = host::DosKind::SYSTEM;
          if (options_.ignoreEntryTypes || type == DT_UNKNOWN) {
            const host::Result<struct stat> status =
                host::FStatAt(level.fd.Get(), name, AT_SYMLINK_NOFOLLOW);
            if (!status.Ok()) return;
            kind = host::KindOf(status->st_mode);
          } else if (type == DT_DIR) {  // the entry's type, where the file system gives it
            kind = host::DosKind::DIRECTORY;
          } else if (type == DT_REG || type == DT_LNK) {
            kind = host::DosKind::FILE;
          }
          if (kind == host::DosKind::DIRECTORY) {
            level.subdirectories.Add(entryName, inode);
          } else if (kind == host::DosKind::FILE && client_.Matches(entryName) &&
                     !(mountsHere && mounted_.Mounted(level.fd.Get(), level.identity, entryName))) {
            files_.Add(entryName, inode);
          }
        });
    if (!read.Ok()) return read;
    files_.Sort();
    for (std::size_t i = 0; i < files_.Size(); ++i) client_.File(files_.At(i));
    files_.Clear();
    level.subdirectories.Sort();
    return {};
  }

  void CloseLevel(Level& level) {
    if (!level.fd.Valid()) return;
    level.fd.Reset();
    --openCount_;
  }

  // A level on the stack closed, and no longer counted among the open ones.
  void CloseAt(std::size_t index) {
    if (!stack_[index].fd.Valid()) return;
    CloseLevel(stack_[index]);
    const auto at = std::lower_bound(openLevels_.begin(), openLevels_.end(), index);
    if (at != openLevels_.end() && *at == index) openLevels_.erase(at);
  }

  // On the way down at most half the limit stay open (the start and the current directory
  // always do): the other half is room for the climb back. The ones that stay follow a
  // ruler: of the levels below the start, those whose depth has the most trailing zero bits
  // (the shallower given up first among equals), so that the open ones stay spread evenly
  // over any depth and a climb finds one open a short gap above each level.
  void GiveUpDescriptors() {
    const std::size_t keep = std::max<std::size_t>(2, limit_ / 2);
    while (openCount_ > keep) {
      std::size_t victim = 0;
      for (const std::size_t index : openLevels_) {
        if (index + 1 == stack_.size()) continue;  // the current directory
        if (victim == 0 || std::countr_zero(index) < std::countr_zero(victim)) victim = index;
      }
      if (victim == 0) return;
      CloseAt(victim);
    }
  }

  // Opens the current directory again, by name from its nearest open ancestor, and checks
  // that each directory on the way is the one left. The directories opened on the way stay
  // open as far as the limit allows, the deepest first: they are the next ones the climb
  // comes back to, so each level of a climb is opened about once. If a directory on the
  // way is not the one left, the rest of the current one is abandoned.
  void Reopen() {
    const std::size_t target = stack_.size() - 1;
    std::size_t from = target;
    while (!stack_[from].fd.Valid()) --from;  // the start is never given up
    const std::size_t room = limit_ > openCount_ ? limit_ - openCount_ : 0;
    int parent = stack_[from].fd.Get();
    host::Fd passing;  // a directory on the way that no level keeps: closed once the next is open
    int error = 0;
    for (std::size_t i = from + 1; i <= target; ++i) {
      const host::Result<int> opened = OpenDirectoryAt(parent, stack_[i].name.c_str());
      host::Fd next(opened);
      if (!opened.Ok()) error = opened.Error().Number();
      if (error == 0) {
        const host::Result<Identity> identity = IdentifyOpen(next.Get());
        if (!identity.Ok()) {
          error = identity.Error().Number();
        } else if (!host::SameDirectory(identity.Value(), stack_[i].identity)) {
          error = ESTALE;
        }
      }
      passing.Reset();
      if (error != 0) break;  // `next`, if open, closed with it
      parent = next.Get();
      if (i == target || target - i < room) {
        stack_[i].fd = std::move(next);
        ++openCount_;
        openLevels_.insert(std::lower_bound(openLevels_.begin(), openLevels_.end(), i), i);
      } else {
        passing = std::move(next);
      }
    }
    if (error != 0) {
      client_.NotRead(error == ESTALE || error == ENOENT || error == ENOTDIR || error == ELOOP
                          ? std::string("replaced while it was being listed")
                          : walk_detail::Reason(error));
      Level& level = stack_[target];
      level.next = level.subdirectories.Size();
    }
  }

  WalkClient& client_;
  const WalkOptions& options_;
  const std::size_t limit_;
  const Identity root_;
  const MountedFiles mounted_;
  std::vector<char> buffer_;
  NameList files_;
  std::vector<Level> stack_;
  std::vector<std::size_t> openLevels_;  // the open levels below the start, shallowest first
  std::size_t openCount_ = 0;
};

}  // namespace

namespace walk_detail {

std::string Reason(int error) { return host::ErrorWords(error); }

}  // namespace walk_detail

Resolution OpenDriveDirectory(const std::string& root, const std::vector<std::string>& names,
                              DriveDirectory& result) {
  result = DriveDirectory();
  // The root itself is the user's own choice of directory: a link there is followed. It is
  // opened for reading: a root that cannot be listed is no drive to list.
  host::DriveRoot drive;
  if (!drive.Open(root, O_RDONLY).Ok()) return Resolution::NO_DRIVE;
  // The same resolution as the file layer's: beneath the root, no link, no other mount,
  // letter case ignored only where the exact spelling is missing.
  std::string hostPath;
  host::Fd found(drive.OpenDirectory(names, O_RDONLY, hostPath));
  if (!found.Valid()) return Resolution::NOT_FOUND;
  // The resolution kept to the root's mount; a directory there may still stand on a file
  // system of its own (a btrfs subvolume has a device of its own), which the walk never
  // enters, and so never starts from either.
  const host::Result<Identity> identity = IdentifyOpen(found.Get());
  if (!identity.Ok() || identity->device != drive.Identity().device) return Resolution::NOT_FOUND;
  std::vector<std::string> hostNames = host::SplitHostPath(hostPath);
  DriveAccess::Set(result, std::move(found), drive.Identity());
  DriveAccess::Names(result) = std::move(hostNames);
  return Resolution::FOUND;
}

FoundEntry FindEntry(const DriveDirectory& directory, std::string_view name) {
  FoundEntry found;
  if (!directory.IsOpen() || name.empty() || name.find('/') != std::string_view::npos) {
    return found;
  }
  // A directory that cannot be read has no other spelling either: nothing is found.
  host::Entry entry;
  if (!host::LookUpEntry(DriveAccess::Fd(directory), name, entry).Ok()) return found;
  found.kind = host::KindOf(entry.status.st_mode);
  found.hostName = std::move(entry.hostName);
  return found;
}

void WalkTree(DriveDirectory start, WalkClient& client, const WalkOptions& options) {
  if (!start.IsOpen()) return;
  Walker walker(client, options, DriveAccess::Root(start));
  walker.Run(DriveAccess::Take(start));
}
