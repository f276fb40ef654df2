// The rules of DOS names: how a name is taken apart, which names are bad, and wildcard
// matching.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files/dos_names.h"

namespace {
struct ParseCase {
  const char* text;
  bool onDrive;
  bool driveRelative;
  std::vector<std::string> directories;
  std::string name;
  std::string directoryText;
};

const ParseCase PARSES[] = {
    {"C:\\DIR\\SUB\\A.BAK", true, false, {"DIR", "SUB"}, "A.BAK", "C:\\DIR\\SUB\\"},
    {"c:/dir\\a.bak", true, false, {"dir"}, "a.bak", "c:/dir\\"},
    {"C:\\A.BAK", true, false, {}, "A.BAK", "C:\\"},
    {"C:A.BAK", true, true, {}, "A.BAK", "C:"},
    {"tirloska.log", false, false, {}, "tirloska.log", ""},
    {"SUB\\..\\.\\x", false, false, {"SUB", "..", "."}, "x", "SUB\\..\\.\\"},
    {"\\x", false, false, {}, "x", "\\"},
    {"C:\\a,b+[c];d=e.bak", true, false, {}, "a,b+[c];d=e.bak", "C:\\"},
    {"C:\\\x80\xff.bak", true, false, {}, "\x80\xff.bak", "C:\\"},
};

TEST(DosNamesTest, TakesNamesApart) {
  for (const ParseCase& test : PARSES) {
    SCOPED_TRACE(test.text);
    const DosName name = ParseDosName(test.text, Wildcards::REFUSED);
    EXPECT_EQ(name.onDrive, test.onDrive);
    EXPECT_EQ(name.driveRelative, test.driveRelative);
    EXPECT_EQ(name.directories, test.directories);
    EXPECT_EQ(name.name, test.name);
    EXPECT_EQ(std::string(name.directoryText), test.directoryText);
    EXPECT_FALSE(name.hasWildcards);
  }
}

TEST(DosNamesTest, BadNames) {
  struct Case {
    const char* text;
    Wildcards wildcards;
  };
  const Case cases[] = {
      {"C:\\a\\\\b", Wildcards::IN_NAME}, {"C:\\a\\", Wildcards::IN_NAME},
      {"C:", Wildcards::IN_NAME},         {"C:\\", Wildcards::IN_NAME},
      {"a\x01.bak", Wildcards::IN_NAME},  {"a\".bak", Wildcards::IN_NAME},
      {"C:\\*\\a", Wildcards::IN_NAME},   {"C:\\?\\a", Wildcards::IN_NAME},
      {"*.bak", Wildcards::REFUSED},      {"a?", Wildcards::REFUSED},
  };
  for (const Case& test : cases) {
    try {
      ParseDosName(test.text, test.wildcards);
      ADD_FAILURE() << "accepted: " << test.text;
    } catch (const PlatformFailure& failure) {
      EXPECT_EQ(failure.code, BAD_FILE_NAME) << test.text;
    }
  }
  EXPECT_TRUE(ParseDosName("C:\\d\\*.bak", Wildcards::IN_NAME).hasWildcards);
}

// A pass parses each listed path into the same DosName, and one that begins with the
// directory text parsed before takes only its last part apart: in any order, every name
// parsed into the reused one must come out as a fresh parse gives it, or be refused alike.
TEST(DosNamesTest, ReusedForTheNextNameGivesWhatAFreshParseGives) {
  struct Step {
    const char* text;
    Wildcards wildcards;
  };
  const Step steps[] = {
      {"C:\\DIR\\SUB\\A.BAK", Wildcards::IN_NAME},     // first: a whole parse
      {"C:\\DIR\\SUB\\B.BAK", Wildcards::IN_NAME},     // the same directory
      {"C:\\DIR\\SUB\\x\\C.BAK", Wildcards::IN_NAME},  // deeper: a separator after it
      {"C:\\DIR\\SUB\\*.BAK", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB\\*.BAK", Wildcards::REFUSED},
      {"C:\\DIR\\SUB\\*\\A", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB\\a\x01", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB\\a\"b", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB\\", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB\\\\A", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB/D.BAK", Wildcards::IN_NAME},
      {"c:\\DIR\\SUB\\E.BAK", Wildcards::IN_NAME},  // another letter case: a whole parse
      {"C:\\DIR\\F.BAK", Wildcards::IN_NAME},
      {"C:\\DIR\\SUBX\\G.BAK", Wildcards::IN_NAME},
      {"C:\\DIR\\SUB", Wildcards::IN_NAME},
      {"D:\\DIR\\H.BAK", Wildcards::IN_NAME},
      {"C:I.BAK", Wildcards::IN_NAME},
      {"C:J.BAK", Wildcards::IN_NAME},
      {"\\K.BAK", Wildcards::IN_NAME},
      {"\\L.BAK", Wildcards::IN_NAME},
      {"\\:", Wildcards::IN_NAME},   // after "\K.BAK": a drive "\", no name in "\"
      {"\\:X", Wildcards::IN_NAME},  // the same: "X" on drive "\"
      {"M.BAK", Wildcards::IN_NAME},
      {"SUB\\..\\N.BAK", Wildcards::IN_NAME},
      {"SUB\\..\\O.BAK", Wildcards::IN_NAME},
  };
  // Each step after every other one, so that each kind of name follows each kind of name.
  for (const Step& before : steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(before.text) + " then " + step.text);
      DosName reused;
      try {
        ParseDosName(before.text, before.wildcards, reused);
      } catch (const PlatformFailure&) {
      }
      std::optional<DosName> fresh;
      try {
        fresh = ParseDosName(step.text, step.wildcards);
      } catch (const PlatformFailure& failure) {
        EXPECT_EQ(failure.code, BAD_FILE_NAME);
      }
      try {
        ParseDosName(step.text, step.wildcards, reused);
        ASSERT_TRUE(fresh.has_value()) << "accepted only when reused";
      } catch (const PlatformFailure& failure) {
        EXPECT_EQ(failure.code, BAD_FILE_NAME);
        EXPECT_FALSE(fresh.has_value()) << "refused only when reused";
        continue;
      }
      EXPECT_EQ(reused.onDrive, fresh->onDrive);
      EXPECT_EQ(reused.drive, fresh->drive);
      EXPECT_EQ(reused.driveRelative, fresh->driveRelative);
      EXPECT_EQ(reused.directories, fresh->directories);
      EXPECT_EQ(reused.name, fresh->name);
      EXPECT_EQ(reused.directoryText, fresh->directoryText);
      EXPECT_EQ(reused.directoryText.data(), step.text);  // a view of the new text
      EXPECT_EQ(reused.hasWildcards, fresh->hasWildcards);
    }
  }
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

const MatchCase MATCHES[] = {
    {"*.bak", "a.BAK", true},   {"*.bak", "x.tar.bak", true},  {"*.bak", "bak", false},
    {"*.bak", ".bak", true},    {"*.bak", "a.bak.txt", false}, {"*.BAK", "b.Bak", true},
    {"a?c.*", "abc", true},     {"a?c.*", "axc.txt", true},    {"a?c.*", "ac", false},
    {"a?c.*", "abbc", false},   {"*.*", "anything", true},     {"*.*", "a.b", true},
    {"*", "noext", true},       {"*", "a.b", false},           {"?.bak", "ab.bak", false},
    {"??.bak", "a.bak", true},  {"a*z.b?k", "aBCz.bAk", true}, {"a*z.b?k", "az.bk", false},
    {"ab?.ba?", "ab.ba", true}, {"*a*", "banana", true},       {"x*", "y", false},
};

TEST(DosNamesTest, WildcardMatching) {
  for (const MatchCase& test : MATCHES) {
    EXPECT_EQ(MatchesWildcards(test.pattern, test.name), test.matches)
        << test.pattern << " " << test.name;
  }
}
}  // namespace
