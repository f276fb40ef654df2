// Channels: appending to the log, reading, buffering, and every failure caused for real.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files/channels.h"
#include "platform/process.h"
#include "tests/files/files_fixture.h"

namespace {
using Codes = std::vector<int>;

class ChannelsTest : public FilesTest {};

TEST_F(ChannelsTest, AppendCreatesAMissingFile) {
  OpenForAppend("tirloska.log", 1);
  WriteText(1, "one");
  WriteLine(1, " two");
  WriteLine(1, "");
  CloseAll();
  EXPECT_TRUE(TakeCodes().empty());
  EXPECT_EQ(ReadFile("tirloska.log"), "one two\r\n\r\n");
}

struct TailCase {
  const char* label;
  std::string before;
  std::string written;
  std::string after;
};

const TailCase TAILS[] = {
    {"no Ctrl-Z: at the end", "old\r\n", "new\r\n", "old\r\nnew\r\n"},
    {"over the Ctrl-Z tail", "old\r\n\x1A\x1A\x1A", "new\r\n", "old\r\nnew\r\n"},
    {"never shortened", "old\r\n\x1A\x1A\x1A", "x", "old\r\nx\x1A\x1A"},
    {"first of two",
     "a\x1A"
     "b\x1A"
     "c",
     "XY",
     "aXY\x1A"
     "c"},
    {"Ctrl-Z as the only byte", "\x1A", "n", "n"},
    {"Ctrl-Z before the last 128 bytes is data", "a\x1A" + std::string(128, 'b'), "c",
     "a\x1A" + std::string(128, 'b') + "c"},
    {"Ctrl-Z at the first of the last 128", "a\x1A" + std::string(127, 'b'), "c",
     "ac" + std::string(127, 'b')},
    // NUL bytes are bytes like any other: appended after, never cut off.
    {"after a tail of NUL bytes", "old\r\n" + std::string(100000, '\0'), "new\r\n",
     "old\r\n" + std::string(100000, '\0') + "new\r\n"},
    {"a log of NUL bytes alone", std::string(5000, '\0'), "new\r\n",
     std::string(5000, '\0') + "new\r\n"},
    {"a NUL tail after a Ctrl-Z tail", "old\r\n\x1A\x1A" + std::string(9000, '\0'), "new\r\n",
     "old\r\n\x1A\x1A" + std::string(9000, '\0') + "new\r\n"},
    {"a NUL byte inside is data", std::string("a\0b", 3), "c", std::string("a\0bc", 4)},
};

TEST_F(ChannelsTest, AppendStartsAtTheEndOrTheCtrlZTail) {
  for (const TailCase& tail : TAILS) {
    SCOPED_TRACE(tail.label);
    MakeFile("tirloska.log", tail.before);
    OpenForAppend("tirloska.log", 1);
    WriteText(1, Text(tail.written));
    CloseAll();
    EXPECT_TRUE(TakeCodes().empty());
    EXPECT_EQ(ReadFile("tirloska.log"), tail.after);
  }
}

TEST_F(ChannelsTest, BufferIsWrittenAt512BytesAndByCloseAll) {
  MakeFile("tirloska.log", "old");
  OpenForAppend("TIRLOSKA.LOG", 1);  // the existing file, in any letter case
  WriteText(1, Text(std::string(511, 'a')));
  EXPECT_EQ(ReadFile("tirloska.log"), "old");
  EXPECT_EQ(FileLength(1), 3 + 511);
  WriteText(1, "bc");
  EXPECT_EQ(ReadFile("tirloska.log"), "old" + std::string(511, 'a') + "b");
  WriteText(1, Text(std::string(1100, 'd')));  // two more buffers full, 77 bytes left over
  EXPECT_EQ(ReadFile("tirloska.log").size(), 3u + 3 * 512);
  CloseAll();
  EXPECT_EQ(ReadFile("tirloska.log"),
            "old" + std::string(511, 'a') + "bc" + std::string(1100, 'd'));
  EXPECT_FALSE(Exists("TIRLOSKA.LOG"));
  EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(ChannelsTest, CloseAllSilentlyWritesOutAndCanBeRepeated) {
  OpenForAppend("tirloska.log", 1);
  MakeFile("list.dat", "x\r\n");
  OpenForReading("list.dat", 2);
  WriteLine(1, "kept");
  CloseAllSilently();
  CloseAllSilently();
  CloseAll();
  EXPECT_EQ(ReadFile("tirloska.log"), "kept\r\n");
  OpenForAppend("tirloska.log", 1);  // both channels free again
  OpenForReading("list.dat", 2);
  EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(ChannelsTest, ReadOnlyLogIsRefusedEvenForRoot) {
  MakeFile("tirloska.log", "old", /*readOnly=*/true);
  OpenForAppend("tirloska.log", 1);
  EXPECT_EQ(TakeCodes(), Codes{PATH_FILE_ACCESS_ERROR});
  WriteText(1, "x");  // the channel did not open
  EXPECT_EQ(TakeCodes(), Codes{BAD_FILE_NAME_OR_NUMBER});
  CloseAll();
  EXPECT_EQ(ReadFile("tirloska.log"), "old");
  OpenForReading("tirloska.log", 1);  // reading it is allowed
  EXPECT_TRUE(TakeCodes().empty());
}

// Each failure of the list, caused for real, with what is left behind.
TEST_F(ChannelsTest, FailuresOfOpening) {
  MakeFile("list.dat", "x\r\n");
  MakeFile("drive/file", "f");
  MakeDirectory("drive/dir");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  struct Case {
    const char* label;
    bool append;
    const char* name;
    int channel;
    int code;
  };
  const Case cases[] = {
      {"channel 0", false, "list.dat", 0, BAD_FILE_NAME_OR_NUMBER},
      {"channel 256", true, "list.dat", 256, BAD_FILE_NAME_OR_NUMBER},
      {"negative channel", false, "list.dat", -1, BAD_FILE_NAME_OR_NUMBER},
      {"empty name", true, "", 3, BAD_FILE_NAME_OR_NUMBER},
      {"wildcard", true, "*.log", 3, BAD_FILE_NAME},
      {"question mark", false, "list.da?", 3, BAD_FILE_NAME},
      {"double quote", true, "a\"b", 3, BAD_FILE_NAME},
      {"control character", true, "a\tb", 3, BAD_FILE_NAME},
      {"empty part", true, "D:\\dir\\\\x", 3, BAD_FILE_NAME},
      {"trailing separator", true, "D:\\dir\\", 3, BAD_FILE_NAME},
      {"missing file", false, "missing.dat", 3, FILE_NOT_FOUND},
      {"missing directory, reading", false, "D:\\nodir\\x", 3, PATH_NOT_FOUND},
      {"missing directory, appending", true, "D:\\nodir\\x", 3, PATH_NOT_FOUND},
      {"a file on the way", true, "D:\\file\\x", 3, PATH_NOT_FOUND},
      {"missing drive, full path", true, "Q:\\x", 3, PATH_NOT_FOUND},
      {"missing drive, relative", true, "Q:x", 3, DEVICE_UNAVAILABLE},
      {"a directory, appending", true, "D:\\dir", 3, PATH_FILE_ACCESS_ERROR},
      // What is read must be a regular file of the run's own.
      {"a directory, reading", false, "D:\\DIR", 3, PERMISSION_DENIED},
      {"a FIFO does not hang", false, "fifo", 3, PERMISSION_DENIED},
      // ... and what is written, a regular file of the run's own too.
      {"a FIFO, appending", true, "fifo", 3, PERMISSION_DENIED},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    if (test.append) {
      OpenForAppend(test.name, test.channel);
    } else {
      OpenForReading(test.name, test.channel);
    }
    EXPECT_EQ(TakeCodes(), Codes{test.code});
  }
  EXPECT_FALSE(Exists("drive/nodir"));
  EXPECT_FALSE(Exists("missing.dat"));
  CloseAll();
  EXPECT_TRUE(TakeCodes().empty());
}

// What is read steers the run, so it must be the run's own: a regular file of the effective
// user, never through a link. Anything else is refused with 70 and never read.
TEST_F(ChannelsTest, ReadingTakesOnlyTheRunsOwnRegularFile) {
  MakeFile("own.dat", "D:\\mine\r\n");
  MakeFile("theirs.dat", "D:\\docs\\*.*\r\n");
  MakeFile("THEIRS2.DAT", "D:\\docs\\thesis.tex\r\n");
  ASSERT_EQ(symlink("own.dat", Path("link.dat").c_str()), 0);
  const bool root = geteuid() == 0;
  if (root) {
    // Another user's files, as root can make them.
    ASSERT_EQ(chown(Path("theirs.dat").c_str(), 12345, 12345), 0);
    ASSERT_EQ(chown(Path("THEIRS2.DAT").c_str(), 12345, 12345), 0);
  }
  struct Case {
    const char* name;
    int code;  // 0: read
  };
  const Case cases[] = {
      {"own.dat", 0},
      {"OWN.DAT", 0},
      {"link.dat", PERMISSION_DENIED},
      {"theirs.dat", root ? PERMISSION_DENIED : 0},
      {"theirs2.dat", root ? PERMISSION_DENIED : 0},  // found in another letter case
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OpenForReading(test.name, 2);
    if (test.code == 0) {
      EXPECT_TRUE(TakeCodes().empty());
      EXPECT_FALSE(ReadItem(2).Empty());
    } else {
      EXPECT_EQ(TakeCodes(), Codes{test.code});
      ReadItem(2);  // the channel did not open
      EXPECT_EQ(TakeCodes(), Codes{BAD_FILE_NAME_OR_NUMBER});
    }
    CloseAll();
    EXPECT_TRUE(TakeCodes().empty());
  }
  // Nor is another user's file written to.
  if (root) {
    OpenForAppend("theirs.dat", 1);
    WriteText(1, "x");
    CloseAll();
    EXPECT_EQ(TakeCodes(), (Codes{PERMISSION_DENIED, BAD_FILE_NAME_OR_NUMBER}));
    EXPECT_EQ(ReadFile("theirs.dat"), "D:\\docs\\*.*\r\n");
  } else {
    GTEST_SKIP() << "the cases of another user's files need root, to chown them";
  }
}

// A failure the run may end on carries its reason in host terms: the file, its absolute
// directory and the reason.
TEST_F(ChannelsTest, FailuresNamedInHostTerms) {
  MakeFile("theirs.dat", "D:\\docs\\*.*\r\n");
  MakeFile("tirloska.log", "old", /*readOnly=*/true);
  MakeDirectory("drive/dir");
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(Path("theirs.dat").c_str(), 12345, 12345), 0);
  }
  // Root may open a file without write permission, so our layer refuses it by its mode; an
  // ordinary user meets the host's own refusal first. The host says which this run gets.
  std::string readOnly = "cannot append to tirloska.log in " + work_ + ": the file is read-only";
  const int probe = open(Path("tirloska.log").c_str(), O_WRONLY | O_APPEND);
  if (probe >= 0) {
    close(probe);
  } else {
    readOnly = "cannot open tirloska.log in " + work_ + ": " + std::strerror(errno);
  }
  struct Case {
    bool append;
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {false, "missing.dat", "cannot open missing.dat in " + work_ + ": No such file or directory"},
      {false, "D:\\dir", "dir in " + Path("drive") + " is not a regular file; not read"},
      {true, "tirloska.log", readOnly},
      {false, root ? "theirs.dat" : "D:\\dir",
       root ? "theirs.dat in " + work_ + " is owned by another user (uid 12345); not read"
            : "dir in " + Path("drive") + " is not a regular file; not read"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (test.append) {
      OpenForAppend(test.name, 1);
    } else {
      OpenForReading(test.name, 1);
    }
    EXPECT_EQ(TakeCodes().size(), 1u);
    EXPECT_EQ(ReportedReason(Path("err")), "tirloska: " + test.reason + "\n");
  }
}

// A full disk, too (a test of its own: an ordinary user cannot mount the small file system
// it needs, and the cases above must not be skipped with it).
TEST_F(ChannelsTest, FullDiskNamedInHostTerms) {
  Mounts small;
  if (!small.Tmpfs(Path("small"), "16k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  SetDrive('S', "small");
  OpenForAppend("S:\\tirloska.log", 1);
  for (int i = 0; i < 1000 && TakeCodes().empty(); ++i) WriteText(1, Text(std::string(100, 'x')));
  EXPECT_EQ(ReportedReason(Path("err")), "tirloska: cannot write tirloska.log in " + Path("small") +
                                             ": No space left on device\n");
}

TEST_F(ChannelsTest, FilesAlreadyOpen) {
  MakeFile("tirloska.log", "old");
  OpenForReading("tirloska.log", 2);
  OpenForAppend("TIRLOSKA.log", 1);  // the same file through another spelling
  EXPECT_EQ(TakeCodes(), Codes{FILE_ALREADY_OPEN});
  OpenForReading("tirloska.log", 3);  // reading twice is allowed
  EXPECT_TRUE(TakeCodes().empty());
  OpenForReading("tirloska.log", 2);  // the channel is in use
  EXPECT_EQ(TakeCodes(), Codes{FILE_ALREADY_OPEN});
  OpenForAppend("other.log", 2);
  EXPECT_EQ(TakeCodes(), Codes{FILE_ALREADY_OPEN});
  EXPECT_FALSE(Exists("other.log"));
  // A file with a second name is not the run's own, open or not: what is written to it
  // would be written to the other name too.
  ASSERT_EQ(link(Path("tirloska.log").c_str(), Path("drive/hard.log").c_str()), 0);
  OpenForAppend("D:\\hard.log", 1);
  OpenForReading("D:\\hard.log", 4);
  EXPECT_EQ(TakeCodes(), (Codes{PERMISSION_DENIED, PERMISSION_DENIED}));
}

TEST_F(ChannelsTest, WrongModeAndClosedChannels) {
  MakeFile("list.dat", "x\r\n");
  OpenForReading("list.dat", 2);
  OpenForAppend("tirloska.log", 1);
  WriteText(2, "x");
  WriteLine(2, "x");
  AtEndOfFile(1);
  ReadItem(1);
  EXPECT_EQ(TakeCodes(), (Codes{BAD_FILE_MODE, BAD_FILE_MODE, BAD_FILE_MODE, BAD_FILE_MODE}));
  for (int channel : {3, 0, 256}) {
    WriteText(channel, "x");
    WriteLine(channel, "x");
    // Resumed, each returns the value its declaration names.
    EXPECT_TRUE(AtEndOfFile(channel));
    EXPECT_EQ(ReadItem(channel), Text(""));
    EXPECT_EQ(FileLength(channel), -1);
    EXPECT_EQ(TakeCodes(), Codes(5, BAD_FILE_NAME_OR_NUMBER)) << channel;
  }
  CloseAll();
  EXPECT_EQ(ReadFile("list.dat"), "x\r\n");
  EXPECT_EQ(ReadFile("tirloska.log"), "");
  EXPECT_TRUE(TakeCodes().empty());
}

TEST_F(ChannelsTest, TooManyFiles) {
  MakeFile("list.dat", "x\r\n");
  std::vector<int> held;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  OpenForReading("list.dat", 2);
  const Codes codes = TakeCodes();
  for (int fd : held) close(fd);
  EXPECT_EQ(codes, Codes{TOO_MANY_FILES});
  OpenForReading("list.dat", 2);
  EXPECT_TRUE(TakeCodes().empty());
}

// A write-out that fails closes the channel where it stood: CloseAll then has nothing to
// fail on, and the bytes that did fit are there, never a NUL byte.
TEST_F(ChannelsTest, FullDiskAtWriteOut) {
  for (const char* size : {"64k", "512k"}) {
    SCOPED_TRACE(size);
    Mounts small;
    if (!small.Tmpfs(Path("small"), size)) GTEST_SKIP() << "cannot mount a tmpfs here";
    SetDrive('S', "small");
    OpenForAppend("S:\\tirloska.log", 1);
    std::vector<int> codes;
    int writes = 0;
    while (codes.empty() && writes < 10000) {
      WriteText(1, Text(std::string(100, 'x')));
      ++writes;
      codes = TakeCodes();
    }
    EXPECT_EQ(codes, Codes{DISK_FULL});
    WriteText(1, "more");
    EXPECT_EQ(TakeCodes(), Codes{BAD_FILE_NAME_OR_NUMBER});
    CloseAll();
    EXPECT_TRUE(TakeCodes().empty());
    const std::string kept = ReadFile("small/tirloska.log");
    EXPECT_EQ(kept, std::string(kept.size(), 'x'));
    EXPECT_GE(kept.size(), std::stoul(size) * 1024 / 2);
  }
}

// The log is plain text at every moment: a reader meanwhile sees exactly the bytes written
// out so far (the buffer alone is not out yet), never a NUL byte; the length a run is given
// is what it wrote.
TEST_F(ChannelsTest, EveryWriteOutIsTheFileAsItStands) {
  std::string expected(5000, 'o');
  MakeFile("tirloska.log", expected);
  OpenForAppend("tirloska.log", 1);
  for (int line = 0; line < 30000; ++line) {  // about a megabyte
    const std::string text = "C:\\DIR\\FILE" + std::to_string(line) + ".BAK...............";
    WriteLine(1, Text(text));
    expected += text + "\r\n";
    if (line % 3000 == 0) {
      const std::string seen = ReadFile("tirloska.log");
      EXPECT_EQ(seen, expected.substr(0, seen.size()));
      EXPECT_LT(expected.size() - seen.size(), 512u);
      EXPECT_EQ(FileLength(1), static_cast<std::int32_t>(expected.size()));
    }
  }
  CloseAll();
  EXPECT_TRUE(TakeCodes().empty());
  EXPECT_EQ(ReadFile("tirloska.log"), expected);
}

// The log shortened by its owner while it is open (logrotate's copytruncate, `: > log`),
// also while the Ctrl-Z tail is being written over: what follows is written from where the
// file now ends, with no hole of NUL bytes before it.
TEST_F(ChannelsTest, ShortenedMeanwhileGoesOnFromItsEnd) {
  struct Case {
    const char* label;
    std::string before;
    off_t cutTo;
    std::string after;  // with "new" and "more" written out after the cut
  };
  const Case cases[] = {
      {"emptied", "old\r\n", 0, "newmore"},
      {"shortened", "old\r\nolder\r\n", 5, "old\r\nnewmore"},
      {"emptied over a Ctrl-Z tail", "old\r\n\x1A\x1A\x1A", 0, "newmore"},
      {"cut inside the Ctrl-Z tail", "old\r\n\x1A\x1A\x1A\x1A", 6, "old\r\nnewmore"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    MakeFile("tirloska.log", test.before);
    OpenForAppend("tirloska.log", 1);
    ASSERT_EQ(truncate(Path("tirloska.log").c_str(), test.cutTo), 0);
    WriteText(1, "new");
    WriteOutAppendingChannels();
    WriteText(1, "more");
    CloseAll();
    EXPECT_TRUE(TakeCodes().empty());
    EXPECT_EQ(ReadFile("tirloska.log"), test.after);
  }
}

// A file-size limit (RLIMIT_FSIZE) is a full disk: the log keeps what fits below it, and the
// only SIGXFSZ is the one of the write() past the limit (which the program ignores). In a child,
// whose limit and signals are its own.
TEST_F(ChannelsTest, FileSizeLimitIsAFullDisk) {
  constexpr rlim_t LIMIT = 200 * 1024;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static volatile sig_atomic_t signals = 0;
    signal(SIGXFSZ, [](int) { signals = signals + 1; });
    const rlimit limit{LIMIT, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    OpenForAppend("tirloska.log", 1);
    std::vector<int> codes;
    for (int writes = 0; codes.empty() && writes < 3000; ++writes) {
      WriteText(1, Text(std::string(100, 'x')));
      codes = TakeCodes();
    }
    CloseAll();
    const bool asExpected = codes == Codes{DISK_FULL} && TakeCodes().empty() && signals == 1;
    if (!asExpected) std::fprintf(stderr, "codes %zu, SIGXFSZ %d\n", codes.size(), int(signals));
    _exit(asExpected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile("tirloska.log"), std::string(LIMIT, 'x'));
}

TEST_F(ChannelsTest, FullDiskAtCloseAll) {
  Mounts small;
  if (!FullDrive(small, 'E', "full")) GTEST_SKIP() << "cannot mount a tmpfs here";
  OpenForAppend("E:\\full.log", 1);
  OpenForAppend("tirloska.log", 2);
  WriteText(1, "lost");
  WriteText(2, "kept");
  CloseAll();  // every channel is closed; the first failure is handed on
  EXPECT_EQ(TakeCodes(), Codes{DISK_FULL});
  EXPECT_EQ(ReadFile("tirloska.log"), "kept");
  WriteText(1, "x");
  EXPECT_EQ(TakeCodes(), Codes{BAD_FILE_NAME_OR_NUMBER});
}

TEST_F(ChannelsTest, ReadOnlyFileSystem) {
  MakeDirectory("source");
  MakeFile("source/tirloska.log", "old");
  Mounts readOnly;
  if (!readOnly.ReadOnlyBind(Path("source"), Path("ro"))) GTEST_SKIP() << "cannot bind-mount";
  SetDrive('R', "ro");
  OpenForAppend("R:\\tirloska.log", 1);
  OpenForAppend("R:\\new.log", 1);
  EXPECT_EQ(TakeCodes(), (Codes{PERMISSION_DENIED, PERMISSION_DENIED}));
  OpenForReading("R:\\TIRLOSKA.LOG", 1);
  EXPECT_EQ(ReadItem(1), Text("old"));
  EXPECT_TRUE(TakeCodes().empty());
}

// What is written is never written through a link, whether it leads out of the drive or
// stays inside it: a link planted at the log's name would send the records elsewhere.
TEST_F(ChannelsTest, LinkAsTheFileIsNeverWrittenThrough) {
  MakeFile("outside.log", "outside");
  MakeFile("drive/inside.log", "inside");
  ASSERT_EQ(symlink("../outside.log", Path("drive/out.log").c_str()), 0);
  ASSERT_EQ(symlink("inside.log", Path("drive/in.log").c_str()), 0);
  OpenForAppend("D:\\out.log", 1);
  OpenForAppend("D:\\in.log", 1);
  WriteText(1, "+");
  CloseAll();
  EXPECT_EQ(TakeCodes(), (Codes{PERMISSION_DENIED, PERMISSION_DENIED, BAD_FILE_NAME_OR_NUMBER}));
  EXPECT_EQ(ReadFile("outside.log"), "outside");
  EXPECT_EQ(ReadFile("drive/inside.log"), "inside");
}
}  // namespace

namespace {
// A run that ends without closing its channels still leaves what it wrote on disk.
TEST_F(ChannelsTest, BuffersAreWrittenWhenTheRunEnds) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PrepareEnds();  // as the program does first: the exit handlers in their order
    OpenForAppend("tirloska.log", 1);
    WriteLine(1, "written at exit");
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ReadFile("tirloska.log"), "written at exit\r\n");
}
}  // namespace
