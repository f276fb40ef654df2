#pragma once
// Failure plumbing. A failing platform operation does not return an error: it hands its
// FailureCode to the one trap entry point. When the trap resumes, the operation returns
// the value its declaration names and the run goes on with the step after it. A failure
// while the trap is active, while the trap is suppressed (the end of the run), with no trap
// installed, or with a code outside 1 to 255 goes to the failure report, which never returns.

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

using FailureCode = std::int16_t;

constexpr FailureCode ILLEGAL_FUNCTION_CALL = 5;
constexpr FailureCode OUT_OF_MEMORY = 7;
constexpr FailureCode DEVICE_TIMEOUT = 24;
constexpr FailureCode DEVICE_FAULT = 25;
constexpr FailureCode OUT_OF_PAPER = 27;
constexpr FailureCode BAD_FILE_NAME_OR_NUMBER = 52;
constexpr FailureCode FILE_NOT_FOUND = 53;
constexpr FailureCode BAD_FILE_MODE = 54;
constexpr FailureCode FILE_ALREADY_OPEN = 55;
constexpr FailureCode DEVICE_IO_ERROR = 57;
constexpr FailureCode DISK_FULL = 61;
constexpr FailureCode INPUT_PAST_END = 62;
constexpr FailureCode BAD_FILE_NAME = 64;
constexpr FailureCode TOO_MANY_FILES = 67;
constexpr FailureCode DEVICE_UNAVAILABLE = 68;
constexpr FailureCode PERMISSION_DENIED = 70;
constexpr FailureCode DISK_NOT_READY = 71;
constexpr FailureCode DISK_MEDIA_ERROR = 72;
constexpr FailureCode PATH_FILE_ACCESS_ERROR = 75;
constexpr FailureCode PATH_NOT_FOUND = 76;

// The one failure the program's trap resumes after: a refused access, the file that stays
// (" SYSTEM FILE, Not Deleted!"); every other failure shuts the run down. The trap acts on
// it, and the dry run foresees with it what a run would do.
constexpr bool TrapResumesAfter(FailureCode code) { return code == PATH_FILE_ACCESS_ERROR; }

// The platform's message for a code; "Unprintable error" for a code without one.
const char* FailureMessage(int code);

// Entered with the code of a failure; returning means "resume with the next step".
using TrapEntry = void (*)(FailureCode code);
// The end of the run for a failure nobody traps; must not return.
using ReportEntry = void (*)(FailureCode code);

void InstallTrap(TrapEntry trap, ReportEntry report);
// Set by the trap while it handles a failure; a failure meanwhile goes to the report.
void SetTrapActive(bool active);
// From here on every failure goes to the report (used while the run is being ended).
void SuppressTrap();

// Hands a failure to the trap, or to the report where the trap cannot take it (see the
// top). Returns only when the trap resumes.
void HandFailure(int code);
// For a catch-all handler: hands the exception being handled to the trap as a failure (see
// CurrentFailure), its reason with it. Returns only when the trap resumes.
void HandCurrentException();
// The host's reason for the failure that the trap or the report is handling now, as the
// failure brought it; "" where it brought none, and outside the trap and the report.
const std::string& ReasonInHand();

// Counts platform operations; the failure report shows where the run stood.
std::uint32_t OperationCount();

// Run before each platform operation: the console's control keys act between steps.
void SetStepHook(void (*hook)());
// Lets the control keys act now, as between two steps: for an operation that waits a long
// time (for the command interpreter) and must still act on Ctrl+Break meanwhile.
void RunStepHook();
// Run by an operation before it blocks for a long time (waiting for the command
// interpreter): the console brings the terminal up to date.
void SetBlockingHook(void (*hook)());
void BeforeBlocking();

// A signal that ends the run (SIGTERM, SIGHUP, SIGINT) has arrived: set by the console's
// handler, never cleared.
extern volatile std::sig_atomic_t endingSignalArrived;
// Right before what cannot be undone (a deletion): once such a signal has arrived, the
// control keys' hook runs at once and the run ends there, so that nothing is deleted after
// it even where it came in the middle of an operation.
inline void EndHereIfSignalled() {
  if (endingSignalArrived != 0) RunStepHook();
}

// Thrown inside the platform only; a public operation converts it with Guarded. The reason
// says in host terms what failed, for standard error once the run ends on it ("cannot
// create tirloska.dat in /home/u/x: Read-only file system"); it travels with the failure,
// so that the trap and the report hold the reason of the very failure they handle.
struct PlatformFailure {
  FailureCode code;
  std::string reason = {};
};

// Hands a failure and its reason to the trap, as HandFailure(int) does.
void HandFailure(const PlatformFailure& failure);

// The code of a failure that is none of the platform's: an exception the program did not
// expect. It lies outside 1 to 255, so it always goes to the failure report.
constexpr int INTERNAL_FAILURE = 256;

namespace failure_detail {
extern void (*stepHook)();
extern void (*blockingHook)();
// Platform operations made so far (OperationCount): one more at each operation's start.
extern std::uint32_t operationCount;
inline void CountOperation() { ++operationCount; }
// The failure of an exception that reached an operation's boundary: itself for a
// PlatformFailure, 7 for std::bad_alloc, INTERNAL_FAILURE for anything else.
PlatformFailure CurrentFailure();

// Runs `run`; a failure thrown in it is handed to the trap once its state has unwound, and
// when the trap resumes, `resumed` is returned.
template <class Result, class Run>
Result HandedOnAtItsEnd(Result resumed, Run&& run) {
  std::optional<PlatformFailure> failure;
  try {
    return std::forward<Run>(run)();
  } catch (...) {
    failure = CurrentFailure();
  }
  HandFailure(*failure);
  return resumed;
}

// The same for what gives no result: resumed, it has done what it did.
template <class Run>
void HandedOnAtItsEnd(Run&& run) {
  static_assert(std::is_void_v<decltype(run())>,
                "an operation or a step with a result names the value it returns when resumed");
  HandedOnAtItsEnd(true, [&] {
    std::forward<Run>(run)();
    return true;
  });
}
}  // namespace failure_detail

// The boundary of one platform operation: lets the control keys act, runs the operation,
// and hands an exception thrown inside it to the trap once the operation's own state has
// unwound. When the trap resumes, the operation returns `resumed`: each value-returning
// operation names that value, which its declaration documents. One without a result has
// then done nothing.
template <class Result, class Operation>
Result Guarded(Result resumed, Operation&& operation) {
  failure_detail::CountOperation();
  if (failure_detail::stepHook != nullptr) failure_detail::stepHook();
  return failure_detail::HandedOnAtItsEnd(std::move(resumed), std::forward<Operation>(operation));
}
template <class Operation>
void Guarded(Operation&& operation) {
  failure_detail::CountOperation();
  if (failure_detail::stepHook != nullptr) failure_detail::stepHook();
  failure_detail::HandedOnAtItsEnd(std::forward<Operation>(operation));
}

// One step of the program's own, outside any platform operation, that can fail: a join of
// texts past 32,767 or CharCode of the empty text (platform/text.h), which throw. The
// failure is handed to the trap at the end of the step, once the step's state has unwound,
// as a platform operation's is at its boundary; when the trap resumes, the run goes on with
// the step after it, and a step with a result returns `resumed`. A step is no operation: it
// is not counted, and the control keys act at the operations it makes, not before it.
template <class Result, class Step>
Result ProgramStep(Result resumed, Step&& step) {
  return failure_detail::HandedOnAtItsEnd(std::move(resumed), std::forward<Step>(step));
}
template <class Step>
void ProgramStep(Step&& step) {
  failure_detail::HandedOnAtItsEnd(std::forward<Step>(step));
}
