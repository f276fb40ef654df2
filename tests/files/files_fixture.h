#pragma once
// A fresh work directory (the current directory) with drive D: beneath it, and a trap that
// records every failure code and resumes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "tests/support/mounts.h"
#include "tests/support/scratch_dir.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Paths are relative to the work directory; "drive/..." is inside D:.
  std::string Path(const std::string& relative) const { return work_ + "/" + relative; }
  void MakeFile(const std::string& relative, const std::string& bytes = "data",
                bool readOnly = false) const;
  void MakeDirectory(const std::string& relative) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;  // the entry itself (a link too)
  // Makes letter name the host directory at relative (or an absolute path).
  void SetDrive(char letter, const std::string& hostPath) const;

  // Makes letter name a small tmpfs at relative that is full: not one more byte fits. False
  // where a tmpfs cannot be mounted here.
  bool FullDrive(Mounts& mounts, char letter, const std::string& relative) const;

  // The codes the trap received since the last call.
  std::vector<int> TakeCodes();

  std::unique_ptr<ScratchDir> scratch_;
  std::string work_;

 private:
  std::string startDirectory_;
};

// What the program writes to standard error (fd 2) while `write` runs; `file` holds it.
std::string StandardErrorOf(const std::string& file, const std::function<void()>& write);
// The host reason of the last failure the trap received, as the end of the run writes it
// (and forgets).
std::string ReportedReason(const std::string& file);
// Forgets the reason of the last failure, as a run that goes on past it does.
void ForgetReason();
