// Host text made safe for a terminal: messages keep their lines, a name is escaped whole as
// `ls -b` writes it, and nothing from either can act on the terminal.

#include "platform/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(PrintableTest, MessagesAndNames) {
  struct Case {
    std::string text;
    bool utf8;
    std::string message;  // PrintableText
    std::string name;     // EscapedName
  };
  const Case cases[] = {
      {"plain name.bak", true, "plain name.bak", "plain name.bak"},
      {"caf\xc3\xa9 \xe6\x97\xa5.bak", true, "caf\xc3\xa9 \xe6\x97\xa5.bak",
       "caf\xc3\xa9 \xe6\x97\xa5.bak"},
      {"two\nlines\tand a tab", true, "two\nlines\tand a tab", "two\\nlines\\tand a tab"},
      {"back\\slash", true, "back\\slash", "back\\\\slash"},
      {"\x1b]0;title\x07", true, "\\033]0;title\\007", "\\033]0;title\\a"},
      {"bell\a bs\b ff\f cr\r vt\v del\x7f", true,
       "bell\\007 bs\\010 ff\\014 cr\\015 vt\\013 del\\177",
       "bell\\a bs\\b ff\\f cr\\r vt\\v del\\177"},
      {"csi\xc2\x9b"
       "2J invalid\xff cut\xe6\x97",
       true, "csi\\302\\2332J invalid\\377 cut\\346\\227",
       "csi\\302\\2332J invalid\\377 cut\\346\\227"},
      // A single-byte encoding: 80h to 9Fh are its C1 controls, the rest its characters.
      {"latin\xe9 c1\x9b", false, "latin\xe9 c1\\233", "latin\xe9 c1\\233"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PrintableText(c.text, c.utf8), c.message);
    EXPECT_EQ(EscapedName(c.text, c.utf8), c.name);
  }
}
}  // namespace
