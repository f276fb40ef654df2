#pragma once
// A scratch directory under /tmp for one test, removed with everything in it at the end
// (read-only files and directories included, which stop no one as root but others do).

#include <string>
#include <vector>

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "tirloska-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // A file's bytes ("" when it is missing), and a file written whole.
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& content, bool executable = false) const;

 private:
  std::string path_;
};

// Names of entries of one host directory in the order doscmd lists them: by their inode
// numbers (each entry looked at itself, a link never followed), two names of one file in
// byte order. A name that is missing comes last.
std::vector<std::string> InListingOrder(const std::string& directory,
                                        std::vector<std::string> names);

// Paths of one drive as the listing writes them ("C:\DIR\NAME", between double quotes or
// not), whose host root is `driveRoot`, in the order doscmd lists them: each directory's files
// before its subdirectories, each by InListingOrder. Their files must still be there.
std::vector<std::string> DrivePathsInListingOrder(const std::string& driveRoot,
                                                  std::vector<std::string> paths);
