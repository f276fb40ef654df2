#pragma once
// The user and group databases (NSS: /etc/passwd and /etc/group, or a directory service),
// asked who may write through a directory's group. Not system calls and not fault points.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

struct Group {
  std::string name;
  std::vector<std::string> members;  // the names the group's entry lists
};

// The group's entry; nothing when the database has none.
inline std::optional<Group> GroupOf(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  if (entry == nullptr) return std::nullopt;
  Group found{entry->gr_name, {}};
  for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    found.members.emplace_back(*member);
  }
  return found;
}

// The user id of an account name; nothing when there is no such account.
inline std::optional<uid_t> UserNamed(const std::string& name) {
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return entry->pw_uid;
}

// Calls visit(uid, primaryGid) for every account the user database enumerates.
template <class Visit>
void ForEachAccount(Visit&& visit) {
  ::setpwent();
  while (const passwd* entry = ::getpwent()) visit(entry->pw_uid, entry->pw_gid);
  ::endpwent();
}

}  // namespace host
