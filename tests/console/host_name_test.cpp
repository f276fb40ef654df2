// Host names (listed paths) shown as the characters they name in the locale's encoding, one
// cell each, on the terminal and in plain pages; the layout counts those cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console/driver_run.h"

namespace {

struct NameCase {
  const char* what;
  std::string host;   // the name's bytes, in the script's escapes
  std::string shown;  // the cells as UTF-8
};

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int at = 0; at < count; ++at) out += piece;
  return out;
}

const NameCase NAMES[] = {
    {"a glyph", "D:\\\\caf\\xc3\\xa9.bak", "D:\\caf\u00e9.bak"},
    {"no glyph", "D:\\\\\\xe2\\x82\\xacuro.bak", "D:\\?uro.bak"},
    {"two without glyph", "D:\\\\\\xe6\\x97\\xa5\\xe6\\x9c\\xac.bak", "D:\\??.bak"},
    {"a Latin-1 byte", "D:\\\\caf\\xe9.bak", "D:\\caf\u0398.bak"},
};

// After the progress text (column 27 on row 15), a name of up to 53 cells stays on row 15;
// a longer one goes whole to row 16, however many bytes it has.
struct LayoutCase {
  int characters;  // of "é" between "D:\" and ".bak"
  int row;
};
const LayoutCase LAYOUTS[] = {{46, 15}, {47, 16}, {60, 16}};

std::vector<std::string> LayoutScript(int characters) {
  return {"move:15,3", "text:processing.............. ",
          "name:D:\\\\" + Repeat("\\xc3\\xa9", characters) + ".bak"};
}
std::string LayoutShown(int characters) { return "D:\\" + Repeat("\u00e9", characters) + ".bak"; }

TEST(HostNameTest, OneCellACharacterOnTheTerminal) {
  for (const NameCase& test : NAMES) {
    SCOPED_TRACE(test.what);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, {"move:3,1", "name:" + test.host});
    EXPECT_EQ(session->WaitExit(), 0);
    EXPECT_EQ(session->Row(3), test.shown);
  }
  for (const LayoutCase& test : LAYOUTS) {
    SCOPED_TRACE(test.characters);
    ScratchDir scratch;
    auto session = StartInTerminal(scratch, LayoutScript(test.characters));
    EXPECT_EQ(session->WaitExit(), 0);
    const std::string progress = "  processing..............";
    if (test.row == 15) {
      EXPECT_EQ(session->Row(15), progress + " " + LayoutShown(test.characters));
      EXPECT_EQ(session->Row(16), "");
    } else {
      EXPECT_EQ(session->Row(15), progress);
      EXPECT_EQ(session->Row(16), LayoutShown(test.characters));
    }
  }
}

TEST(HostNameTest, OneCellACharacterInPages) {
  for (const NameCase& test : NAMES) {
    SCOPED_TRACE(test.what);
    const PipedResult result = RunPiped({"name:" + test.host}, "");
    EXPECT_EQ(result.output, test.shown + "\n\f\n");
  }
  for (const LayoutCase& test : LAYOUTS) {
    SCOPED_TRACE(test.characters);
    const PipedResult result = RunPiped(LayoutScript(test.characters), "");
    const std::string rows(14, '\n');
    const std::string progress = "  processing..............";
    EXPECT_EQ(result.output,
              test.row == 15 ? rows + progress + " " + LayoutShown(test.characters) + "\n\f\n"
                             : rows + progress + "\n" + LayoutShown(test.characters) + "\n\f\n");
  }
}

}  // namespace
