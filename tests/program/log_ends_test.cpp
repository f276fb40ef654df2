// The log's ends while it grows through space reserved ahead (a local file system): a run
// killed at any point leaves every deleted file's line in the log, and the next run writes
// over what the killed one had reserved, so that no NUL byte is left; a disk that fills up
// in the middle of a run ends it through the shutdown, with every deleted file logged.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/program/program_run.h"
#include "tests/support/mounts.h"

namespace {
const std::string SHUTDOWN = "unknown error, shutting down";
const std::string DOTS = "...............";
const std::string DELETED = DOTS + "Deleted\r\n";
const std::string EARLIER = "an earlier run\r\n";

struct Listed {
  std::string path;  // as the listing and the log name it
  std::string host;  // below the drive's root
};

// `files` files in four directories, in the listing's order.
std::vector<Listed> MakeFiles(ProgramFixture& run, int files) {
  std::vector<Listed> listed;
  for (int i = 0; i < files; ++i) {
    char directory[16];
    char name[32];
    std::snprintf(directory, sizeof directory, "d%d", i * 4 / files);
    std::snprintf(name, sizeof name, "f%05d.bak", i);
    listed.push_back(
        {std::string("C:\\") + directory + "\\" + name, std::string(directory) + "/" + name});
    run.MakeFile(listed.back().host);
  }
  // In the order doscmd lists them, which the files' inode numbers set.
  std::vector<std::string> paths;
  for (const Listed& file : listed) paths.push_back(file.path);
  paths = DrivePathsInListingOrder(run.drive(), paths);
  std::vector<Listed> ordered;
  for (const std::string& path : paths) {
    std::string host = path.substr(3);
    std::replace(host.begin(), host.end(), '\\', '/');
    ordered.push_back({path, host});
  }
  return ordered;
}

TEST(LogEndsTest, KilledAnywhereThenTheNextRun) {
  constexpr int FILES = 3000;
  // Early, in the middle and late, and a few drawn at random (seeded: the same each time).
  std::vector<int> points = {1, FILES / 2, FILES * 9 / 10};
  std::mt19937 random(28);
  for (int i = 0; i < 5; ++i) points.push_back(1 + static_cast<int>(random() % (FILES * 9 / 10)));
  for (const int point : points) {
    SCOPED_TRACE("killed once " + std::to_string(point) + " files were gone");
    ProgramFixture run;
    run.WriteWork("tirloska.log", EARLIER);
    const std::vector<Listed> files = MakeFiles(run, FILES);
    {
      BackgroundRun program(run, {});
      ASSERT_EQ(program.SignalOnceGone(point, SIGKILL), -1) << program.Output();
    }
    // What the killed run left: its lines, then perhaps the NUL bytes it had reserved.
    const std::string killed = run.LogSoFar();
    ASSERT_EQ(killed.substr(0, EARLIER.size()), EARLIER);
    EXPECT_EQ(killed.find('\0'), std::string::npos);
    std::string nextGroup = PassHeader();
    int gone = 0;
    for (const Listed& file : files) {
      if (run.DriveHas(file.host)) {
        nextGroup += file.path + DELETED;
      } else {
        ++gone;
        EXPECT_NE(killed.find("\r\n" + file.path + DOTS), std::string::npos) << file.path;
      }
    }
    EXPECT_GE(gone, point);
    std::printf("killed with %d of %d files gone: a reserved tail of %zu bytes\n", gone, FILES,
                run.Log().size() - killed.size());
    const ProgramResult next = run.Run({"c"});
    ASSERT_EQ(next.exitStatus, 0);
    EXPECT_EQ(run.Log(), killed + nextGroup + PassTrailer());
    for (const Listed& file : files) EXPECT_FALSE(run.DriveHas(file.host)) << file.host;
  }
}

// The signals that end a run as Ctrl+Break does, sent in the middle of a log that has
// reached its reserved windows: the run cuts the log to its real length on the way out.
TEST(LogEndsTest, BrokenOffBySignalsAtItsRealLength) {
  constexpr int FILES = 3000;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ProgramFixture run;
    run.WriteWork("tirloska.log", EARLIER);
    const std::vector<Listed> files = MakeFiles(run, FILES);
    {
      BackgroundRun program(run, {});
      ASSERT_EQ(program.SignalOnceGone(FILES / 2, signal), 0) << program.Output();
    }
    const std::string log = run.Log();
    EXPECT_EQ(log.find('\0'), std::string::npos);
    std::string whole = EARLIER + PassHeader();
    for (const Listed& file : files) whole += file.path + DELETED;
    EXPECT_EQ(log, whole.substr(0, log.size()));
    for (const Listed& file : files) {
      if (!run.DriveHas(file.host)) {
        EXPECT_NE(log.find("\r\n" + file.path + DOTS), std::string::npos) << file.path;
      }
    }
    EXPECT_GT(log.size(), 4096u);  // past the page it began in: through the windows
  }
}

TEST(LogEndsTest, DiskFullInTheMiddleEndsThroughTheShutdown) {
  constexpr int FILES = 8000;
  ProgramFixture run;
  Mounts small;
  // The listing fits, the log does not: the first window of the log is reserved, a later
  // one is refused, and write() fills what is left.
  if (!small.Tmpfs(run.work(), "256k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::vector<Listed> files = MakeFiles(run, FILES);
  const ProgramResult result = run.Run({"c"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find(SHUTDOWN), std::string::npos) << result.output.substr(0, 2000);
  const std::string log = run.Log();
  EXPECT_EQ(log.find('\0'), std::string::npos);
  std::string whole = PassHeader();
  for (const Listed& file : files) whole += file.path + DELETED;
  EXPECT_EQ(log, whole.substr(0, log.size()));
  EXPECT_LT(log.size(), whole.size() / 2);
  int left = 0;
  for (const Listed& file : files) {
    if (run.DriveHas(file.host)) {
      ++left;
    } else {
      EXPECT_NE(log.find("\r\n" + file.path + DOTS), std::string::npos) << file.path;
    }
  }
  EXPECT_GT(left, 0);
  EXPECT_FALSE(run.WorkHas("tirloska.dat"));
  std::printf("the disk was full with %d of %d files left: the log holds %zu bytes\n", left, FILES,
              log.size());
}
}  // namespace
