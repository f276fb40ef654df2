/*
 * Wraps mount(2) so that Tmpfs and Bind, and ReadOnlyBind through Bind, all pass through Mount,
 * which records the points that Undo later detaches.
 */
#include "tests/support/mounts.h"

#include <sys/mount.h>

#include <filesystem>

bool Mounts::Tmpfs(const std::string& point, const std::string& size, bool readOnly) {
  return Mount("tmpfs", point, "tmpfs", readOnly ? MS_RDONLY : 0, "size=" + size);
}

bool Mounts::Bind(const std::string& from, const std::string& point) {
  return Mount(from, point, nullptr, MS_BIND, "");
}

bool Mounts::ReadOnlyBind(const std::string& from, const std::string& point) {
  // A bind mount takes no flags of its own at first: read-only is a remount of it.
  return Bind(from, point) &&
         ::mount(nullptr, point.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool Mounts::Mount(const std::string& source, const std::string& point, const char* type,
                   unsigned long flags, const std::string& options) {
  std::error_code ignored;
  std::filesystem::create_directories(point, ignored);
  const char* data = options.empty() ? nullptr : options.c_str();
  if (::mount(source.c_str(), point.c_str(), type, flags, data) != 0) return false;
  // Recorded only on success. When ReadOnlyBind's remount then fails, the bind is already listed,
  // so Undo still detaches it.
  points_.push_back(point);
  return true;
}

void Mounts::Undo() {
  // Last first, so a mount made inside another goes before the one holding it.
  for (auto point = points_.rbegin(); point != points_.rend(); ++point) {
    ::umount2(point->c_str(), MNT_DETACH);
  }
  // Emptied so that the destructor finds nothing left after an explicit Undo.
  points_.clear();
}
