#pragma once
// A scratch directory tree under /tmp for one test, removed afterwards, and doscmd run on
// it as a separate process.

#include <map>
#include <string>
#include <vector>

#include "tests/support/mounts.h"
#include "tests/support/scratch_dir.h"

class TreeFixture {
 public:
  const std::string& root() const { return scratch_.path(); }
  std::string Path(const std::string& relative) const { return root() + "/" + relative; }

  // Parents are made as needed.
  void File(const std::string& relative, const std::string& content = "") const;
  void Directory(const std::string& relative) const;
  void Link(const std::string& relative, const std::string& target) const;
  void Fifo(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // A chain of directories below `relative` (made by descriptor, so it may run past
  // PATH_MAX), with an empty file `file` at its end.
  void DeepFile(const std::string& relative, const std::vector<std::string>& chain,
                const std::string& file) const;
  // Removes `relative` and everything below it, by descriptor: for trees past PATH_MAX,
  // which a removal by path names cannot reach.
  void RemoveDeep(const std::string& relative) const;

 private:
  ScratchDir scratch_{"doscmd-test"};
};

struct RunResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string output;
  std::string errors;
};

struct RunOptions {
  std::string directory;                   // the current directory of the run
  std::map<std::string, std::string> env;  // the whole environment (PATH aside)
  int userId = -1;                         // run as this user when not -1
  long long descriptorLimit = -1;          // RLIMIT_NOFILE for the run when not -1
  long long addressSpaceLimit = -1;        // RLIMIT_AS in bytes for the run when not -1
  long long fileSizeLimit = -1;            // RLIMIT_FSIZE in bytes for the run when not -1
};

// A user id with no account on this machine, unused by any file of ours: another user for
// tests that need one, set with setuid by a test that runs as root. Each call gives another.
int SpareUserId();

// A copy of `program` in a fresh directory of mode 0755 under /tmp, removed afterwards:
// for runs as another user, who may not reach a private build directory.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program);
  ~ReachableCopy();
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

// doscmd's words for a listing it could not make, one line: "doscmd: File creation error",
// then, where the host said why, the file (`name`), its host directory and the reason
// ("doscmd: File creation error: cannot create tirloska.dat in /x/work: Read-only file
// system").
bool IsCreationError(const std::string& errors, const std::string& name = "");

// Runs `program` with `arguments` (argv[1] on), nothing on standard input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options);
