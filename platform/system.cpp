// The command tail and the clock.

#include "platform/system.h"

#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/failure.h"
#include "platform/files/errors.h"
#include "platform/host/calls.h"
#include "platform/report.h"

namespace {
// Keeps the program's arguments in one static vector and answers questions about them, and also
// gives the local date. SetCommandArguments has to fill the vector first; until then the tail is
// empty. Each query joins the arguments afresh: the yes-or-no checks compare the tail as typed,
// while the Text results are built inside Guarded, so that a failure reaches the trap at this
// boundary.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// DOS hands over one command tail; Linux hands over separate arguments.
std::string JoinedArguments() {
  std::string tail;
  for (const std::string& argument : Arguments()) {
    // The first argument is told by its address, not its value, so "a" "a" still joins as "a a".
    if (&argument != &Arguments().front()) tail += ' ';
    tail += argument;
  }
  const std::size_t first = tail.find_first_not_of(' ');
  // A tail of blanks alone is erased whole; trailing blanks stay.
  tail.erase(0, first == std::string::npos ? tail.size() : first);
  return tail;
}
}  // namespace

void SetCommandArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start
  // past the end.
  Arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool CommandTailIs(const char* word) { return JoinedArguments() == word; }

namespace {
const char* const DRY_RUN = "--dry-run";

// Text of the tail's own, as the program takes its tail: in code page 437, upper-cased. A
// tail longer than a Text holds fails with 5, as any join past it does.
Text AsTail(const std::string& typed) {
  return UpperCaseAscii(Text(LocaleCharset::FromEnvironment().ToCp437(typed)));
}
}  // namespace

Text CommandTail() {
  return Guarded(Text(), [&] { return AsTail(JoinedArguments()); });
}

bool DryRunAsked() {
  const std::string tail = JoinedArguments();
  const std::size_t length = std::strlen(DRY_RUN);
  // The word must end there: "--dry-run C:" has a blank at index 9 and passes, "--dry-runs" does
  // not.
  return tail.compare(0, length, DRY_RUN) == 0 && (tail.size() == length || tail[length] == ' ');
}

Text DryRunDrive() {
  return Guarded(Text(), [&] {
    // Needs DryRunAsked to have returned true: substr throws std::out_of_range on a tail shorter
    // than the word.
    std::string words = JoinedArguments().substr(std::strlen(DRY_RUN));
    const std::size_t first = words.find_first_not_of(' ');
    const std::size_t last = words.find_last_not_of(' ');
    words = first == std::string::npos ? "" : words.substr(first, last - first + 1);
    if (words.empty() || words.find(' ') != std::string::npos) {
      throw PlatformFailure{ILLEGAL_FUNCTION_CALL,
                            (words.empty() ? std::string("--dry-run needs a drive")
                                           : "--dry-run takes one drive, not \"" + words + "\"") +
                                ": tirloska --dry-run DRIVE (see tirloska --help)"};
    }
    return AsTail(words);
  });
}

Text TodayText() {
  return Guarded(Text(), [&] {
    const host::Result<tm> local = host::LocalTimeNow();
    if (!local.Ok())
      ThrowFailure(ILLEGAL_FUNCTION_CALL, CallReason("read the date", local.Error()));
    char date[16];
    const std::size_t length = strftime(date, sizeof date, "%m-%d-%Y", &local.Value());
    return Text(std::string(date, length));
  });
}
