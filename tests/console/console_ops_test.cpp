// The public console operations without a terminal: argument checks reach the trap, and
// the command tail and the date.

#include <gtest/gtest.h>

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
  // A resumed failure leaves the screen as it was: the writing goes on where it stood.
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

TEST(SystemTest, TodayInTheLocalTimeZone) {
  // Far east and far west of UTC the local date differs by a day most of the time; both
  // agree with the C library's own view of that zone.
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "Etc/GMT+12"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[16];
    std::strftime(expected, sizeof expected, "%m-%d-%Y", &local);
    const std::string today = TodayText().Bytes();
    EXPECT_EQ(today, expected);
    ASSERT_EQ(today.size(), 10U);
    EXPECT_EQ(today[2], '-');
    EXPECT_EQ(today[5], '-');
  }
  unsetenv("TZ");
  tzset();
}
}  // namespace
