#pragma once
// Runs of the real programs as other local users, for the roads where a directory is shared:
// accounts and groups made for the test when it runs as root (useradd, groupadd), a program
// started as one of them, and a step of another user's done in a child process.

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/program/program_run.h"

// A file written whole with a mode; a file's bytes ("" when missing); an entry that is
// there (a link too).
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Sets a POSIX ACL on `path` through its attribute, as `setfacl` would: `entries` in the
// short text form with numeric ids ("u::rwx,u:1002:rwx,g::r-x,m::rwx,o::r-x"), the access
// ACL or (`inherited`) the default one of a directory. False where the host refuses it.
bool SetAcl(const std::string& path, const std::string& entries, bool inherited = false);

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// A group made once for the test when it runs as root; nothing otherwise.
std::optional<gid_t> TestGroup(const std::string& name);
// A local account made once for the test when it runs as root, with no home; nothing
// otherwise. Its primary group is `primary` (made when missing), or without one its own
// group of its name (a user-private group) when `privateGroup`, else the system's default
// group for users; `groups` are its supplementary groups (made when missing).
std::optional<Account> TestAccount(const std::string& name, bool privateGroup = false,
                                   const std::string& primary = "",
                                   const std::vector<std::string>& groups = {});

struct Launch {
  std::string binary;
  std::vector<std::string> arguments;
  std::string cwd;
  std::map<std::string, std::string> env;
  std::optional<Account> as;    // run as this user, with its groups
  std::optional<rlim_t> files;  // RLIMIT_NOFILE
  // Called while the program runs, with its pid (and process group), until it returns true.
  std::function<bool(pid_t)> during;
};

// Runs a program with piped standard input (empty) and output, as the launch says (and with
// this umask), with PATH, TZ and LANG set unless env names them.
ProgramResult RunProgram(const Launch& launch, std::optional<mode_t> umask = std::nullopt);

// Becomes `account` (its groups, group and user) in this process: for a child made to act
// as that user. False when the host refuses.
bool BecomeUser(const Account& account);

// A step done as `account` in a child process, which runs `step` and exits with what it
// returns; started here, and judged by Finish. The child is ended when the object goes.
class AsUser {
 public:
  AsUser(const Account& account, const std::function<int()>& step);
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;
  ~AsUser();
  // The child's exit status once it has ended (waited for), -1 when it did not exit.
  int Finish();
  // Ends a child still running (SIGKILL) and reaps it; its exit status, or -1.
  int Stop();

 private:
  pid_t child_ = -1;
  int status_ = -1;
};
