// The failure code of each host error (errno), in each context where it can come.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/files/errors.h"

namespace {
// The host errors as the platform promises them, each in every context where a name is
// looked for, opened or removed; the exceptions that a context makes are tested where they
// happen, on real trees (delete_files_test.cpp, channels_test.cpp).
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
// A host failure's reason, for standard error, in host terms: one shape, the host's words
// last, the call named where nothing else says what was being done to.
TEST(HostErrorsTest, ReasonInHostTerms) {
  EXPECT_EQ(CannotReason("create tirloska.dat in", "/home/u/x", EROFS),
            "cannot create tirloska.dat in /home/u/x: Read-only file system");
  const host::Error error("fstatfs", EIO);
  EXPECT_EQ(HostWords(error), "Input/output error");
  EXPECT_EQ(CannotReason("read", "tirloska.dat", error),
            "cannot read tirloska.dat: Input/output error");
  EXPECT_EQ(ErrorReason("it cannot be looked at", error),
            "it cannot be looked at: Input/output error");
  EXPECT_EQ(CallReason("tell which file system holds a file", error),
            "cannot tell which file system holds a file (fstatfs): Input/output error");
}
// Every failure thrown carries its reason, and the code of the error in its context.
TEST(HostErrorsTest, ThrownWithTheReason) {
  try {
    ThrowCannot(host::Error("openat", ENOENT), HostContext::DIRECTORY, "open", "/x/y");
    FAIL() << "not thrown";
  } catch (const PlatformFailure& failure) {
    EXPECT_EQ(failure.code, PATH_NOT_FOUND);
    EXPECT_EQ(failure.reason, "cannot open /x/y: No such file or directory");
  }
}
}  // namespace
