/*
 * Makes groups and accounts on the host, then runs whole programs or single steps under them in
 * forked children. Groups and accounts are made or looked up only as root; otherwise the optional
 * results come back empty. An Account obtained here goes to BecomeUser, which RunProgram and
 * AsUser call after the fork, so the parent keeps its own identity. Both wait for the child and
 * turn its end into a status.
 */
#include "tests/program/other_users.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
}  // namespace

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  // symlink_status looks at the link itself, so a link whose target is gone still counts.
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

std::optional<gid_t> TestGroup(const std::string& name) {
  if (::geteuid() != 0) return std::nullopt;
  if (::getgrnam(name.c_str()) == nullptr && !Run("groupadd " + name)) return std::nullopt;
  const group* entry = ::getgrnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return entry->gr_gid;
}

std::optional<Account> TestAccount(const std::string& name, bool privateGroup,
                                   const std::string& primary,
                                   const std::vector<std::string>& groups) {
  if (::geteuid() != 0) return std::nullopt;
  if (!primary.empty() && !TestGroup(primary)) return std::nullopt;
  std::string supplementary;
  for (const std::string& group : groups) {
    if (!TestGroup(group)) return std::nullopt;
    supplementary += (supplementary.empty() ? "" : ",") + group;
  }
  // An account that exists already is taken as it stands: the group arguments shape only a new
  // one.
  if (::getpwnam(name.c_str()) == nullptr) {
    std::string command = "useradd -M -d /nonexistent -s /usr/sbin/nologin ";
    if (!primary.empty()) {
      command += "-N -g " + primary + " ";
    } else {
      command += privateGroup ? "-U " : "-N ";
    }
    // With primary "p" and groups {"a", "b"}, the options end in "-N -g p -G a,b ".
    if (!supplementary.empty()) command += "-G " + supplementary + " ";
    // Two tests may make the same account at once: the second one's useradd fails.
    if (!Run(command + name) && ::getpwnam(name.c_str()) == nullptr) return std::nullopt;
  }
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) return std::nullopt;
  return Account{name, entry->pw_uid, entry->pw_gid};
}

bool BecomeUser(const Account& account) {
  // The user comes last: once root is given up, the process may no longer set its groups.
  return ::initgroups(account.name.c_str(), account.gid) == 0 && ::setgid(account.gid) == 0 &&
         ::setuid(account.uid) == 0;
}

ProgramResult RunProgram(const Launch& launch, std::optional<mode_t> umask) {
  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TZ", "UTC"}, {"LANG", "C.UTF-8"}};
  for (const auto& [name, value] : launch.env) environment[name] = value;
  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers reach into envText, which must not grow or change before execve; argv leans on
  // argText the same way.
  for (auto& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = {launch.binary};
  argText.insert(argText.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& entry : argText) argv.push_back(entry.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);  // a process group of its own, as a shell's job
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Closes the pipe ends too, now copied to 1 and 2; a write end left open here would delay end
    // of file for the reader.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    // The identity changes before chdir, so the directory must be reachable by that user. Statuses
    // 124 to 127 mark the setup step that failed, unless the program itself exits with one.
    if (launch.as && !BecomeUser(*launch.as)) ::_exit(125);
    if (::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    if (launch.files) {
      const rlimit limit{*launch.files, *launch.files};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(124);
    }
    if (umask) ::umask(*umask);
    ::execve(launch.binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  return CollectRun(child, out[0], err[0], 120, -child, launch.during);
}

AsUser::AsUser(const Account& account, const std::function<int()>& step) {
  child_ = ::fork();
  if (child_ == 0) {
    if (!BecomeUser(account)) ::_exit(125);
    ::_exit(step());
  }
}

AsUser::~AsUser() { Stop(); }

int AsUser::Finish() {
  // A reaped child leaves -1 in child_, so later calls return the kept status and Stop never
  // signals a pid that may have been reused.
  if (child_ > 0) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    // A step returning 3 gives 3; a child ended by SIGKILL gives -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    child_ = -1;
  }
  return status_;
}

int AsUser::Stop() {
  if (child_ > 0) ::kill(child_, SIGKILL);
  return Finish();
}
