// The rules of DOS names, wildcard matching and the failure code of each host error.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files/dos_names.h"
#include "platform/files/errors.h"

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

// The host errors as the platform promises them, each in every context where a name is
// looked for, opened or removed; the exceptions that a context makes are tested where they
// happen, on real trees (deletion_test.cpp, channels_test.cpp).
TEST(HostErrorsTest, TheListOfHostErrors) {
  struct Rule {
    int error;
    int code;
  };
  const Rule rules[] = {
      {ENOTDIR, PATH_NOT_FOUND},
      {EACCES, PATH_FILE_ACCESS_ERROR},
      {EPERM, PATH_FILE_ACCESS_ERROR},
      {EROFS, PERMISSION_DENIED},
      {EBUSY, PERMISSION_DENIED},
      {ETXTBSY, PERMISSION_DENIED},
      {ENOSPC, DISK_FULL},
      {EDQUOT, DISK_FULL},
      {EFBIG, DISK_FULL},  // past the file-size limit (ulimit -f)
      {ENAMETOOLONG, BAD_FILE_NAME},
      {EMFILE, TOO_MANY_FILES},
      {ENFILE, TOO_MANY_FILES},
      {EIO, DEVICE_IO_ERROR},
      {EINVAL, DEVICE_IO_ERROR},
      {EOVERFLOW, DEVICE_IO_ERROR},  // any other
  };
  for (const HostContext context :
       {HostContext::FILE, HostContext::DIRECTORY, HostContext::OPEN, HostContext::DELETE}) {
    for (const Rule& rule : rules) {
      EXPECT_EQ(HostFailure(rule.error, context), rule.code)
          << std::strerror(rule.error) << " in context " << static_cast<int>(context);
    }
  }
  // A missing file, and a missing directory on the way to one.
  EXPECT_EQ(HostFailure(ENOENT, HostContext::FILE), FILE_NOT_FOUND);
  EXPECT_EQ(HostFailure(ENOENT, HostContext::DIRECTORY), PATH_NOT_FOUND);
  // A write of the log past the file-size limit is a full disk.
  EXPECT_EQ(HostFailure(EFBIG, HostContext::DESCRIPTOR), DISK_FULL);
}

TEST(HostErrorsTest, ShortMemoryIsOutOfMemoryEverywhere) {
  for (const HostContext context :
       {HostContext::FILE, HostContext::DESCRIPTOR, HostContext::DIRECTORY, HostContext::OPEN,
        HostContext::DELETE, HostContext::SPAWN}) {
    EXPECT_EQ(HostFailure(ENOMEM, context), OUT_OF_MEMORY) << static_cast<int>(context);
  }
}

// The interpreter cannot be started: for lack of memory 7, for any other reason 5.
TEST(HostErrorsTest, InterpreterThatCannotStart) {
  EXPECT_EQ(HostFailure(EAGAIN, HostContext::SPAWN), OUT_OF_MEMORY);
  for (const int error : {ENOENT, EACCES, ENOEXEC, EIO, ENOSPC}) {
    EXPECT_EQ(HostFailure(error, HostContext::SPAWN), ILLEGAL_FUNCTION_CALL) << error;
  }
}

// A host failure's reason, for standard error, in host terms.
TEST(HostErrorsTest, ReasonInHostTerms) {
  EXPECT_EQ(CannotReason("create tirloska.dat in", "/home/u/x", EROFS),
            "cannot create tirloska.dat in /home/u/x: Read-only file system");
}
}  // namespace
