// DeleteFiles in one directory of many entries: ten listed names among ENTRIES files, first
// with the host's exact spelling (as doscmd lists them), then in another letter case, which
// makes each name a scan of the whole directory. The scale check of the deletion; the
// listing's own walk of such a directory is benchmarked under bench/doscmd.
//
//   big_directory_bench [ENTRIES]   (default 1000000; the tree is made under $TMPDIR)

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/drive_reload.h"

namespace {
[[noreturn]] void Failed(FailureCode code) {
  std::fprintf(stderr, "failure %d: %s\n", code, FailureMessage(code));
  std::exit(1);
}

void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ::close(fd);
}
}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (entries < 10) {
    std::fprintf(stderr, "usage: big_directory_bench [ENTRIES >= 10]\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string work =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tirloska-big-XXXXXX";
  if (mkdtemp(work.data()) == nullptr) return 1;
  const std::string big = work + "/drive/big";
  std::filesystem::create_directories(big);
  setenv("DOS_DRIVE_D", (work + "/drive").c_str(), 1);
  ReloadDriveTable();
  InstallTrap(Failed, Failed);

  const int step = entries / 10;
  for (const bool otherCase : {false, true}) {
    std::vector<Text> listed;
    for (int i = 0; i < entries; ++i) {
      const bool bak = i % step == 7;
      char name[32];
      std::snprintf(name, sizeof name, "f%d.%s", i, bak ? "bak" : "txt");
      Touch(big + "/" + std::string(name));
      if (!bak) continue;
      std::string dosName = name;
      if (otherCase) {
        for (char& c : dosName) c = AsciiUpper(c);
      }
      listed.push_back(Text("D:\\big\\" + dosName));
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Text& path : listed) DeleteFiles(path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d entries, %zu names %s: %8.3f ms per name\n", entries, listed.size(),
                otherCase ? "in another case" : "exactly spelled",
                1e3 * seconds / static_cast<double>(listed.size()));
    std::filesystem::remove_all(big);
    std::filesystem::create_directory(big);
  }
  std::filesystem::remove_all(work);
  return 0;
}
