/*
 * Matches the file system's magic number against a fixed list; a type not on it counts as not
 * local, so an unknown one is refused.
 */
#include "platform/files/local_file_systems.h"

#include <linux/magic.h>

bool LocalFileSystem(const struct statfs& fileSystem) {
  switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return true;
    default:
      return false;
  }
}
