// Where the kernel (or a container's filter) has no openat2, names are resolved one part at
// a time with O_NOFOLLOW and a mount check: the same names reach the same files, and links
// and mounts still lead nowhere. A child process takes openat2 away from itself with a
// seccomp filter and runs the cases; the parent judges its exit status.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/files/files_fixture.h"

namespace {
using Codes = std::vector<int>;

// Every openat2 fails with ENOSYS from here on, in this process only.
bool TakeAwayOpenat2() {
#if defined(__x86_64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

class WithoutOpenat2Test : public FilesTest {};

TEST_F(WithoutOpenat2Test, SameNamesSameFilesNoWayOut) {
  MakeDirectory("outside");
  MakeDirectory("drive/Sub/Deep");
  MakeFile("outside/x.bak", "outside");
  MakeFile("drive/Sub/Deep/a.bak");
  MakeFile("drive/Sub/b.bak");
  MakeFile("drive/c.bak");
  ASSERT_EQ(symlink("../outside", Path("drive/away").c_str()), 0);
  ASSERT_EQ(symlink("../outside/x.bak", Path("drive/x.log").c_str()), 0);
  // A path past PATH_MAX, made one directory at a time.
  std::string longPath = "D:";
  int deep = open(Path("drive").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (char tag = 'a'; tag <= 'z'; ++tag) {
    const std::string part = std::string(199, 'l') + tag;
    ASSERT_EQ(mkdirat(deep, part.c_str(), 0755), 0);
    const int next = openat(deep, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(deep);
    deep = next;
    ASSERT_GE(deep, 0);
    longPath += "\\" + part;
  }
  const int longFile = openat(deep, "l.bak", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(longFile, 0);
  close(longFile);
  longPath += "\\l.bak";
  Mounts mount;
  const bool mounted = mount.Tmpfs(Path("drive/mnt"), "1m");
  if (mounted) MakeFile("drive/mnt/m.bak");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!TakeAwayOpenat2()) _exit(77);
    if (syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0) != -1 || errno != ENOSYS) _exit(77);
    struct Case {
      const char* path;
      Codes codes;
    };
    const std::vector<Case> cases = {
        {"D:\\sub\\DEEP\\A.BAK", {PATH_NOT_FOUND}},  // exact bytes, part by part
        {"D:\\Sub\\Deep\\a.bak", {}},
        {"D:\\Sub\\b.bak", {}},                 // exact spelling
        {"D:\\away\\x.bak", {PATH_NOT_FOUND}},  // a link on the way
        {"D:\\Sub\\..\\..\\c.bak", {}},         // ".." stays inside the drive
        {"D:\\mnt\\m.bak", {mounted ? PATH_NOT_FOUND : FILE_NOT_FOUND}},  // another mount
        {"D:\\away\\*.bak", {PATH_NOT_FOUND}},
        {longPath.c_str(), {}},  // in pieces past PATH_MAX
    };
    int failed = 0;
    for (const Case& test : cases) {
      DeleteFiles(test.path);
      const Codes codes = TakeCodes();
      if (codes != test.codes) {
        std::fprintf(stderr, "%s: %zu codes, first %d\n", test.path, codes.size(),
                     codes.empty() ? 0 : codes[0]);
        ++failed;
      }
    }
    OpenForAppend("D:\\x.log", 1);  // a link as the file itself is not followed at all
    if (TakeCodes() != Codes{PERMISSION_DENIED}) {
      std::fprintf(stderr, "D:\\x.log was opened\n");
      ++failed;
    }
    CloseAllSilently();
    std::fflush(stderr);
    _exit(failed == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "skipped: cannot install a seccomp filter here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(Exists("drive/Sub/Deep/a.bak"));
  EXPECT_FALSE(Exists("drive/Sub/b.bak"));
  EXPECT_FALSE(Exists("drive/c.bak"));
  EXPECT_EQ(ReadFile("outside/x.bak"), "outside");
  struct stat longStatus {};
  EXPECT_NE(fstatat(deep, "l.bak", &longStatus, AT_SYMLINK_NOFOLLOW), 0);
  close(deep);
  if (mounted) {
    EXPECT_TRUE(Exists("drive/mnt/m.bak"));
  }
}
}  // namespace
