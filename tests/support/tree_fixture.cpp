/*
 * Builds file trees for tests and runs a program as a child process, collecting its output, errors
 * and exit status. Most tree methods work by path below the fixture's root, while the deep ones go
 * down one component at a time from an open descriptor. RunProgram sets up the child's files,
 * directory, limits and user in that order, then reads both pipes to their end before it waits for
 * the exit.
 */
#include "tests/support/tree_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

void TreeFixture::File(const std::string& relative, const std::string& content) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream stream(path, std::ios::binary);
  stream << content;
  if (!stream) throw std::runtime_error("cannot write " + path.string());
}

void TreeFixture::Directory(const std::string& relative) const {
  fs::create_directories(Path(relative));
}

// `target` is stored as given, not joined to the root: a relative one is resolved from the link's
// own directory, and it need not exist.
void TreeFixture::Link(const std::string& relative, const std::string& target) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  fs::create_symlink(target, path);
}

void TreeFixture::Fifo(const std::string& relative) const {
  const fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
}

std::string TreeFixture::Read(const std::string& relative) const {
  std::ifstream stream(Path(relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

// symlink_status looks at the link itself, so a dangling link exists.
bool TreeFixture::Exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::symlink_status(Path(relative), ignored).type() != fs::file_type::not_found;
}

void TreeFixture::DeepFile(const std::string& relative, const std::vector<std::string>& chain,
                           const std::string& file) const {
  Directory(relative);
  int fd = ::open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : chain) {
    // EEXIST is accepted so that chains can share their first directories.
    if (fd < 0 || (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST)) {
      throw std::runtime_error("mkdirat " + name);
    }
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  // When the last openat of the loop failed, `fd` is -1 here, which ends in the throw below. With
  // an empty chain the file is made directly in `relative`.
  const int made = fd < 0 ? -1 : ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  if (made < 0) throw std::runtime_error("cannot make " + file);
  ::close(made);
}

namespace {
// Empties the directory `fd` (closed here), depth first.
void EmptyDirectory(int fd) {
  // On success the stream owns `fd`, and closedir closes it at the end; until then unlinkat and
  // openat can still use it.
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return;
  }
  // Names are gathered before anything is removed, since removing entries during readdir may
  // change what it returns.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    // Reached when a plain unlink failed, as it does for a directory. O_NOFOLLOW keeps the descent
    // from leaving the tree through a link.
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) EmptyDirectory(child);
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(stream);
}
}  // namespace

void TreeFixture::RemoveDeep(const std::string& relative) const {
  // A `relative` that is missing, a link or not a directory is left alone without an error.
  const int fd = ::open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  EmptyDirectory(fd);
  ::rmdir(Path(relative).c_str());
}

int SpareUserId() {
  // The count lasts as long as the process. If 61000 has an account and 61001 has none, the call
  // returns 61001 and the next search starts at 61002.
  static int next = 61000;
  while (::getpwuid(static_cast<uid_t>(next)) != nullptr) ++next;
  return next++;
}

ReachableCopy::ReachableCopy(const std::string& program) {
  std::string pattern = "/tmp/doscmd-copy-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  directory_ = pattern;
  ::chmod(directory_.c_str(), 0755);
  path_ = directory_ + "/" + fs::path(program).filename().string();
  fs::copy_file(program, path_);
  // Replaces the mode copied from the source, so other users can run the copy whatever the
  // original allowed.
  fs::permissions(path_, fs::perms(0755));
}

ReachableCopy::~ReachableCopy() {
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  int output[2];
  int errors[2];
  if (::pipe(output) != 0 || ::pipe(errors) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> environment;
  environment.push_back("PATH=/usr/bin:/bin");
  for (const auto& [name, value] : options.env) environment.push_back(name + "=" + value);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  // The child leaves only through execve or _exit, so none of the test's destructors or exit
  // handlers run in it. Status 126 means that the directory, a limit or the user could not be set,
  // 127 that execve failed; the caller sees both as ordinary exit statuses.
  if (pid == 0) {
    ::dup2(output[1], 1);
    ::dup2(errors[1], 2);
    const int input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, 0);
    // Nothing else of the test's: doscmd meets the descriptors a shell would give it.
    ::close_range(3, ~0U, 0);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    // A negative value leaves the limit as inherited and counts as success. Otherwise the soft and
    // hard limits are both set, so a run without privilege cannot raise them again.
    const auto limit = [](int resource, long long value) {
      const rlimit set = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      return value < 0 || ::setrlimit(resource, &set) == 0;
    };
    if (!limit(RLIMIT_NOFILE, options.descriptorLimit) ||
        !limit(RLIMIT_AS, options.addressSpaceLimit) ||
        !limit(RLIMIT_FSIZE, options.fileSizeLimit)) {
      ::_exit(126);
    }
    // Groups and group id go first: after setuid the process no longer has the privilege to change
    // them.
    if (options.userId >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(options.userId) != 0 ||
                                ::setuid(options.userId) != 0)) {
      ::_exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(errors[1]);
  RunResult result;
  pollfd fds[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  // Both pipes are served in one loop, because reading one to its end first could leave the child
  // blocked on the other once that is full. The end is seen only when no write end is open, hence
  // the parent's closes above.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores a negative descriptor, so the loop goes on with the other pipe alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool IsCreationError(const std::string& errors, const std::string& name) {
  const std::string first = "doscmd: File creation error";
  if (errors.compare(0, first.size(), first) != 0) return false;
  // The first newline must be the last character. The prefix matched above, so `errors` is not
  // empty and size() - 1 cannot wrap.
  if (errors.find('\n') != errors.size() - 1) return false;  // one line
  // The bare message gives no file, so it passes only when the caller asked for none.
  if (errors == first + "\n") return name.empty();
  if (errors.compare(first.size(), 2, ": ") != 0) return false;
  const std::string why = errors.substr(first.size() + 2);
  return name.empty() || why.rfind("cannot create " + name + " in /", 0) == 0 ||
         why.rfind("cannot append to " + name + " in /", 0) == 0;
}
