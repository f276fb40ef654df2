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

// Calls visit(members) for every entry of the group database with this gid: a gid may have
// several names (groupadd -o), each with members of its own.
template <class Visit>
void ForEachGroupEntry(gid_t gid, Visit&& visit) {
  ::setgrent();
  while (const group* entry = ::getgrent()) {
    if (entry->gr_gid != gid) continue;
    std::vector<std::string> members;
    for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
      members.emplace_back(*member);
    }
    visit(members);
  }
  ::endgrent();
}

// The account of a user id; nothing when the database has none.
struct Account {
  std::string name;
};
inline std::optional<Account> AccountOf(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  if (entry == nullptr) return std::nullopt;
  return Account{entry->pw_name};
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
