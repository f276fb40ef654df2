#pragma once
// A scratch directory tree under /tmp for one test, removed afterwards, and doscmd run on
// it as a separate process.

#include <map>
#include <string>
#include <vector>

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

 private:
  ScratchDir scratch_{"doscmd-test"};
};

// Mounts made by one test, undone when it ends: declared after the test's tree, so that
// the tree's removal never reaches into a mounted file system or through a bind mount.
class Mounts {
 public:
  Mounts() = default;
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  ~Mounts();
  // False when the host refuses (no privilege, a container without mounts).
  bool Tmpfs(const std::string& point, const std::string& size = "1m");
  bool Bind(const std::string& from, const std::string& point);

 private:
  bool Add(int result, const std::string& point);
  std::vector<std::string> points_;
};

struct RunResult {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string output;
  std::string errors;
};

struct RunOptions {
  std::string directory;                    // the current directory of the run
  std::map<std::string, std::string> env;   // the whole environment (PATH aside)
  int userId = -1;                          // run as this user when not -1
};

// Runs `program` with `arguments` (argv[1] on), nothing on standard input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options);
