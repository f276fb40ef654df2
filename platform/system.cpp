// The command tail and the clock.

#include "platform/system.h"

#include <time.h>

#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/failure.h"

namespace {
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// DOS hands over one command tail; Linux hands over separate arguments.
std::string JoinedArguments() {
  std::string tail;
  for (const std::string& argument : Arguments()) {
    if (&argument != &Arguments().front()) tail += ' ';
    tail += argument;
  }
  const std::size_t first = tail.find_first_not_of(' ');
  tail.erase(0, first == std::string::npos ? tail.size() : first);
  return tail;
}
}  // namespace

void SetCommandArguments(int argc, char** argv) {
  Arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool CommandTailIs(const char* word) { return JoinedArguments() == word; }

Text CommandTail() {
  return Guarded(Text(), [&] {
    std::string tail = LocaleCharset::FromEnvironment().ToCp437(JoinedArguments());
    if (tail.size() > Text::MAX_LENGTH) tail.resize(Text::MAX_LENGTH);
    return UpperCaseAscii(Text(std::move(tail)));
  });
}

Text TodayText() {
  return Guarded(Text(), [&] {
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) throw PlatformFailure{ILLEGAL_FUNCTION_CALL};
    char date[16];
    const std::size_t length = strftime(date, sizeof date, "%m-%d-%Y", &local);
    return Text(std::string(date, length));
  });
}
