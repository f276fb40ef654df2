// The dry run against what it cannot do without: the listing alone (doscmd writing it to a
// file) plus one fstatat of each listed file. A tree of .bak files, FILES of them, PER_DIR to
// a directory; each of the three measured REPEATS times, taking turns, and the medians
// printed. Measures and reports; never fails.
//
//   bench/program/dry_run_bench [FILES [PER_DIR [REPEATS]]]      (100000 500 5)
//
// Run it on cores of its own (taskset -c 12-14 ...) on a quiet machine.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Runs argv with standard output into `output` (created anew), the environment plus `extra`;
// its wall time.
double Run(const std::vector<std::string>& argv, const std::string& output,
           const std::vector<std::string>& extra) {
  std::vector<std::string> envText;
  for (char** entry = environ; *entry != nullptr; ++entry) envText.emplace_back(*entry);
  envText.insert(envText.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
    std::perror(argp[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double took = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    std::fprintf(stderr, "%s ended with status %d\n", argp[0], status);
    std::exit(1);
  }
  return took;
}

// One fstatat of each listed path ("D:\DIR\NAME.BAK" lines), beneath the drive's root; its
// time, reading the listing included.
double StatEach(const std::string& root, const std::string& listing, std::size_t& count) {
  const auto start = Clock::now();
  const int base = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::ifstream in(listing, std::ios::binary);
  count = 0;
  struct stat status {};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string path = line.substr(3);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (fstatat(base, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) ++count;
  }
  close(base);
  return Seconds(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 100000;
  const std::size_t perDirectory = argc > 2 ? std::stoul(argv[2]) : 500;
  const int repeats = argc > 3 ? std::stoi(argv[3]) : 5;

  std::string scratch = "/tmp/dry-run-bench-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) return 1;
  const std::string drive = scratch + "/drive";
  fs::create_directory(drive);
  for (std::size_t made = 0, directory = 0; made < files; ++directory) {
    char name[32];
    std::snprintf(name, sizeof name, "d%05zu", directory);
    const std::string where = drive + "/" + name;
    fs::create_directory(where);
    for (std::size_t i = 0; i < perDirectory && made < files; ++i, ++made) {
      std::snprintf(name, sizeof name, "/f%05zu.bak", i);
      close(open((where + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
  }
  const std::string listing = scratch + "/listing";
  const std::vector<std::string> drives = {"DOS_DRIVE_D=" + drive};

  std::vector<double> listed, stated, sums, dry;
  std::size_t count = 0;
  for (int pass = 0; pass < repeats; ++pass) {
    const auto list = [&] {
      listed.push_back(Run({DOSCMD_BINARY, "/C", "dir D:\\*.bak /b /s"}, listing, drives));
      stated.push_back(StatEach(drive, listing, count));
      sums.push_back(listed.back() + stated.back());
    };
    const auto dryRun = [&] {
      dry.push_back(Run({TIRLOSKA_BINARY, "--dry-run", "d"}, "/dev/null",
                        {drives[0], std::string("COMSPEC=") + DOSCMD_BINARY}));
    };
    if (pass % 2 == 0) {
      list();
      dryRun();
    } else {
      dryRun();
      list();
    }
  }
  fs::remove_all(scratch);

  const double baseline = Median(sums);
  std::printf("%zu .bak files, %zu to a directory, %d runs each (medians)\n", files, perDirectory,
              repeats);
  std::printf("  listing alone (doscmd to a file)     %8.1f ms\n", Median(listed) * 1e3);
  std::printf("  one fstatat a listed file (%zu)  %8.1f ms\n", count, Median(stated) * 1e3);
  std::printf("  listing + fstatat                    %8.1f ms  %6.2f us a file\n", baseline * 1e3,
              baseline * 1e6 / static_cast<double>(files));
  std::printf("  tirloska --dry-run d > /dev/null     %8.1f ms  %6.2f us a file\n",
              Median(dry) * 1e3, Median(dry) * 1e6 / static_cast<double>(files));
  std::printf("  dry run / (listing + fstatat)        %8.2f\n", Median(dry) / baseline);
  return 0;
}
