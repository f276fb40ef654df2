// Two runs in one current directory: the second ends at once with the failure report of 70
// and touches nothing, so the log stays the record of the run that holds the directory, and
// says after its report which run holds it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/program/other_users.h"
#include "tests/program/program_run.h"

namespace fs = std::filesystem;

namespace {
const std::string REPORT = "Permission denied in line 0 of module TIRLOSKA";

class OneRunTest : public ::testing::Test {
 protected:
  OneRunTest() {
    fs::create_directory(otherDrive());
    for (int i = 0; i < 40; ++i) {
      // Appended, not "d" + ...: GCC 12 warns falsely of an overlap there at -O3.
      fixture.MakeFile(std::string("d")
                           .append(std::to_string(i % 4))
                           .append("/f")
                           .append(std::to_string(i))
                           .append(".bak"));
      std::ofstream(otherDrive() + "/e" + std::to_string(i) + ".bak") << "x";
    }
    fixture.MakeFile("ro.bak", "x", true);
    initial = FilesNow();
  }

  std::string otherDrive() const { return fixture.root() + "/other"; }
  std::map<std::string, std::string> Drives() const {
    return {{"DOS_DRIVE_C", "\x01unset"},
            {"DOS_DRIVE_D", fixture.drive()},
            {"DOS_DRIVE_E", otherDrive()}};
  }

  // The host path of a listed DOS path on D: or E:.
  std::string HostPath(const std::string& dos) const {
    std::string path = (dos[0] == 'D' ? fixture.drive() : otherDrive()) + dos.substr(2);
    for (char& c : path) c = c == '\\' ? '/' : c;
    return path;
  }

  // Every file the log calls "Deleted" is gone, every other file is still there.
  void ExpectLogMatchesDrives() const {
    std::set<std::string> deleted;
    std::istringstream lines(fixture.Log());
    const std::string status = "...............Deleted\r";
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > status.size() &&
          line.compare(line.size() - status.size(), status.size(), status) == 0) {
        deleted.insert(HostPath(line.substr(0, line.size() - status.size())));
      }
    }
    for (const std::string& path : initial) {
      EXPECT_EQ(fs::exists(path), deleted.count(path) == 0) << path;
    }
    for (const std::string& path : deleted) EXPECT_EQ(initial.count(path), 1U) << path;
  }

  std::set<std::string> FilesNow() const {
    std::set<std::string> files;
    for (const std::string& top : {fixture.drive(), otherDrive()}) {
      for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (!entry.is_directory()) files.insert(entry.path().string());
      }
    }
    return files;
  }

  ProgramFixture fixture;
  std::set<std::string> initial;
};

TEST_F(OneRunTest, ASecondRunMeetingTheFirstTouchesNothing) {
  // The first run's interpreter says it has started, then waits for the word to go on: the
  // first run holds the directory while the second is started.
  const std::string doscmd = fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd";
  const std::string gate = fixture.root() + "/gated-comspec";
  std::ofstream(gate) << "#!/bin/sh\n: > started\nwhile [ ! -e go ]; do sleep 0.01; done\n"
                      << "exec '" << doscmd << "' \"$@\"\n";
  fs::permissions(gate, fs::perms::owner_all);
  fixture.WriteWork("tirloska.log", "an earlier run\r\n");
  std::map<std::string, std::string> firstEnv = Drives();
  firstEnv["COMSPEC"] = gate;
  auto first = std::async(std::launch::async, [&] { return fixture.Run({"d"}, "", firstEnv); });
  while (!fixture.WorkHas("started")) {
    ASSERT_NE(first.wait_for(std::chrono::milliseconds(10)), std::future_status::ready)
        << "the first run ended before its interpreter started";
  }

  const ProgramResult second = fixture.Run({"e"}, "", Drives());
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_NE(second.output.find(REPORT), std::string::npos) << second.output;
  EXPECT_EQ(fixture.Log(), "an earlier run\r\n");
  EXPECT_EQ(FilesNow(), initial);

  fixture.WriteWork("go", "");
  const ProgramResult result = first.get();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("41 Files Processed"), std::string::npos) << result.output;
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  ExpectLogMatchesDrives();
}

// Where the lock lies: the user's runtime directory when XDG_RUNTIME_DIR names one that is
// the user's own with mode 0700, else /tmp/tirloska-UID, which stands after the run, the
// user's own and 0700 (no run removes it: another user could take the name meanwhile).
TEST_F(OneRunTest, TheLockPlaceIsKept) {
  const std::string doscmd = fs::path(TIRLOSKA_BINARY).parent_path() / "doscmd";
  const std::string gate = fixture.root() + "/gated-comspec";
  std::ofstream(gate) << "#!/bin/sh\n: > started\nwhile [ ! -e go ]; do sleep 0.01; done\n"
                      << "exec '" << doscmd << "' \"$@\"\n";
  fs::permissions(gate, fs::perms::owner_all);
  struct stat work {};
  ASSERT_EQ(::stat(fixture.work().c_str(), &work), 0);
  const std::string lockName =
      "tirloska-" + std::to_string(work.st_dev) + "-" + std::to_string(work.st_ino) + ".lock";
  const std::string tmpPlace = "/tmp/tirloska-" + std::to_string(::geteuid());
  const std::string runtime = fixture.root() + "/runtime";
  struct Case {
    const char* label;
    int mode;        // of the runtime directory; 0: XDG_RUNTIME_DIR unset
    bool inRuntime;  // the lock is there, else in /tmp/tirloska-UID
  };
  for (const Case& test :
       {Case{"no runtime directory", 0, false}, Case{"the user's own, 0700", 0700, true},
        Case{"readable by others", 0755, false}}) {
    SCOPED_TRACE(test.label);
    std::map<std::string, std::string> env = Drives();
    env["COMSPEC"] = gate;
    if (test.mode != 0) {
      fs::create_directory(runtime);
      ASSERT_EQ(::chmod(runtime.c_str(), static_cast<mode_t>(test.mode)), 0);
      env["XDG_RUNTIME_DIR"] = runtime;
    }
    fs::remove(fixture.work() + "/started");
    fs::remove(fixture.work() + "/go");
    auto run = std::async(std::launch::async, [&] { return fixture.Run({"d"}, "", env); });
    while (!fixture.WorkHas("started")) {
      ASSERT_NE(run.wait_for(std::chrono::milliseconds(10)), std::future_status::ready)
          << "the run ended before its interpreter started";
    }
    const std::string place = test.inRuntime ? runtime : tmpPlace;
    EXPECT_TRUE(fs::exists(place + "/" + lockName)) << place;
    if (test.mode != 0 && !test.inRuntime) {
      EXPECT_FALSE(fs::exists(runtime + "/" + lockName));
    }
    fixture.WriteWork("go", "");
    EXPECT_EQ(run.get().exitStatus, 0);
    EXPECT_FALSE(fs::exists(place + "/" + lockName));
    struct stat kept {};
    ASSERT_EQ(::lstat(tmpPlace.c_str(), &kept), 0) << "the lock place in /tmp is gone";
    EXPECT_TRUE(S_ISDIR(kept.st_mode));
    EXPECT_EQ(kept.st_uid, ::geteuid());
    EXPECT_EQ(kept.st_mode & 07777, 0700u);
    fs::remove_all(runtime);
  }
}

TEST_F(OneRunTest, TwoRunsStartedTogether) {
  // Whichever comes second, if they overlap at all, ends with the report; each file the log
  // calls deleted is gone and each file gone is in the log.
  auto onD = std::async(std::launch::async, [&] { return fixture.Run({"d"}, "", Drives()); });
  auto onE = std::async(std::launch::async, [&] { return fixture.Run({"e"}, "", Drives()); });
  const ProgramResult d = onD.get();
  const ProgramResult e = onE.get();
  EXPECT_EQ(d.exitStatus, 0);
  EXPECT_EQ(e.exitStatus, 0);
  const bool dRefused = d.output.find(REPORT) != std::string::npos;
  const bool eRefused = e.output.find(REPORT) != std::string::npos;
  EXPECT_FALSE(dRefused && eRefused);
  EXPECT_EQ(d.output.find("41 Files Processed") != std::string::npos, !dRefused) << d.output;
  EXPECT_EQ(e.output.find("40 Files Processed") != std::string::npos, !eRefused) << e.output;
  EXPECT_FALSE(fixture.WorkHas("tirloska.dat"));
  ExpectLogMatchesDrives();
}

// A second run in a directory another run of the user holds says so, in host terms, with
// the pid of the run that holds it, after its report.
TEST(HostReasonTest, AnotherRunHoldsTheDirectory) {
  ProgramFixture fixture;
  const std::string holder = fixture.root() + "/holder";
  const std::string go = fixture.root() + "/go";
  const std::string gate = fixture.root() + "/gate.sh";
  WriteFile(gate,
            "#!/bin/sh\necho $PPID > '" + holder + "'\nwhile [ ! -e '" + go +
                "' ]; do sleep 0.01; done\nexit 0\n",
            0755);
  auto first = std::async(std::launch::async, [&] {
    return fixture.Run({"c"}, "", {{"COMSPEC", gate}});
  });
  std::string pid;
  while ((pid = ReadFile(holder)).empty() || pid.back() != '\n') {
    ASSERT_NE(first.wait_for(std::chrono::milliseconds(10)), std::future_status::ready)
        << "the first run ended before its interpreter started";
  }
  pid.pop_back();
  const ProgramResult result = fixture.Run({"c"});
  WriteFile(go, "");
  first.get();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.output.find("Permission denied in line 0"), std::string::npos) << result.output;
  const std::string line =
      "tirloska: another tirloska run (pid " + pid + ") holds " + fixture.work() + "\n";
  ASSERT_GE(result.errors.size(), line.size()) << result.errors;
  EXPECT_EQ(result.errors.substr(result.errors.size() - line.size()), line);
}
}  // namespace
