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

TEST_F(TextTest, FailuresGoToTheTrapAndResume) {
  EXPECT_EQ(CharCode(Text("")), 0);
  Text big = RepeatChar('x', Text::MAX_LENGTH);
  Text joined = big + Text("y");
  EXPECT_EQ(joined, big);  // resumed: the join did not happen
  EXPECT_EQ((RepeatChar('x', Text::MAX_LENGTH - 1) + Text("y")).Length(), Text::MAX_LENGTH);
  EXPECT_EQ(trapped, (std::vector<FailureCode>{ILLEGAL_FUNCTION_CALL, ILLEGAL_FUNCTION_CALL}));
}
}  // namespace
