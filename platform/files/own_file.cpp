/*
 * Judges a file or directory from its status and answers with a phrase for a message, empty when
 * there is no objection. The file check goes from type to owner to links to mode and stops at the
 * first objection. The directory check settles what it can from owner, sticky bit and mode, and
 * looks up groups and accounts only for a group-writable directory.
 */
#include "platform/files/own_file.h"

#include <linux/magic.h>

#include <cstdio>

#include "platform/files/errors.h"
#include "platform/host/accounts.h"
#include "platform/host/calls.h"

namespace {
// Throws when the file system cannot be asked, so a failure is not taken for a missing owner.
bool KeepsUnixOwners(int fd) {
  const host::Result<struct statfs> system = host::FStatFs(fd);
  if (!system.Ok()) ThrowHostFailure(system.Error(), HostContext::DESCRIPTOR);
  const auto type = static_cast<unsigned long>(system->f_type);
  return type != MSDOS_SUPER_MAGIC && type != EXFAT_SUPER_MAGIC;
}

// The mask drops the file type bits: 0100664 gives "0664".
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why a group's write permission lets others in: a member who is neither the user nor root,
// or no member at all (a group of setgid programs, not the user's); "" when it does not.
std::string OthersInGroup(gid_t gid, const std::vector<std::string>& names) {
  const uid_t user = host::EffectiveUser();
  bool any = false;
  bool other = false;
  const auto count = [&](uid_t uid) {
    any = true;
    if (uid != user && uid != 0) other = true;
  };
  for (const std::string& name : names) {
    const std::optional<uid_t> uid = host::UserNamed(name);
    count(uid ? *uid : static_cast<uid_t>(-1));  // a name with no account is not the user
  }
  // The group's member list need not name users whose primary group it is; without this pass a
  // private group could seem to have no members.
  host::ForEachAccount([&](uid_t uid, gid_t primary) {
    if (primary == gid) count(uid);
  });
  if (other) return ", which has members other than you";
  if (!any) return ", which has no members (a group for programs)";
  return "";
}
}  // namespace

std::string WhyNotTheRunsOwn(int fd, const struct stat& status, OwnFile rule) {
  if (S_ISLNK(status.st_mode)) return "is a symbolic link";
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  // The file system is asked only when the owners differ.
  if (status.st_uid != host::EffectiveUser() && KeepsUnixOwners(fd)) {
    return "is owned by another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if (rule == OwnFile::LEFT_OVER) return "";
  if (status.st_nlink != 1) return "has " + std::to_string(status.st_nlink) + " links";
  if (rule == OwnFile::LISTING && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "is writable by others (mode " + Octal(status.st_mode) + ")";
  }
  return "";
}

std::string WhyOthersMayChangeNames(const struct stat& status) {
  if (status.st_uid != host::EffectiveUser() && status.st_uid != 0) {
    return "is owned by another user (uid " + std::to_string(status.st_uid) + ")";
  }
  // Comes after the owner test because the sticky bit does not restrain the directory's own owner.
  if ((status.st_mode & S_ISVTX) != 0) return "";
  const std::string mode = " (mode " + Octal(status.st_mode) + ")";
  if ((status.st_mode & S_IWOTH) != 0) return "is writable by every user" + mode;
  if ((status.st_mode & S_IWGRP) == 0) return "";
  const std::optional<host::Group> group = host::GroupOf(status.st_gid);
  if (!group) {
    return "is writable by group " + std::to_string(status.st_gid) + mode +
           ", which the group database does not know";
  }
  const std::string others = OthersInGroup(status.st_gid, group->members);
  if (others.empty()) return "";
  return "is writable by group " + group->name + mode + others;
}
