// The rules of DOS names: how a name is taken apart, which names are bad, and wildcard
// matching.

#include <gtest/gtest.h>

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
