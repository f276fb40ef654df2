#include <gtest/gtest.h>

#include "deletion/number_text.h"

namespace {
struct Case {
  float value;
  const char* text;
};

TEST(NumberTextTest, FormsOfTheSummaryCount) {
  const Case cases[] = {
      {0.0F, " 0"},
      {-0.0F, " 0"},
      {1.0F, " 1"},
      {12.0F, " 12"},
      {9999999.0F, " 9999999"},
      {10000000.0F, " 1E+07"},
      {12345678.0F, " 1.234568E+07"},
      {16777216.0F, " 1.677722E+07"},
      {9.9999996F, " 10"},  // 9.99999952...: the carry through nines
      {1E+20F, " 1E+20"},
      {1E+38F, " 1E+38"},
      {-3.0F, "-3"},
      {0.5F, " .5"},
      {1.5F, " 1.5"},
      {-0.25F, "-.25"},
      {0.001F, " .001"},
      {0.1F, " .1"},  // 0.100000001490116... rounds to 7 digits
      {1.0F / 3.0F, " .3333333"},
      {2.0F / 3.0F, " .6666667"},
      {123.456F, " 123.456"},
      {1234567.5F, " 1234568"},  // exactly half rounds up
      {0.0000001F, " .0000001"},
      {0.00000012F, " 1.2E-07"},
      {-0.000000015F, "-1.5E-08"},
      {1E-30F, " 1E-30"},
      {1.4E-45F, " 1.401298E-45"},  // the smallest denormal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.value).Bytes(), c.text) << "value " << c.value;
  }
}

TEST(NumberTextTest, TheSummaryOfACountPastSixteenMillionFiles) {
  // The count is single precision and grows by one a file, as the pass counts: past 2^24
  // one more file no longer changes it, and the summary reads 1.677722E+07 from there on.
  const char* const texts[] = {" 1.677721E+07", " 1.677722E+07", " 1.677722E+07", " 1.677722E+07",
                               " 1.677722E+07"};
  volatile float count = 16777214.0F;
  for (const char* text : texts) {
    EXPECT_EQ(NumberText(count).Bytes(), text) << "count " << count;
    count = count + 1;
  }
}
}  // namespace
