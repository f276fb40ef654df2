// The rules of DOS names, wildcard matching and the failure code of each host error.

#include <gtest/gtest.h>

#include <cerrno>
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
    {"*.bak", "a.BAK", true},   {"*.bak", "x.tar.bak", true}, {"*.bak", "bak", false},
    {"*.bak", ".bak", true},    {"*.bak", "a.bak.txt", false}, {"*.BAK", "b.Bak", true},
    {"a?c.*", "abc", true},     {"a?c.*", "axc.txt", true},   {"a?c.*", "ac", false}, 
    {"a?c.*", "abbc", false},   {"*.*", "anything", true},    {"*.*", "a.b", true},
    {"*", "noext", true},       {"*", "a.b", false},          {"?.bak", "ab.bak", false},
    {"??.bak", "a.bak", true},  {"a*z.b?k", "aBCz.bAk", true}, {"a*z.b?k", "az.bk", false}, {"ab?.ba?", "ab.ba", true},
    {"*a*", "banana", true},    {"x*", "y", false},
};

TEST(DosNamesTest, WildcardMatching) {
  for (const MatchCase& test : MATCHES) {
    EXPECT_EQ(MatchesWildcards(test.pattern, test.name), test.matches)
        << test.pattern << " " << test.name;
  }
}

TEST(HostErrorsTest, NearestCodes) {
  struct Case {
    int error;
    HostContext context;
    int code;
  };
  const Case cases[] = {
      {ENOENT, HostContext::FILE, FILE_NOT_FOUND},
      {ENOENT, HostContext::DIRECTORY, PATH_NOT_FOUND},
      {ENOTDIR, HostContext::FILE, PATH_NOT_FOUND},
      {ELOOP, HostContext::DIRECTORY, PATH_NOT_FOUND},
      {EXDEV, HostContext::DIRECTORY, PATH_NOT_FOUND},
      {EXDEV, HostContext::OPEN, PATH_FILE_ACCESS_ERROR},
      {EISDIR, HostContext::OPEN, PATH_FILE_ACCESS_ERROR},
      {EISDIR, HostContext::DELETE, FILE_NOT_FOUND},
      {ENOENT, HostContext::DELETE, FILE_NOT_FOUND},
      {EACCES, HostContext::DELETE, PATH_FILE_ACCESS_ERROR},
      {EPERM, HostContext::FILE, PATH_FILE_ACCESS_ERROR},
      {EACCES, HostContext::DESCRIPTOR, DEVICE_IO_ERROR},
      {EPERM, HostContext::DESCRIPTOR, DEVICE_IO_ERROR},
      {ENOSPC, HostContext::DESCRIPTOR, DISK_FULL},
      {EROFS, HostContext::OPEN, PERMISSION_DENIED},
      {EBUSY, HostContext::DELETE, PERMISSION_DENIED},
      {ETXTBSY, HostContext::OPEN, PERMISSION_DENIED},
      {ENOSPC, HostContext::FILE, DISK_FULL},
      {EDQUOT, HostContext::FILE, DISK_FULL},
      {ENAMETOOLONG, HostContext::FILE, BAD_FILE_NAME},
      {EMFILE, HostContext::OPEN, TOO_MANY_FILES},
      {ENFILE, HostContext::DIRECTORY, TOO_MANY_FILES},
      {EIO, HostContext::FILE, DEVICE_IO_ERROR},
      {ENOMEM, HostContext::FILE, DEVICE_IO_ERROR},
      {ENOMEM, HostContext::SPAWN, OUT_OF_MEMORY},
      {EAGAIN, HostContext::SPAWN, OUT_OF_MEMORY},
      {ENOENT, HostContext::SPAWN, ILLEGAL_FUNCTION_CALL},
      {EACCES, HostContext::SPAWN, ILLEGAL_FUNCTION_CALL},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(HostFailure(test.error, test.context), test.code)
        << test.error << " in context " << static_cast<int>(test.context);
  }
}
}  // namespace
