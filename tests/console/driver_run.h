#pragma once
// Runs the console driver: in a pseudo-terminal (through PtySession) or with piped standard
// input and output, and reads back what it recorded.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

// A program started with pipes for standard input and output.
struct PipedChild {
  pid_t pid = -1;
  int input = -1;   // its standard input, to write
  int output = -1;  // its standard output, to read; -1 when the reader is gone
};

// Starts `arguments` in `cwd` with `environment` as its whole environment. With
// `readerGone` the read end of standard output is closed before the program starts, as
// after `| true` has ended; with `closedInput` it starts with no standard input at all.
PipedChild StartPiped(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& cwd,
                      bool readerGone = false, bool closedInput = false);

// The driver's environment, its records going to scratch/records.
std::vector<std::string> DriverEnvironment(const ScratchDir& scratch);

struct PipedResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;
  std::string records;  // what the driver recorded
};

// The driver with standard input and output as pipes: page mode, line input. With
// `closedInput` it starts with no standard input at all.
PipedResult RunPiped(const std::vector<std::string>& script, const std::string& input,
                     const std::vector<std::string>& env = {}, bool closedInput = false);

// The driver in an 80x25 (or other) pseudo-terminal; records go to scratch/records. With
// `latin1` the terminal reads Latin-1 (PtySession::Options).
std::unique_ptr<PtySession> StartInTerminal(const ScratchDir& scratch,
                                            const std::vector<std::string>& script,
                                            const std::vector<std::string>& env = {}, int rows = 25,
                                            int columns = 80, bool latin1 = false);
