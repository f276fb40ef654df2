#pragma once
// Runs the real tirloska binary on a small fixture: a drive directory, a working directory
// and a clean environment, with piped standard input and output (page mode, line input).

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;   // standard output: the pages
  std::string errors;   // standard error
};

class ProgramFixture {
 public:
  ProgramFixture();
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  const std::string& root() const { return scratch_.path(); }
  std::string drive() const { return root() + "/drive"; }
  std::string work() const { return root() + "/work"; }

  // A file below the drive (parents made), optionally read-only (mode 0444).
  void MakeFile(const std::string& relative, const std::string& content = "x",
                bool readOnly = false);
  // Files below the drive (content "x") made so that doscmd lists them in the order given:
  // the inode numbers of each directory's entries made to follow it (each file and
  // directory made under a passing name, then renamed in the order of their inodes).
  void MakeFilesInListingOrder(const std::vector<std::string>& relatives);
  bool DriveHas(const std::string& relative) const;
  bool WorkHas(const std::string& name) const;
  std::string ReadWork(const std::string& name) const;
  void WriteWork(const std::string& name, const std::string& content) const;
  // The log as the runs left it. A run may cross midnight: a date of the day after the
  // fixture was made reads as that day's, so that expectations built with Today() hold
  // with the date taken before the run or the one taken after it.
  std::string Log() const;

  // A command interpreter for COMSPEC that records its arguments in work/comspec.args (one
  // per line) and writes `listing` to tirloska.dat.
  std::string FakeInterpreter(const std::string& listing);

  // The program that Run starts: the build's tirloska, or a copy of it placed elsewhere.
  std::string binary = TIRLOSKA_BINARY;
  // The user Run starts it as (its group too, no other groups), when not -1: for runs as an
  // unprivileged user, from a test that runs as root (`binary` a copy the user can reach).
  int userId = -1;

  // Starts tirloska in work/ in a pseudo-terminal, with DOS_DRIVE_C set to drive/ and `env`
  // (NAME=VALUE) over PtySession's base; with `latin1` the terminal reads Latin-1.
  std::unique_ptr<PtySession> InTerminal(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& env = {},
                                         bool latin1 = false) const;

  // Runs tirloska in work/ with DOS_DRIVE_C set to drive/ (unless env overrides it).
  ProgramResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                    const std::map<std::string, std::string>& env = {}) const;

 private:
  ScratchDir scratch_;
};

// The program run in the background (standard input empty, output to files), so that the
// test can stop it, change the tree and let it go on, or kill it.
class BackgroundRun {
 public:
  // descriptorLimit: the child's RLIMIT_NOFILE (as `ulimit -n`), 0 to leave it.
  BackgroundRun(const ProgramFixture& fixture, const std::map<std::string, std::string>& env,
                rlim_t descriptorLimit = 0);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Waits until the log on disk holds `text`, then stops the program and waits until it
  // is stopped; false if the program ended first.
  bool StopOnceTheLogHolds(const std::string& text);
  // Waits until `files` files of the drive are gone, then sends the program `signal` and
  // waits for its end: its exit status (-1 when the signal killed it), or -2 when the
  // program ended before the signal.
  int SignalOnceGone(int files, int signal);
  // Lets the program go on and waits for its end; its exit status (-1 when killed).
  int ContinueToTheEnd();

  pid_t Pid() const { return pid_; }
  std::string Output() const;

 private:
  // Waits for the next events of the watches; false when the program has ended.
  bool AwaitNews(char (&events)[4096], ssize_t& got);

  const ProgramFixture& fixture_;
  int watch_ = -1;
  int workWatch_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
};

// In a child just forked, its standard files set: becomes `tirloska c` with `environment`
// (NAME=VALUE entries) and nothing else; exits 127 where it cannot.
[[noreturn]] void ExecTirloskaOnC(std::vector<std::string> environment);

// Reads a started child's standard output and error (the reading ends of two pipes, closed
// here) to their ends, calling `during` with the child's pid between reads until it returns
// true, and reaps the child. One still writing after `seconds` is killed with SIGKILL sent
// to `killed` (the child, or -child for its process group).
ProgramResult CollectRun(pid_t child, int out, int err, int seconds, pid_t killed,
                         const std::function<bool(pid_t)>& during = {});

// The date as the log writes it (MM-DD-YYYY), in the test's time zone (UTC): the day the
// latest fixture was made, or today when none was.
std::string Today();
// Record groups as the log holds them.
std::string PassHeader();
std::string PassTrailer();
std::string NoFilesGroup(char drive);
std::string InvalidDriveGroup(const std::string& drive);
