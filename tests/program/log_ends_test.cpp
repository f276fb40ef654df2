// The log as others meet it while a run writes it: plain text at every moment, each line in
// the file before its file goes, read as it comes by a reader in another process; a run
// killed at any point leaves every deleted file's line and no NUL byte, and the next run
// appends after it; the log shortened by its owner mid-run is written on from its new end;
// a disk that fills up in the middle of a run ends it through the shutdown, with every
// deleted file logged.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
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
    // What the killed run left: its lines, the last perhaps without its status.
    const std::string killed = run.Log();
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
    const ProgramResult next = run.Run({"c"});
    ASSERT_EQ(next.exitStatus, 0);
    EXPECT_EQ(run.Log(), killed + nextGroup + PassTrailer());
    for (const Listed& file : files) EXPECT_FALSE(run.DriveHas(file.host)) << file.host;
  }
}

// The signals that end a run as Ctrl+Break does, sent in the middle of a pass: the log is
// what a clean run writes, up to where the signal came.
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
  }
}

TEST(LogEndsTest, DiskFullInTheMiddleEndsThroughTheShutdown) {
  constexpr int FILES = 8000;
  ProgramFixture run;
  Mounts small;
  // The listing fits, the log does not: write() fills what is left.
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
// A reader in another process follows the log as `tail -f` does, from its watch: every
// line is there when its file goes (each deletion is looked for in what was read by then),
// no NUL byte is ever read, and what was read is the log the run leaves.
TEST(LogEndsTest, ReadAsItComesByAnotherProcess) {
  constexpr int FILES = 20000;
  ProgramFixture run;
  run.WriteWork("tirloska.log", EARLIER);
  const std::vector<Listed> files = MakeFiles(run, FILES);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  const int logWatch = inotify_add_watch(watch, run.work().c_str(), IN_MODIFY | IN_CLOSE_WRITE);
  for (const char* directory : {"d0", "d1", "d2", "d3"}) {
    inotify_add_watch(watch, (run.drive() + "/" + directory).c_str(), IN_DELETE);
  }
  std::ifstream reader(run.work() + "/tirloska.log", std::ios::binary);
  std::string read;  // what the reader has read so far
  const auto readOn = [&] {
    reader.clear();
    char bytes[65536];
    while (reader.read(bytes, sizeof bytes) || reader.gcount() > 0) {
      read.append(bytes, static_cast<std::size_t>(reader.gcount()));
    }
  };
  BackgroundRun program(run, {});
  std::size_t lookedAt = 0;  // deletions come in the listing's order: found from here on
  int seenGone = 0;
  bool overflowed = false;
  bool closed = false;
  // Until the log is closed, or (should the watch's queue have overflowed) the run has ended.
  while (!closed) {
    pollfd ready{watch, POLLIN, 0};
    if (poll(&ready, 1, 200) == 0) {
      siginfo_t ended{};
      if (waitid(P_PID, static_cast<id_t>(program.Pid()), &ended, WEXITED | WNOHANG | WNOWAIT) ==
              0 &&
          ended.si_pid != 0) {
        break;
      }
      continue;
    }
    alignas(inotify_event) char events[65536];
    const ssize_t got = ::read(watch, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed = true;
      const std::string name = event->len > 0 ? event->name : "";
      if (event->wd == logWatch) {
        if (name == "tirloska.log" && (event->mask & IN_CLOSE_WRITE) != 0) closed = true;
        continue;
      }
      if ((event->mask & IN_DELETE) == 0) continue;
      readOn();
      const std::size_t found = read.find("\\" + name + DOTS, lookedAt);
      ASSERT_NE(found, std::string::npos) << name << " went before the reader saw its line";
      lookedAt = found;
      ++seenGone;
    }
  }
  readOn();
  close(watch);
  ASSERT_EQ(program.ContinueToTheEnd(), 0) << program.Output();
  EXPECT_EQ(read.find('\0'), std::string::npos);
  std::string whole = EARLIER + PassHeader();
  for (const Listed& file : files) whole += file.path + DELETED;
  EXPECT_EQ(read, whole + PassTrailer());
  EXPECT_EQ(run.Log(), read);
  if (!overflowed) {
    EXPECT_EQ(seenGone, FILES);
  }
}

// The log emptied by its owner in the middle of a run (`: > tirloska.log`, as logrotate's
// copytruncate does): the run goes on to its end, and the log then holds what was written
// after the cut, from the file's start, with every file deleted since named and no NUL byte.
TEST(LogEndsTest, ShortenedByItsOwnerMidRun) {
  constexpr int FILES = 3000;
  ProgramFixture run;
  run.WriteWork("tirloska.log", EARLIER);
  const std::vector<Listed> files = MakeFiles(run, FILES);
  BackgroundRun program(run, {});
  ASSERT_TRUE(program.StopOnceTheLogHolds(files[FILES / 2].path + DOTS)) << program.Output();
  ASSERT_EQ(truncate((run.work() + "/tirloska.log").c_str(), 0), 0);
  int leftBefore = 0;
  for (const Listed& file : files) leftBefore += run.DriveHas(file.host) ? 1 : 0;
  ASSERT_EQ(program.ContinueToTheEnd(), 0) << program.Output();
  const std::string log = run.Log();
  EXPECT_EQ(log.find('\0'), std::string::npos);
  std::string whole = EARLIER + PassHeader();
  for (const Listed& file : files) whole += file.path + DELETED;
  whole += PassTrailer();
  ASSERT_LE(log.size(), whole.size());
  EXPECT_EQ(whole.substr(whole.size() - log.size()), log);
  for (const Listed& file : files) EXPECT_FALSE(run.DriveHas(file.host)) << file.host;
  // Every file that went after the cut is named (the one in flight at the stop may have had
  // its line written before the cut).
  for (int i = FILES - leftBefore + 1; i < FILES; ++i) {
    EXPECT_NE(log.find(files[i].path + DELETED), std::string::npos) << files[i].path;
  }
}
}  // namespace
