// Times DeleteFiles over every path of a listing against plain unlink() of the same files
// (each on a fresh copy of the tree, in the same run), and the reading of a listing of as
// many lines with ReadItem.
//
//   files_bench [BAK_FILES [DIRECTORIES [OTHER_FILES]]]   (defaults 100000 1000 100000)
//
// The tree is made under $TMPDIR (default /tmp). On a tmpfs (TMPDIR=/dev/shm) the file
// system's own cost is smallest, and what the layer adds to each unlink() stands out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "tests/support/drive_reload.h"

namespace {
[[noreturn]] void Failed(FailureCode code) {
  std::fprintf(stderr, "failure %d: %s\n", code, FailureMessage(code));
  std::exit(1);
}

struct Tree {
  std::vector<std::string> dosPaths;
  std::vector<std::string> hostPaths;
};

void Touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, "x", 1) != 1) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

// The .bak files spread over the directories in listing order, among the other files.
Tree MakeTree(const std::string& root, int bakFiles, int directories, int otherFiles) {
  Tree tree;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (int d = 0; d < directories; ++d) {
    const std::string name = "Dir" + std::to_string(d);
    std::filesystem::create_directory(root + "/" + name);
    for (int f = d; f < bakFiles; f += directories) {
      const std::string file = "file" + std::to_string(f) + ".bak";
      tree.hostPaths.push_back(root + "/" + name + "/" + file);
      tree.dosPaths.push_back("D:\\" + name + "\\" + file);
      Touch(tree.hostPaths.back());
    }
    for (int f = d; f < otherFiles; f += directories) {
      Touch(root + "/" + name + "/other" + std::to_string(f) + ".txt");
    }
  }
  return tree;
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}
}  // namespace

int main(int argc, char** argv) {
  const int bakFiles = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int directories = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int otherFiles = argc > 3 ? std::atoi(argv[3]) : 100000;
  if (bakFiles <= 0 || directories <= 0 || otherFiles < 0) {
    std::fprintf(stderr, "usage: files_bench [BAK_FILES [DIRECTORIES [OTHER_FILES]]]\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tirloska-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const std::string work = pattern;
  const std::string root = work + "/drive";
  setenv("DOS_DRIVE_D", root.c_str(), 1);
  ReloadDriveTable();
  InstallTrap(Failed, Failed);
  if (chdir(work.c_str()) != 0) return 1;

  Tree tree = MakeTree(root, bakFiles, directories, otherFiles);
  auto start = std::chrono::steady_clock::now();
  for (const std::string& path : tree.hostPaths) {
    if (::unlink(path.c_str()) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  const double unlinkSeconds = Seconds(std::chrono::steady_clock::now() - start);

  tree = MakeTree(root, bakFiles, directories, otherFiles);
  std::vector<Text> listed(tree.dosPaths.begin(), tree.dosPaths.end());
  start = std::chrono::steady_clock::now();
  for (const Text& path : listed) DeleteFiles(path);
  const double deleteSeconds = Seconds(std::chrono::steady_clock::now() - start);

  // The same paths as a listing, read item by item.
  {
    std::string listing;
    for (const std::string& path : tree.dosPaths) listing += path + "\r\n";
    const int fd = ::open("tirloska.dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 ||
        ::write(fd, listing.data(), listing.size()) != static_cast<ssize_t>(listing.size())) {
      return 1;
    }
    ::close(fd);
  }
  start = std::chrono::steady_clock::now();
  OpenForReading("tirloska.dat", 2);
  std::size_t items = 0;
  std::size_t bytes = 0;
  while (!AtEndOfFile(2)) {
    bytes += ReadItem(2).Length();
    ++items;
  }
  CloseAll();
  const double readSeconds = Seconds(std::chrono::steady_clock::now() - start);

  std::printf("tree: %d .bak files in %d directories, %d other files\n", bakFiles, directories,
              otherFiles);
  std::printf("unlink():     %8.3f s  %6.2f us/file\n", unlinkSeconds,
              1e6 * unlinkSeconds / bakFiles);
  std::printf("DeleteFiles:  %8.3f s  %6.2f us/file  ratio %.2fx\n", deleteSeconds,
              1e6 * deleteSeconds / bakFiles, deleteSeconds / unlinkSeconds);
  std::printf("ReadItem:     %8.3f s  %6.2f us/item  (%zu items, %zu bytes)\n", readSeconds,
              1e6 * readSeconds / static_cast<double>(items), items, bytes);
  std::filesystem::remove_all(work);
  return items == static_cast<std::size_t>(bakFiles) ? 0 : 1;
}
