#pragma once
// How a child program starts: the command interpreter and the printer both start through
// host::Spawn (calls.h), in one way. DOS ran a child within the program's own process; on
// Linux a child is a process of its own that inherits what this one has done to its signals
// (the console catches some and ignores SIGPIPE) and to its descriptors, so the start says
// what the child gets and gives it nothing else.

#include <optional>
#include <string>
#include <string_view>

namespace host {

// A standard file of the child: one of our descriptors, or one of these.
constexpr int KEEP_OURS = -1;    // the program's own
constexpr int NULL_DEVICE = -2;  // /dev/null, opened for reading and writing

// A child to start. It starts with every signal at its default and none blocked, with only
// its three standard files open (every descriptor of ours is close-on-exec), and in a
// process group of its own where asked, so that Ctrl+C or Ctrl+Z at the terminal reaches
// this program alone.
struct Child {
  // What runs: the program open on programFd (execveat with AT_EMPTY_PATH), so that it is the
  // very file that was opened, whatever its path names by now; else the file at `path`.
  int programFd = -1;
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int input = KEEP_OURS;
  int output = KEEP_OURS;
  int error = KEEP_OURS;
  bool ownProcessGroup = false;
  // The child's current directory, where not -1: this directory (fchdir); else ours.
  int directoryFd = -1;
};

// A bare program name ("doscmd", "lp") as a shell finds a command: the first executable
// regular file of that name in the directories of PATH. Only absolute ones are searched: DOS
// looked in the current directory first, but here that may be a shared one where anybody
// can put a program of that name, and an empty or relative element of PATH would mean it
// too. Nothing where none is found.
std::optional<std::string> FindOnPath(std::string_view name);

}  // namespace host
