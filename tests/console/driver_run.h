#pragma once
// Runs the console driver: in a pseudo-terminal (through PtySession) or with piped standard
// input and output, and reads back what it recorded.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

// A scratch directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& content, bool executable = false) const;

 private:
  std::string path_;
};

struct PipedResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;
  std::string records;  // what the driver recorded
};

// The driver with standard input and output as pipes: page mode, line input. With
// `closedInput` it starts with no standard input at all.
PipedResult RunPiped(const std::vector<std::string>& script, const std::string& input,
                     const std::vector<std::string>& env = {}, bool closedInput = false);

// The driver in an 80x25 (or other) pseudo-terminal; records go to scratch/records.
std::unique_ptr<PtySession> StartInTerminal(const ScratchDir& scratch,
                                            const std::vector<std::string>& script,
                                            const std::vector<std::string>& env = {},
                                            int rows = 25, int columns = 80);
