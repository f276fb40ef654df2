#pragma once
// Runs the console driver: in a pseudo-terminal (through PtySession) or with piped standard
// input and output, and reads back what it recorded.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"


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
