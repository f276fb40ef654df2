#pragma once
// An 8-bit locale for a test: en_US in ISO-8859-1 (Latin-1), generated with localedef into a
// scratch directory of the test's own and found there through LOCPATH, so that the test
// needs neither root nor the machine's locale list. Where it cannot be made (no localedef,
// no locale sources), ok() is false and why() says so, for GTEST_SKIP.

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

class Latin1Locale {
 public:
  Latin1Locale();
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  // The environment that puts a program in this locale: LOCPATH and LC_ALL.
  std::vector<std::string> Environment() const;
  std::string Directory() const { return scratch_.path(); }

  static constexpr const char* NAME = "en_US.ISO-8859-1";

 private:
  ScratchDir scratch_{"tirloska-locale"};
  bool ok_ = false;
  std::string why_;
};
