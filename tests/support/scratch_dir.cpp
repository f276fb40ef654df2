/*
 * Makes a test's private directory, reads and writes files in it, and sorts names by inode number.
 * The constructor fixes the path that the other methods join names to, and the destructor widens
 * permissions before it removes the tree. The two sorting functions stand apart from the class:
 * each pairs a name with a key taken from lstat, sorts the pairs and returns the names alone.
 */
#include "tests/support/scratch_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
  // Open to other users, for runs as an unprivileged user.
  ::chmod(path_.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The mode is changed before the iterator moves on, because the next increment is what opens a
    // directory: without these rights an owner who is not root could neither enter it nor empty
    // it. Links are skipped since fs::permissions follows them and could change a target outside
    // the tree.
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void ScratchDir::Write(const std::string& name, const std::string& content, bool executable) const {
  const std::string file = path_ + "/" + name;
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the mode changes.
  std::ofstream(file, std::ios::binary) << content;
  if (executable) fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

std::vector<std::string> InListingOrder(const std::string& directory,
                                        std::vector<std::string> names) {
  const auto inode = [&](const std::string& name) {
    struct stat status {};
    return ::lstat((directory + "/" + name).c_str(), &status) == 0
               ? static_cast<std::uint64_t>(status.st_ino)
               : UINT64_MAX;
  };
  std::vector<std::pair<std::uint64_t, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(inode(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> ordered;
  ordered.reserve(keyed.size());
  for (auto& [ignored, name] : keyed) ordered.push_back(std::move(name));
  return ordered;
}

// "C:\A\B.TXT" loses its quotes and its drive and gets the key (true, inode of A, A), (false,
// inode of B.TXT, B.TXT). False sorts before true, so C:\Z.TXT comes ahead of it.
std::vector<std::string> DrivePathsInListingOrder(const std::string& driveRoot,
                                                  std::vector<std::string> paths) {
  // Each path's key: for each of its components, whether it is a directory (files first), its
  // inode number, its name. Compared component by component, that is the walk's order.
  using Key = std::vector<std::tuple<bool, std::uint64_t, std::string>>;
  std::vector<std::pair<Key, std::string>> keyed;
  for (std::string& path : paths) {
    std::string_view rest = path;
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
      rest = rest.substr(1, rest.size() - 2);
    }
    rest.remove_prefix(std::min<std::size_t>(3, rest.size()));  // "C:\"
    Key key;
    std::string host = driveRoot;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\\');
      const std::string name(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      host += "/" + name;
      struct stat status {};
      const std::uint64_t inode = ::lstat(host.c_str(), &status) == 0
                                      ? static_cast<std::uint64_t>(status.st_ino)
                                      : UINT64_MAX;
      // `rest` is already past this component, so text left in it means a directory; the last
      // component counts as a file.
      key.emplace_back(!rest.empty(), inode, name);
    }
    keyed.emplace_back(std::move(key), std::move(path));
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> ordered;
  ordered.reserve(keyed.size());
  for (auto& [ignored, path] : keyed) ordered.push_back(std::move(path));
  return ordered;
}
