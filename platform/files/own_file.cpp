#include "platform/files/own_file.h"

#include <linux/magic.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/errors.h"
#include "platform/host/accounts.h"
#include "platform/host/calls.h"

namespace {
// The tags of an ACL's entries, and its one version, as the kernel's
// linux/posix_acl_xattr.h has them.
constexpr std::uint16_t ACL_USER_OBJ_TAG = 0x01;
constexpr std::uint16_t ACL_USER_TAG = 0x02;
constexpr std::uint16_t ACL_GROUP_OBJ_TAG = 0x04;
constexpr std::uint16_t ACL_GROUP_TAG = 0x08;
constexpr std::uint16_t ACL_MASK_TAG = 0x10;
constexpr std::uint16_t ACL_OTHER_TAG = 0x20;
constexpr std::uint32_t ACL_VERSION = 2;
constexpr std::uint16_t ACL_WRITE = 2;
const char* const ACCESS_ACL = "system.posix_acl_access";

bool KeepsUnixOwners(int fd) {
  const host::Result<struct statfs> system = host::FStatFs(fd);
  if (!system.Ok()) {
    ThrowHostFailure(system.Error(), HostContext::DESCRIPTOR,
                     CallReason("tell which file system holds a file", system.Error()));
  }
  const auto type = static_cast<unsigned long>(system->f_type);
  return type != MSDOS_SUPER_MAGIC && type != EXFAT_SUPER_MAGIC;
}

// The mask drops the file type bits: 0100664 gives "0664".
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The access ACL of the file open on fd: its entries, none where it has none (or its file
// system keeps none). Thrown where it cannot be read, as a failure to look at the file.
std::vector<AclEntry> AccessAclOf(int fd) {
  std::string bytes(1024, '\0');
  for (;;) {
    const host::Result<std::size_t> got =
        host::GetAttribute(fd, ACCESS_ACL, bytes.data(), bytes.size());
    if (got.FailedWith(ENODATA) || got.FailedWith(ENOTSUP)) return {};
    if (got.FailedWith(ERANGE) && bytes.size() < (1U << 20)) {
      bytes.resize(bytes.size() * 4);
      continue;
    }
    if (!got.Ok()) {
      ThrowHostFailure(got.Error(), HostContext::DESCRIPTOR,
                       CallReason("read a file's access ACL", got.Error()));
    }
    bytes.resize(got.Value());
    break;
  }
  std::optional<std::vector<AclEntry>> entries = ParseAcl(bytes);
  if (!entries) {
    const host::Error malformed("getxattr", EINVAL);
    ThrowHostFailure(malformed, HostContext::DESCRIPTOR,
                     CallReason("read a file's access ACL", malformed));
  }
  return std::move(*entries);
}

// Whether a group lets others in: a member who is neither the user nor root, or no member
// at all (a group of setgid programs, not the user's); words saying which, or "".
std::string OthersInGroup(gid_t gid) {
  const uid_t user = host::EffectiveUser();
  bool any = false;
  bool other = false;
  const auto count = [&](uid_t uid) {
    any = true;
    if (uid != user && uid != 0) other = true;
  };
  const auto countNames = [&](const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const std::optional<uid_t> uid = host::UserNamed(name);
      count(uid ? *uid : static_cast<uid_t>(-1));  // a name with no account is not the user
    }
  };
  // The entry the database gives for the gid (a directory service may list no others), and
  // every entry with that gid that it enumerates.
  if (const std::optional<host::Group> first = host::GroupOf(gid)) countNames(first->members);
  host::ForEachGroupEntry(gid, countNames);
  host::ForEachAccount([&](uid_t uid, gid_t primary) {
    if (primary == gid) count(uid);
  });
  if (other) return ", which has members other than you";
  if (!any) return ", which has no members (a group for programs)";
  return "";
}

// Words for a group that may write, where it lets others in; "" where it does not.
std::string GroupMayWrite(gid_t gid, const std::string& how) {
  const std::optional<host::Group> group = host::GroupOf(gid);
  if (!group) {
    return "is writable by group " + std::to_string(gid) + how +
           ", which the group database does not know";
  }
  const std::string others = OthersInGroup(gid);
  if (others.empty()) return "";
  return "is writable by group " + group->name + how + others;
}

// Who else may write the file or directory open on fd, by its mode and its ACL: words
// saying who, or "" where nobody but its owner (the user's own, or root's) and root may.
std::string OthersWhoMayWrite(int fd, const struct stat& status) {
  const std::string mode = " (mode " + Octal(status.st_mode) + ")";
  if ((status.st_mode & S_IWOTH) != 0) return "is writable by every user" + mode;
  const std::vector<AclEntry> acl = AccessAclOf(fd);
  // With an ACL, the mode's group bits are its mask: the most any named entry, or the
  // owning group, is granted.
  bool owningGroupWrites = (status.st_mode & S_IWGRP) != 0;
  const bool maskWrites = owningGroupWrites;
  bool hasMask = false;
  for (const AclEntry& entry : acl) {
    if (entry.tag == ACL_MASK_TAG) hasMask = true;
  }
  if (hasMask) {
    for (const AclEntry& entry : acl) {
      if (entry.tag == ACL_GROUP_OBJ_TAG) {
        owningGroupWrites = maskWrites && (entry.permissions & ACL_WRITE) != 0;
      }
    }
  }
  if (owningGroupWrites) {
    if (std::string why = GroupMayWrite(status.st_gid, mode); !why.empty()) return why;
  }
  if (!maskWrites) return "";
  const uid_t user = host::EffectiveUser();
  for (const AclEntry& entry : acl) {
    if ((entry.permissions & ACL_WRITE) == 0) continue;
    if (entry.tag == ACL_USER_TAG && entry.id != user && entry.id != 0) {
      const std::optional<host::Account> account = host::AccountOf(entry.id);
      return "is writable by user " + (account ? account->name + " " : std::string()) + "(uid " +
             std::to_string(entry.id) + ") through its ACL";
    }
    if (entry.tag == ACL_GROUP_TAG) {
      if (std::string why = GroupMayWrite(entry.id, " through its ACL"); !why.empty()) return why;
    }
  }
  return "";
}
}  // namespace

std::optional<std::vector<AclEntry>> ParseAcl(std::string_view bytes) {
  constexpr std::size_t HEADER = 4;
  constexpr std::size_t ENTRY = 8;
  if (bytes.size() < HEADER || (bytes.size() - HEADER) % ENTRY != 0 ||
      LittleEndian(bytes, 0, 4) != ACL_VERSION) {
    return std::nullopt;
  }
  std::vector<AclEntry> entries;
  for (std::size_t at = HEADER; at < bytes.size(); at += ENTRY) {
    AclEntry entry;
    entry.tag = static_cast<std::uint16_t>(LittleEndian(bytes, at, 2));
    entry.permissions = static_cast<std::uint16_t>(LittleEndian(bytes, at + 2, 2));
    entry.id = LittleEndian(bytes, at + 4, 4);
    switch (entry.tag) {
      case ACL_USER_OBJ_TAG:
      case ACL_USER_TAG:
      case ACL_GROUP_OBJ_TAG:
      case ACL_GROUP_TAG:
      case ACL_MASK_TAG:
      case ACL_OTHER_TAG:
        break;
      default:
        return std::nullopt;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string WhyNotTheRunsOwn(int fd, const struct stat& status, OwnFile rule) {
  if (S_ISLNK(status.st_mode)) return "is a symbolic link";
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  if (status.st_uid != host::EffectiveUser() && KeepsUnixOwners(fd)) {
    return "is owned by another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if (rule == OwnFile::LEFT_OVER) return "";
  if (status.st_nlink != 1) return "has " + std::to_string(status.st_nlink) + " links";
  return OthersWhoMayWrite(fd, status);
}

std::string WhyOthersMayChangeNames(int fd, const struct stat& status) {
  if (status.st_uid != host::EffectiveUser() && status.st_uid != 0) {
    return "is owned by another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if ((status.st_mode & S_ISVTX) != 0) return "";
  return OthersWhoMayWrite(fd, status);
}
