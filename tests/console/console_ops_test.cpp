// The public console operations without a terminal: argument checks reach the trap.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"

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
}  // namespace
