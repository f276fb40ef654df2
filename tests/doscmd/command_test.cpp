/*
 * Checks how a DOS command line is taken apart, from program arguments to a parsed listing
 * command, by comparing returned values alone. CommandText turns an argument vector into one
 * command text, ParseCommand judges such a text and splits its file specification, and
 * FindRedirections, given the same text separately, yields the redirection targets. Three outcomes
 * are kept apart: a text refused as BAD_COMMAND, a LIST whose specification or target is marked
 * invalid, and a LIST that is good throughout. The larger tables run as parameterized tests, so
 * each row passes or fails by itself, while the smaller groups loop inside one test and name the
 * text on failure.
 */
#include "doscmd/command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct GoodCase {
  const char* text;
  // Expected exactly as typed: 'c' stays lower case, and '1' is passed through.
  char drive;
  // The path from the root down once "." and ".." are resolved, without the last part, which goes
  // to the pattern. Empty means the root.
  std::vector<std::string> directories;
  const char* pattern;
  bool mayBeDirectory;
  Redirection redirection;
  const char* target;  // the last part of the target's name, "" without one
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoodCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.text; }

class GoodCommand : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommand, IsTakenApart) {
  const GoodCase& c = GetParam();
  const DirCommand command = ParseCommand(c.text);
  // Fatal, so that a refused text gives one failure instead of a series of mismatches in the parts
  // below.
  ASSERT_EQ(command.verdict, Verdict::LIST) << c.text;
  EXPECT_TRUE(command.specValid);
  EXPECT_EQ(command.fileSpec.drive, static_cast<unsigned char>(c.drive));
  EXPECT_EQ(command.fileSpec.directories, c.directories);
  EXPECT_EQ(command.pattern, c.pattern);
  EXPECT_EQ(command.patternMayBeDirectory, c.mayBeDirectory);
  EXPECT_EQ(command.redirection, c.redirection);
  // The name of the target comes from a second scan of the same text, so this also checks that
  // both functions agree on the kind. The size is asserted first because found[0] must exist.
  if (c.redirection != Redirection::NONE) {
    const std::vector<RedirectionTarget> found = FindRedirections(c.text);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].kind, c.redirection);
    EXPECT_TRUE(found[0].valid);
    EXPECT_EQ(found[0].place.name, c.target);
  }
}

using R = Redirection;
// The path rows can be traced part by part: in D:\a\.\b\..\c\*.bak, "a" is kept, "." adds nothing,
// ".." takes "b" away again and "c" follows, leaving {"a", "c"}. In D:\..\..\a both ".." find
// nothing to take away. A switch or a '>' also ends a word without a blank before it, as in
// *.bak/b/s and *.bak>list.dat.
INSTANTIATE_TEST_SUITE_P(
    Forms, GoodCommand,
    ::testing::Values(
        // The program's own command line.
        GoodCase{R"(dir C:\*.bak /b /s >tirloska.dat)",
                 'C',
                 {},
                 "*.bak",
                 false,
                 R::TRUNCATE,
                 "tirloska.dat"},
        GoodCase{R"(dir c:\*.bak /b /s)", 'c', {}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(DIR C:\*.BAK /S /B)", 'C', {}, "*.BAK", false, R::NONE, ""},
        GoodCase{R"(Dir /s C:\*.bak /B)", 'C', {}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir /B /S C:\*.bak)", 'C', {}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir C:\*.bak/b/s)", 'C', {}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir/s/b C:\*.bak)", 'C', {}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir C:\*.bak /b /b /s)", 'C', {}, "*.bak", false, R::NONE, ""},
        GoodCase{"  \tdir   C:\\*.bak\t/b   /s  ", 'C', {}, "*.bak", false, R::NONE, ""},
        GoodCase{
            R"(dir C:\*.bak /b /s > list.dat)", 'C', {}, "*.bak", false, R::TRUNCATE, "list.dat"},
        GoodCase{
            R"(dir C:\*.bak /b /s >> list.dat)", 'C', {}, "*.bak", false, R::APPEND, "list.dat"},
        GoodCase{
            R"(dir C:\*.bak /b /s >>list.dat)", 'C', {}, "*.bak", false, R::APPEND, "list.dat"},
        GoodCase{
            R"(dir C:\*.bak>list.dat /b /s)", 'C', {}, "*.bak", false, R::TRUNCATE, "list.dat"},
        GoodCase{
            R"(dir >list.dat C:\*.bak /b /s)", 'C', {}, "*.bak", false, R::TRUNCATE, "list.dat"},
        GoodCase{R"(dir C:\*.bak /b /s >D:\out\list.dat)",
                 'C',
                 {},
                 "*.bak",
                 false,
                 R::TRUNCATE,
                 "list.dat"},
        // Directories, "." and "..", never above the root.
        GoodCase{
            R"(dir D:\OLD\Work\*.bak /b /s)", 'D', {"OLD", "Work"}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir D:\a\.\b\..\c\*.bak /b /s)", 'D', {"a", "c"}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir D:\..\..\a\*.bak /b /s)", 'D', {"a"}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir D:\a\.. /b /s)", 'D', {}, "*.*", false, R::NONE, ""},
        // A whole directory, or a name that may be one.
        GoodCase{R"(dir D:\ /b /s)", 'D', {}, "*.*", false, R::NONE, ""},
        GoodCase{R"(dir D: /b /s)", 'D', {}, "*.*", false, R::NONE, ""},
        GoodCase{R"(dir D:\sub\ /b /s)", 'D', {"sub"}, "*.*", false, R::NONE, ""},
        GoodCase{R"(dir D:\sub /b /s)", 'D', {}, "sub", true, R::NONE, ""},
        GoodCase{R"(dir D:*.bak /b /s)", 'D', {}, "*.bak", false, R::NONE, ""},
        GoodCase{R"(dir D:\a?c.b* /b /s)", 'D', {}, "a?c.b*", false, R::NONE, ""},
        // Host bytes DOS never allowed are passed on.
        GoodCase{
            R"(dir D:\a,b\x+y;[z]*.bak /b /s)", 'D', {"a,b"}, "x+y;[z]*.bak", false, R::NONE, ""},
        // A drive that cannot exist is still a command; running it says the drive is invalid.
        GoodCase{R"(dir 1:\*.bak /b /s)", '1', {}, "*.bak", false, R::NONE, ""}));

class BadCommand : public ::testing::TestWithParam<const char*> {};

TEST_P(BadCommand, IsRefused) {
  EXPECT_EQ(ParseCommand(GetParam()).verdict, Verdict::BAD_COMMAND) << GetParam();
}

// These are ordinary literals, not raw ones, because some rows need a real line feed or carriage
// return; backslashes are therefore doubled. A tab separates words in the accepted forms, but
// these two characters make the text bad. In "> /b" the switch does not count as a name, so the
// redirection has none.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadCommand,
    ::testing::Values("", "   ", "del C:\\*.bak", "rm -rf /", "copy C:\\a.bak C:\\b.bak",
                      "dirx C:\\*.bak /b /s", "dir", "di C:\\*.bak /b /s", "dirC:\\*.bak /b /s",
                      // Switches: both needed, nothing else.
                      "dir C:\\*.bak", "dir C:\\*.bak /b", "dir C:\\*.bak /s",
                      "dir C:\\*.bak /b /s /w", "dir C:\\*.bak /b /s /", "dir C:\\*.bak /bs",
                      "dir C:\\*.bak /b /s /a:h", "dir C:\\*.bak /-b /s",
                      // No FILESPEC, no drive in it, or more than one.
                      "dir /b /s", "dir *.bak /b /s", "dir \\*.bak /b /s",
                      "dir C:\\*.bak D:\\*.bak /b /s", "dir C:\\*.bak /b /s extra",
                      // Redirections: one, and with a name.
                      "dir C:\\*.bak /b /s >", "dir C:\\*.bak /b /s >> ",
                      "dir C:\\*.bak /b /s > /b", "dir C:\\*.bak /b /s >a >b",
                      "dir C:\\*.bak /b /s >>>a", "dir C:\\*.bak /b /s < in",
                      // What would run something else, or quote.
                      "dir C:\\*.bak /b /s | del C:\\*.*", "dir C:\\*.bak /b /s & del x",
                      "dir C:\\*.bak /b /s && rm -rf /", "dir \"C:\\*.bak\" /b /s",
                      "dir C:\\*.bak /b /s\ndel x", "dir C:\\*.bak /b /s\r",
                      "dir C:\\*.bak /b /s; rm x", "dir C:\\*.bak /b /s $(rm x)",
                      "dir C:\\*.bak /b /s `rm x`"));

// A plain TEST may share the name BadCommand because the parameterized rows are registered under
// the prefix Texts/.
TEST(BadCommand, ShellWordsAreNeverCommands) {
  // ";", "$(...)" and backquotes mean nothing here: at most they are parts of a name, and
  // an extra word makes the text a bad command.
  const DirCommand command = ParseCommand("dir C:\\$(x)`y`;z.bak /b /s");
  // With no blank inside it, C:\$(x)`y`;z.bak is a single word, and everything after the root
  // backslash becomes the pattern.
  ASSERT_EQ(command.verdict, Verdict::LIST);
  EXPECT_EQ(command.pattern, "$(x)`y`;z.bak");
}

TEST(FileSpec, NoValidNameGivesAnEmptyListing) {
  for (const char* text :
       {R"(dir C:\a\\*.bak /b /s)", R"(dir C:\*\x.bak /b /s)", R"(dir C:\\ /b /s)"}) {
    const DirCommand command = ParseCommand(text);
    // The form of the command is right, so the verdict stays LIST and only specValid tells that
    // the path cannot match.
    EXPECT_EQ(command.verdict, Verdict::LIST) << text;
    EXPECT_FALSE(command.specValid) << text;
  }
}

// The one redirection of a command text, taken apart.
RedirectionTarget OnlyTarget(const char* text) {
  const std::vector<RedirectionTarget> found = FindRedirections(text);
  // The fatal ASSERT macros return without a value and cannot be used in a function that returns
  // one. The test goes on after a wrong count, so the empty case below needs its own result.
  EXPECT_EQ(found.size(), 1U) << text;
  return found.empty() ? RedirectionTarget{} : found[0];
}

TEST(Target, NamesInTheCurrentDirectoryOrOnADrive) {
  RedirectionTarget target = OnlyTarget(R"(dir C:\*.bak /b /s >sub\..\out\list.dat)");
  ASSERT_TRUE(target.valid);
  EXPECT_FALSE(target.place.onDrive);
  // "sub" is cancelled by the ".." after it, which leaves "out", relative to the current
  // directory.
  EXPECT_EQ(target.place.directories, std::vector<std::string>{"out"});
  EXPECT_EQ(target.place.name, "list.dat");

  const char* appending = R"(dir C:\*.bak /b /s >>e:\Logs\list.dat)";
  target = OnlyTarget(appending);
  ASSERT_TRUE(target.valid);
  EXPECT_TRUE(target.place.onDrive);
  EXPECT_EQ(target.place.drive, 'e');
  EXPECT_EQ(target.place.directories, std::vector<std::string>{"Logs"});
  EXPECT_EQ(target.kind, Redirection::APPEND);
  EXPECT_EQ(ParseCommand(appending).redirection, Redirection::APPEND);

  // Leading ".." parts with nothing to cancel are dropped, so the file lands in the current
  // directory itself and not above it.
  target = OnlyTarget(R"(dir C:\*.bak /b /s >..\..\list.dat)");
  ASSERT_TRUE(target.valid);
  EXPECT_TRUE(target.place.directories.empty());
}

TEST(Target, NotAFileNameIsACreationError) {
  // Wildcards, a path or drive with no name after it, "." and "..", and an empty part between two
  // backslashes. Each is still a redirection with a target, unlike a bare '>', which makes the
  // whole command bad.
  for (const char* text :
       {R"(dir C:\*.bak /b /s >*.dat)", R"(dir C:\*.bak /b /s >a?.dat)",
        R"(dir C:\*.bak /b /s >sub\)", R"(dir C:\*.bak /b /s >..)", R"(dir C:\*.bak /b /s >.)",
        R"(dir C:\*.bak /b /s >D:)", R"(dir C:\*.bak /b /s >a\\b)"}) {
    EXPECT_EQ(ParseCommand(text).verdict, Verdict::LIST) << text;
    EXPECT_FALSE(OnlyTarget(text).valid) << text;
  }
}

struct ArgumentsCase {
  std::vector<std::string> arguments;
  // Kept apart from an empty text: "/C" with nothing after it is found and gives "", which
  // ParseCommand then refuses, while a missing /C gives no text at all.
  bool found;
  const char* text;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) {
  // Brackets show where each argument ends, which matters here since one argument may itself
  // contain blanks.
  for (const std::string& argument : c.arguments) *os << "[" << argument << "]";
}

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, GiveTheCommandText) {
  const ArgumentsCase& c = GetParam();
  const std::optional<std::string> text = CommandText(c.arguments);
  // Fatal, because the text is dereferenced below whenever one is expected.
  ASSERT_EQ(text.has_value(), c.found);
  if (c.found) {
    EXPECT_EQ(*text, c.text);
  }
}

// The arguments after the switch are joined with one blank each, and whatever is attached to /C
// comes first: "/Cdir", "C:\*.bak", "/b", "/s" gives "dir C:\*.bak /b /s". The switch is taken in
// either case, but "-c" and "/K" are not accepted for it.
INSTANTIATE_TEST_SUITE_P(
    Lines, Arguments,
    ::testing::Values(
        ArgumentsCase{{"doscmd", "/C", "dir C:\\*.bak /b /s >tirloska.dat"},
                      true,
                      "dir C:\\*.bak /b /s >tirloska.dat"},
        ArgumentsCase{{"doscmd", "/c", "dir C:\\*.bak /b /s"}, true, "dir C:\\*.bak /b /s"},
        ArgumentsCase{
            {"doscmd", "/C", "dir", "C:\\*.bak", "/b", "/s"}, true, "dir C:\\*.bak /b /s"},
        ArgumentsCase{{"doscmd", "/Cdir", "C:\\*.bak", "/b", "/s"}, true, "dir C:\\*.bak /b /s"},
        ArgumentsCase{{"doscmd", "/C"}, true, ""}, ArgumentsCase{{"doscmd"}, false, ""},
        ArgumentsCase{{"doscmd", "dir", "C:\\*.bak", "/b", "/s"}, false, ""},
        ArgumentsCase{{"doscmd", "/K", "dir C:\\*.bak /b /s"}, false, ""},
        ArgumentsCase{{"doscmd", "-c", "dir C:\\*.bak /b /s"}, false, ""}));

}  // namespace
