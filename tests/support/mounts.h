#pragma once
// Mounts made by one test, undone (detached, in reverse order) when it ends or on Undo.
// Declared after the test's tree, so that the tree's removal never reaches into a mounted
// file system or through a bind mount. Each call is false when the host refuses (no
// privilege, a container without mounts): the test then skips with the reason.

#include <string>
#include <vector>

class Mounts {
 public:
  Mounts() = default;
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;
  ~Mounts() { Undo(); }

  // A tmpfs of `size` (as mount(8) writes it: "64k", "1m"), read-only when asked: mode bits
  // stop no one as root, a read-only mount stops everyone. The point is made when missing.
  bool Tmpfs(const std::string& point, const std::string& size = "1m", bool readOnly = false);
  // `from` seen again at `point`, optionally read-only.
  bool Bind(const std::string& from, const std::string& point);
  bool ReadOnlyBind(const std::string& from, const std::string& point);
  // Any other mount, as mount(2) takes it.
  bool Mount(const std::string& source, const std::string& point, const char* type,
             unsigned long flags, const std::string& options);
  void Undo();

 private:
  std::vector<std::string> points_;
};
