#include "platform/text.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/failure.h"

namespace {
std::vector<FailureCode> trapped;
void RecordingTrap(FailureCode code) { trapped.push_back(code); }
void NoReport(FailureCode) { FAIL() << "no report expected"; }

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trapped.clear();
    InstallTrap(RecordingTrap, NoReport);
  }
};

TEST_F(TextTest, HelpersFollowTheirRules) {
  EXPECT_EQ(UpperCaseAscii(Text("az{`~\x80\xe9Q1")), Text("AZ{`~\x80\xe9Q1"));
  EXPECT_EQ(FirstChars(Text("abc"), 0), Text(""));
  EXPECT_EQ(FirstChars(Text("abc"), 2), Text("ab"));
  EXPECT_EQ(FirstChars(Text("abc"), 9), Text("abc"));
  EXPECT_EQ(CharCode(Text("\xac")), 172);
  EXPECT_EQ(RepeatChar('-', 78).Length(), 78U);
  EXPECT_NE(Text("a"), Text("A"));
  EXPECT_TRUE(trapped.empty());
}

// As the program meets them: each failing step hands 5 to the trap, which resumes after it.
TEST_F(TextTest, FailuresGoToTheTrapAtTheirStepAndResume) {
  EXPECT_EQ(ProgramStep(0, [] { return CharCode(Text("")); }), 0);
  const Text big = RepeatChar('x', Text::MAX_LENGTH);
  Text joined = big;
  ProgramStep([&] { joined = big + Text("y"); });
  EXPECT_EQ(joined, big);  // resumed: the join did not happen
  EXPECT_EQ((RepeatChar('x', Text::MAX_LENGTH - 1) + Text("y")).Length(), Text::MAX_LENGTH);
  EXPECT_EQ(trapped, (std::vector<FailureCode>{ILLEGAL_FUNCTION_CALL, ILLEGAL_FUNCTION_CALL}));
}

// A text never enters the trap itself: its failure is thrown, and an operation that meets one
// hands it to the trap at its boundary, once what it held has been let go.
TEST_F(TextTest, FailuresAreThrownAndReachTheTrapAtTheOperationsBoundary) {
  EXPECT_THROW(CharCode(Text("")), PlatformFailure);
  EXPECT_THROW(RepeatChar('x', Text::MAX_LENGTH) + Text("y"), PlatformFailure);
  EXPECT_THROW(Text(std::string(Text::MAX_LENGTH + 1, 'x')), PlatformFailure);
  EXPECT_TRUE(trapped.empty());
  static bool held = false;
  struct Holding {
    Holding() { held = true; }
    ~Holding() { held = false; }
  };
  static bool heldWhenTrapped = true;
  InstallTrap([](FailureCode) { heldWhenTrapped = held; }, NoReport);
  const Text resumed = Guarded(Text("resumed"), [] {
    const Holding holding;
    return RepeatChar('x', Text::MAX_LENGTH) + Text("y");
  });
  EXPECT_EQ(resumed, Text("resumed"));
  EXPECT_FALSE(heldWhenTrapped);
}
}  // namespace
