#include "platform/failure.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace failure_detail {
void (*stepHook)() = nullptr;
void (*blockingHook)() = nullptr;
std::uint32_t operationCount = 0;

PlatformFailure CurrentFailure() {
  try {
    // Rethrows the exception being handled to sort it by type, so this may be called only while a
    // catch block is handling one; otherwise the bare throw ends in std::terminate.
    throw;
  } catch (const PlatformFailure& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return PlatformFailure{OUT_OF_MEMORY};
  } catch (...) {
    return PlatformFailure{INTERNAL_FAILURE};
  }
}
}  // namespace failure_detail

namespace {
TrapEntry installedTrap = nullptr;
ReportEntry installedReport = nullptr;
bool trapActive = false;
bool trapSuppressed = false;
// The reason of the failure being handled, while the trap or the report has it.
const std::string* reasonInHand = nullptr;

struct Message {
  int code;
  const char* text;
};
constexpr Message MESSAGES[] = {
    {5, "Illegal function call"},   {7, "Out of memory"},   {24, "Device timeout"},
    {25, "Device fault"},           {27, "Out of paper"},   {52, "Bad file name or number"},
    {53, "File not found"},         {54, "Bad file mode"},  {55, "File already open"},
    {57, "Device I/O error"},       {61, "Disk full"},      {62, "Input past end of file"},
    {64, "Bad file name"},          {67, "Too many files"}, {68, "Device unavailable"},
    {70, "Permission denied"},      {71, "Disk not ready"}, {72, "Disk-media error"},
    {75, "Path/File access error"}, {76, "Path not found"},
};
}  // namespace

const char* FailureMessage(int code) {
  for (const Message& message : MESSAGES) {
    if (message.code == code) return message.text;
  }
  return "Unprintable error";
}

void InstallTrap(TrapEntry trap, ReportEntry report) {
  installedTrap = trap;
  installedReport = report;
  trapActive = false;
  // Nothing else lifts a suppression, so after SuppressTrap only a new installation lets failures
  // reach a trap again.
  trapSuppressed = false;
}

volatile std::sig_atomic_t endingSignalArrived = 0;

void SetTrapActive(bool active) { trapActive = active; }
void SuppressTrap() { trapSuppressed = true; }
void SetStepHook(void (*hook)()) { failure_detail::stepHook = hook; }
void SetBlockingHook(void (*hook)()) { failure_detail::blockingHook = hook; }
void RunStepHook() {
  if (failure_detail::stepHook != nullptr) failure_detail::stepHook();
}

void BeforeBlocking() {
  if (failure_detail::blockingHook != nullptr) failure_detail::blockingHook();
}
std::uint32_t OperationCount() { return failure_detail::operationCount; }

namespace {
void Hand(int code, const std::string& reason) {
  // Kept because a handler may itself fail: the inner call shows its own reason, then restores the
  // outer one if its trap returns.
  const std::string* outer = reasonInHand;
  reasonInHand = &reason;
  // With an idle trap, code 70 is trapped, while INTERNAL_FAILURE (256) fails the range test and
  // goes to the report.
  const bool trappable =
      installedTrap != nullptr && !trapActive && !trapSuppressed && code >= 1 && code <= 255;
  if (trappable) {
    installedTrap(static_cast<FailureCode>(code));
    reasonInHand = outer;
    return;
  }
  if (installedReport != nullptr) installedReport(static_cast<FailureCode>(code));
  // No report installed, or it returned: nothing sensible is left to do.
  std::fprintf(stderr, "\n%s\n", FailureMessage(code));
  // Exiting here keeps the caller from resuming after a failure that no trap took.
  std::exit(0);
}
}  // namespace

void HandFailure(int code) { Hand(code, std::string()); }

void HandFailure(const PlatformFailure& failure) { Hand(failure.code, failure.reason); }

void HandCurrentException() { HandFailure(failure_detail::CurrentFailure()); }

const std::string& ReasonInHand() {
  static const std::string none;
  return reasonInHand != nullptr ? *reasonInHand : none;
}
