/*
 * Runs operations that throw inside Guarded and checks where each failure goes. One handler is a
 * trap that logs the code and returns, so Guarded hands back the value named for that operation;
 * the other is a report that throws, so the test can catch the code that reached it. The fixture
 * empties the shared event log and installs both handlers before each test, and the log then shows
 * what ran and in which order.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {
std::vector<std::string> events;

struct Reported {
  FailureCode code;
};

void ResumingTrap(FailureCode code) { events.push_back("trap " + std::to_string(code)); }
void ThrowingReport(FailureCode code) { throw Reported{code}; }

// Neither operation below returns a value of its own, so this number can come only from Guarded
// after the trap has returned.
constexpr int RESUMED = -7;

int FailingOperation(int code) {
  return Guarded(RESUMED, [&]() -> int {
    events.push_back("run");
    // The cast lets a test send codes outside 1 to 255, such as 256 and -1, through the same path.
    throw PlatformFailure{static_cast<FailureCode>(code)};
  });
}

template <class Exception>
int Throwing(Exception exception) {
  return Guarded(RESUMED, [&]() -> int { throw exception; });
}

class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    // Installed afresh because one test calls SuppressTrap, and the step hook test after it needs
    // a trap that resumes again.
    InstallTrap(ResumingTrap, ThrowingReport);
  }
};

TEST_F(FailureTest, MessagesCoverTheTable) {
  // Every code of the failure table with its message byte for byte, and one outside it.
  const std::pair<int, const char*> table[] = {
      {5, "Illegal function call"},   {7, "Out of memory"},   {24, "Device timeout"},
      {25, "Device fault"},           {27, "Out of paper"},   {52, "Bad file name or number"},
      {53, "File not found"},         {54, "Bad file mode"},  {55, "File already open"},
      {57, "Device I/O error"},       {61, "Disk full"},      {62, "Input past end of file"},
      {64, "Bad file name"},          {67, "Too many files"}, {68, "Device unavailable"},
      {70, "Permission denied"},      {71, "Disk not ready"}, {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"}, {99, "Unprintable error"},
  };
  for (const auto& [code, message] : table) EXPECT_STREQ(FailureMessage(code), message) << code;
}

TEST_F(FailureTest, TheTrapResumesAfterARefusedAccessAlone) {
  // The one rule the trap and the dry run both ask: 75, a file that stays.
  for (int code = 1; code <= 255; ++code) {
    EXPECT_EQ(TrapResumesAfter(static_cast<FailureCode>(code)), code == 75) << code;
  }
}

TEST_F(FailureTest, ResumedOperationReturnsItsNamedValueAndTheRunGoesOn) {
  EXPECT_EQ(FailingOperation(75), RESUMED);
  events.push_back("next step");
  EXPECT_EQ(events, (std::vector<std::string>{"run", "trap 75", "next step"}));
}

TEST_F(FailureTest, OtherExceptionsAreFailuresToo) {
  // Out of memory is 7 for the trap; anything else unexpected goes straight to the report.
  EXPECT_EQ(Throwing(std::bad_alloc()), RESUMED);
  EXPECT_EQ(events, (std::vector<std::string>{"trap 7"}));
  try {
    Throwing(std::runtime_error("unexpected"));
    ADD_FAILURE() << "an unexpected exception resumed";
  } catch (const Reported& reported) {
    EXPECT_EQ(reported.code, static_cast<FailureCode>(INTERNAL_FAILURE));
  }
}

TEST_F(FailureTest, FailuresTheTrapCannotTakeGoToTheReport) {
  struct Case {
    int code;
    bool active;
  };
  // 53 is a code the trap could take, but the trap is already active; 0, 256 and -1 are refused
  // even while it is idle.
  for (Case c : {Case{53, true}, Case{0, false}, Case{256, false}, Case{-1, false}}) {
    SetTrapActive(c.active);
    try {
      FailingOperation(c.code);
      ADD_FAILURE() << "resumed code " << c.code;
    } catch (const Reported& reported) {
      EXPECT_EQ(reported.code, static_cast<FailureCode>(c.code));
    }
    SetTrapActive(false);
  }
  // The active flag is already cleared here, so only the suppression can send 61 to the report.
  SuppressTrap();
  EXPECT_THROW(FailingOperation(61), Reported);
}

TEST_F(FailureTest, StepHookRunsBeforeEachOperation) {
  static int hooks = 0;
  SetStepHook([] { ++hooks; });
  // Compared as a difference, so operations run by earlier tests do not matter.
  const std::uint32_t before = OperationCount();
  FailingOperation(75);
  FailingOperation(75);
  // Removed so that operations in later tests do not go on counting.
  SetStepHook(nullptr);
  EXPECT_EQ(hooks, 2);
  EXPECT_EQ(OperationCount() - before, 2U);
}
}  // namespace
