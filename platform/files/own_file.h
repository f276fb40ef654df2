#pragma once
// The run's own files in the current directory. The listing says what is deleted and the
// log is the record of it; on DOS only the program itself could have made or changed them,
// on Linux another user may have put a file, a link or a FIFO at their names (a shared
// directory) or may write into one. So each is used only as the run's own, by one rule.
//
// Who else may write counts every grant the host makes: the mode's bits, and the entries
// of a POSIX ACL (a named user, a named group, the owning group), each within the ACL's
// mask. A group's members are those of every entry of the group database with its gid
// (groupadd -o gives a gid a second name) and every account whose primary group it is.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a file must be, for each use, to count as the run's own.
enum class OwnFile {
  LEFT_OVER,  // a listing an earlier run left, to be removed: a regular file of the user's
  LOG,        // the log: the same, with one link, and writable by nobody else
  LISTING,    // the listing to be read: the same
};

// Why the file open on `fd` (with its status) is not the run's own, as the words that follow
// its name ("is a symbolic link", "is owned by another user (uid 1001)", "has 2 links", "is
// writable by every user (mode 0666)"); "" when it is. File systems that keep no Unix owners
// (FAT, exFAT) give every file the mount's owner: there the owner says nothing and is not
// looked at.
std::string WhyNotTheRunsOwn(int fd, const struct stat& status, OwnFile rule);

// Why users other than the run's may add, rename or remove names in the directory open on
// `fd`, given its status, as words that follow its name ("is owned by another user (uid
// 1001)", "is writable by group proj (mode 2775), which has members other than you", "is
// writable by user bob (uid 1002) through its ACL"); "" when nobody can but its owner, the
// run's effective user or root. A sticky directory keeps the user's names from others (they
// may only add their own); a group-writable one is kept where the group has no member but
// the user (and root), as a user's private group.
std::string WhyOthersMayChangeNames(int fd, const struct stat& status);

// One entry of a POSIX ACL as the kernel keeps it in the attribute
// "system.posix_acl_access": its tag (ACL_USER_OBJ ... ACL_OTHER), its permission bits
// (4 read, 2 write, 1 search) and, for a named user or group, the id.
struct AclEntry {
  std::uint16_t tag = 0;
  std::uint16_t permissions = 0;
  std::uint32_t id = 0;
};
// The entries of an ACL attribute's bytes (version 2, then 8 bytes an entry, little-endian);
// nothing when the bytes are not one.
std::optional<std::vector<AclEntry>> ParseAcl(std::string_view bytes);
