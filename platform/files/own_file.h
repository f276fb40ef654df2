#pragma once
// The run's own files in the current directory. The listing says what is deleted and the
// log is the record of it; on DOS only the program itself could have made or changed them,
// on Linux another user may have put a file, a link or a FIFO at their names (a shared
// directory) or may write into one. So each is used only as the run's own, by one rule.

#include <sys/stat.h>

#include <string>

// What a file must be, for each use, to count as the run's own.
enum class OwnFile {
  LEFT_OVER,  // a listing an earlier run left, to be removed: a regular file of the user's
  LOG,        // the log: the same, with one link (no other name shares what is written)
  LISTING,    // the listing to be read: the same, and writable by nobody else
};

// Why the file open on `fd` (with its status) is not the run's own, as the words that follow
// its name ("is a symbolic link", "is owned by another user (uid 1001)", "has 2 links", "is
// writable by others (mode 0664)"); "" when it is. File systems that keep no Unix owners (FAT,
// exFAT) give every file the mount's owner: there the owner says nothing and is not looked at.
std::string WhyNotTheRunsOwn(int fd, const struct stat& status, OwnFile rule);

// Why users other than the run's may add, rename or remove names in a directory, given its
// status, as words that follow its name ("is owned by another user (uid 1001)", "is
// writable by group proj (mode 2775), which has members other than you"); "" when nobody
// can but its owner, the run's effective user or root. A sticky directory keeps the user's
// names from others (they may only add their own); a group-writable one is kept where the
// group has no member but the user (and root), as a user's private group.
std::string WhyOthersMayChangeNames(const struct stat& status);
