// The command tail and the clock: the arguments as one DOS tail in code page 437, and the
// local date.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {
TEST(SystemTest, CommandTail) {
  struct Case {
    std::vector<std::string> arguments;
    const char* tail;
  };
  const Case cases[] = {
      {{}, ""},
      {{"c"}, "C"},
      {{"  c:", "x y"}, "C: X Y"},
      {{"", "d"}, "D"},
      {{"", ""}, ""},
      {{"\xc3\xa9t\xc3\xa9"}, "\x82T\x82"},  // UTF-8 é is 82h; upper-casing keeps it
      {{"\xe2\x82\xac"}, "?"},               // no glyph in code page 437
  };
  setenv("LC_ALL", "C.UTF-8", 1);
  for (const Case& test : cases) {
    std::vector<std::string> words = {"tirloska"};
    words.insert(words.end(), test.arguments.begin(), test.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    SetCommandArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(CommandTail().Bytes(), test.tail);
  }
  unsetenv("LC_ALL");
}

// The tail is the arguments joined by blanks, and a join past what a Text holds fails with 5:
// the operation hands it to the trap, and resumed it gives the empty tail.
TEST(SystemTest, TailLongerThanATextFails) {
  static std::vector<FailureCode> trapped;
  trapped.clear();
  InstallTrap([](FailureCode code) { trapped.push_back(code); }, nullptr);
  for (const std::size_t length : {Text::MAX_LENGTH, Text::MAX_LENGTH + 1}) {
    SCOPED_TRACE(length);
    std::vector<std::string> words = {"tirloska", "c", std::string(length - 2, 'x')};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    SetCommandArguments(static_cast<int>(argv.size()), argv.data());
    const Text tail = CommandTail();
    if (length <= Text::MAX_LENGTH) {
      EXPECT_EQ(tail.Length(), length);
      EXPECT_TRUE(trapped.empty());
    } else {
      EXPECT_EQ(tail, Text());
      EXPECT_EQ(trapped, std::vector<FailureCode>{ILLEGAL_FUNCTION_CALL});
    }
  }
  InstallTrap(nullptr, nullptr);
}

// The date MM-DD-YYYY at `offset` from UTC, worked out by the calendar rather than by the C
// library the program itself uses.
std::string DateAt(std::chrono::system_clock::time_point when, std::chrono::minutes offset) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(when + offset)};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()), static_cast<int>(day.year()));
  return text;
}

bool IsDateText(const std::string& text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  for (std::size_t at : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

TEST(SystemTest, TodayInTheLocalTimeZone) {
  // Far east and far west of UTC the local date differs by a day most of the time. The
  // date is taken before and after the call, so that a run across midnight has either.
  struct Zone {
    const char* name;
    std::chrono::minutes offset;  // from UTC, all year round
  };
  const Zone zones[] = {
      {"UTC", std::chrono::hours(0)},
      {"Pacific/Kiritimati", std::chrono::hours(14)},
      {"Etc/GMT+12", std::chrono::hours(-12)},  // the sign as POSIX writes it: west of UTC
  };
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.name);
    setenv("TZ", zone.name, 1);
    const std::string before = DateAt(std::chrono::system_clock::now(), zone.offset);
    const std::string today = TodayText().Bytes();
    const std::string after = DateAt(std::chrono::system_clock::now(), zone.offset);
    EXPECT_TRUE(IsDateText(today)) << today;
    EXPECT_TRUE(today == before || today == after)
        << today << " is neither " << before << " nor " << after;
  }
  unsetenv("TZ");
  tzset();
}
}  // namespace
