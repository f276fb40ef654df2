#pragma once
// A scratch directory under /tmp for one test, removed with everything in it at the end
// (read-only files and directories included, which stop no one as root but others do).

#include <string>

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
