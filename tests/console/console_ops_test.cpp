// The public console operations without a terminal: argument checks reach the trap, and
// the command tail and the date.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/system.h"

namespace {
std::vector<int> trapped;
void RecordTrap(FailureCode code) { trapped.push_back(code); }
void NoReport(FailureCode) { std::abort(); }

TEST(ConsoleOpsTest, ArgumentsOutOfRangeFailWithFive) {
  struct Case {
    const char* name;
    void (*operation)();
    bool fails;
  };
  const Case cases[] = {
      {"colours 0,0", [] { SetColors(0, 0); }, false},
      {"colours 31,15", [] { SetColors(31, 15); }, false},
      {"foreground 32", [] { SetColors(32, 0); }, true},
      {"foreground -1", [] { SetColors(-1, 0); }, true},
      {"background 16", [] { SetColors(7, 16); }, true},
      {"background -1", [] { SetColors(7, -1); }, true},
      {"cursor 1,1", [] { MoveCursor(1, 1); }, false},
      {"cursor 25,80", [] { MoveCursor(25, 80); }, false},
      {"row 0", [] { MoveCursor(0, 1); }, true},
      {"row 26", [] { MoveCursor(26, 1); }, true},
      {"column 0", [] { MoveCursor(1, 0); }, true},
      {"column 81", [] { MoveCursor(1, 81); }, true},
  };
  InstallTrap(RecordTrap, NoReport);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    trapped.clear();
    test.operation();
    EXPECT_EQ(trapped, test.fails ? std::vector<int>{5} : std::vector<int>{});
  }
  // In a run of operations only the one out of range fails, once, and the ones after it
  // still act (the screen they leave is looked at in the terminal tests).
  trapped.clear();
  ClearScreen();
  MoveCursor(3, 4);
  MoveCursor(30, 1);
  PrintText("x");
  EXPECT_EQ(trapped, std::vector<int>{5});
  InstallTrap(nullptr, nullptr);
}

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

// The date MM-DD-YYYY at `offset` from UTC, worked out by the calendar rather than by the C
// library the program itself uses.
std::string DateAt(std::chrono::system_clock::time_point when, std::chrono::minutes offset) {
  const std::chrono::year_month_day day{
      std::chrono::floor<std::chrono::days>(when + offset)};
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
    EXPECT_TRUE(today == before || today == after) << today << " is neither " << before
                                                   << " nor " << after;
  }
  unsetenv("TZ");
  tzset();
}
}  // namespace
