// Every host call of a whole pass made to fail in turn, with each errno that matters: the
// run must end with exit 0, the log must be the old log plus a prefix of what a clean run
// writes, no file may be deleted that the log does not show, and the listing must be gone
// unless the road that was taken leaves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/program_run.h"

namespace {
// Two files in sub/, so that the pass keeps that directory and its watches are swept too.
const char* const FILES[] = {"A.BAK", "b.bak", "sub/c.bak", "sub/e.bak", "sub/deep/d.Bak"};
const char* const LOG_PATHS[] = {"C:\\A.BAK", "C:\\b.bak", "C:\\sub\\c.bak", "C:\\sub\\e.bak",
                                 "C:\\sub\\deep\\d.Bak"};
// An earlier log (4000 bytes) that this run's lines are appended to.
std::string EarlierLog() {
  std::string log;
  for (int line = 0; line < 250; ++line) log += "an earlier run\r\n";
  return log;
}
const std::string OLD_LOG = EarlierLog();

void MakeTree(ProgramFixture& fixture) {
  for (const char* file : FILES) fixture.MakeFile(file, "data", std::string(file) == "b.bak");
  fixture.MakeFile("keep.txt");
  fixture.WriteWork("tirloska.log", OLD_LOG);
}

// The errnos each kind of host call really gives, and the kinds whose every caller makes an
// interrupted call again (host_calls.def).
const std::map<std::string, std::vector<const char*>> ERRORS = {
#define HOST_FAULT_KIND(kind, name, retried, ...) {name, {__VA_ARGS__}},
#include "platform/host/host_calls.def"
};
const std::set<std::string> RETRIED = {
#define HOST_FAULT_KIND(kind, name, retried, ...) retried ? name : "",
#include "platform/host/host_calls.def"
};

// A refused deletion is a status the log may show for any file; compare the rest exactly.
std::string WithoutStatuses(std::string log) {
  for (const char* status :
       {"...............Deleted\r\n", "............... SYSTEM FILE, Not Deleted!\r\n"}) {
    for (std::size_t at; (at = log.find(status)) != std::string::npos;) {
      log.replace(at, std::string(status).size(), "...............<status>\r\n");
    }
  }
  return log;
}

// A log group of one tree with its file lines put in the order doscmd lists them on `drive`,
// another tree of the same names, whose inode numbers may order them otherwise.
std::string InListingOrderOf(const std::string& group, const std::string& drive) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < group.size();) {
    const std::size_t end = std::min(group.find("\r\n", at), group.size());
    lines.push_back(group.substr(at, end + 2 - at));
    at = end + 2;
  }
  std::map<std::string, std::string> byPath;
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("C:\\", 0) != 0) continue;
    byPath[lines[i].substr(0, lines[i].find("..............."))] = lines[i];
    places.push_back(i);
  }
  std::vector<std::string> paths;
  for (const auto& [path, line] : byPath) paths.push_back(path);
  paths = DrivePathsInListingOrder(drive, paths);
  for (std::size_t i = 0; i < places.size(); ++i) lines[places[i]] = byPath[paths[i]];
  std::string ordered;
  for (const std::string& line : lines) ordered += line;
  return ordered;
}

// The lines of standard error that say why a run ended: the program's own, but for the
// files it kept.
std::size_t ReasonLines(const std::string& errors) {
  std::size_t lines = 0;
  std::istringstream text(errors);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("tirloska: ", 0) == 0 && line.rfind("tirloska: kept ", 0) != 0) ++lines;
  }
  return lines;
}

std::map<std::string, int> ReadCounts(const std::string& text) {
  std::map<std::string, int> counts;
  std::istringstream lines(text);
  std::string kind;
  int count = 0;
  while (lines >> kind >> count) counts[kind] = count;
  return counts;
}

TEST(FaultSweepTest, EveryFailurePointEndsCleanly) {
  std::string cleanGroup;
  std::map<std::string, int> counts;
  {
    ProgramFixture fixture;
    MakeTree(fixture);
    const ProgramResult result =
        fixture.Run({"c"}, "", {{"TIRLOSKA_FAULT_COUNTS", fixture.root() + "/counts"}});
    ASSERT_EQ(result.exitStatus, 0);
    cleanGroup = fixture.Log().substr(OLD_LOG.size());
    ASSERT_NE(cleanGroup.find(" SYSTEM FILE, Not Deleted!"), std::string::npos) << cleanGroup;
    std::ifstream in(fixture.root() + "/counts");
    std::stringstream text;
    text << in.rdbuf();
    counts = ReadCounts(text.str());
  }
  ASSERT_FALSE(counts.empty()) << "this build has no fault injection";

  int points = 0;
  for (const auto& [kind, count] : counts) {
    for (int n = 1; n <= count; ++n) {
      const auto errors = ERRORS.find(kind);
      ASSERT_NE(errors, ERRORS.end()) << kind;
      for (const char* error : errors->second) {
        const std::string fault = kind + ":" + std::to_string(n) + ":" + error;
        SCOPED_TRACE(fault);
        ++points;
        ProgramFixture fixture;
        MakeTree(fixture);
        // Worked out before the run, while every file is there to be looked at.
        const std::string clean = InListingOrderOf(cleanGroup, fixture.drive());
        const std::string expected = WithoutStatuses(clean);
        const ProgramResult result = fixture.Run({"c"}, "", {{"TIRLOSKA_FAULT", fault}});
        EXPECT_EQ(result.exitStatus, 0);
        const std::string log = fixture.Log();
        // An interrupted call made again: the run is a clean run, the same log, no reason.
        if (std::string(error) == "EINTR" && RETRIED.count(kind) != 0) {
          EXPECT_EQ(log.substr(OLD_LOG.size()), clean);
          EXPECT_EQ(ReasonLines(result.errors), 0U) << result.errors;
          EXPECT_FALSE(fixture.WorkHas("tirloska.dat")) << result.output;
        }
        EXPECT_EQ(log.find('\0'), std::string::npos);
        ASSERT_EQ(log.substr(0, OLD_LOG.size()), OLD_LOG);
        const std::string gained = log.substr(OLD_LOG.size());
        const std::string got = WithoutStatuses(gained);
        EXPECT_EQ(expected.substr(0, got.size()), got) << "log gained: " << gained;
        for (std::size_t i = 0; i < std::size(FILES); ++i) {
          const std::string line = std::string(LOG_PATHS[i]) + "...............";
          const std::size_t at = gained.find(line);
          const bool deleted =
              at != std::string::npos && gained.compare(at + line.size(), 9, "Deleted\r\n") == 0;
          const bool inFlight = at != std::string::npos && at + line.size() == gained.size();
          if (!inFlight) {
            EXPECT_EQ(fixture.DriveHas(FILES[i]), !deleted) << FILES[i];
          }
        }
        EXPECT_TRUE(fixture.DriveHas("b.bak"));
        EXPECT_TRUE(fixture.DriveHas("keep.txt"));
        const bool reported =
            result.output.find(" in line 0 of module TIRLOSKA") != std::string::npos;
        // Whatever failed, a shutdown or a report says why on standard error, in one line.
        if (reported || result.output.find("unknown error, shutting down") != std::string::npos) {
          EXPECT_EQ(ReasonLines(result.errors), 1U) << result.errors;
        }
        // A refused removal (EACCES) resumes and leaves the listing; so does a failed report.
        if (!reported && std::string(error) != "EACCES") {
          EXPECT_FALSE(fixture.WorkHas("tirloska.dat")) << result.output;
        }
        if (kind == "cut") {
          ASSERT_EQ(fixture.Run({"c"}).exitStatus, 0);
          const std::string next = fixture.Log();
          EXPECT_EQ(next.substr(0, log.size()), log);
          EXPECT_EQ(next.find('\0'), std::string::npos);
        }
      }
    }
  }
  int calls = 0;
  std::string kinds;
  for (const auto& [kind, count] : counts) {
    calls += count;
    kinds += " " + kind + " " + std::to_string(count) + " x";
    for (const char* error : ERRORS.at(kind)) kinds += std::string(" ") + error;
    kinds += ";";
  }
  std::printf("swept %d host calls with every errno of their kind: %d failure points;%s\n", calls,
              points, kinds.c_str());
}
}  // namespace
