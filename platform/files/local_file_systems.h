#pragma once
// The file systems this kernel alone changes: local disks and memory. There inotify sees
// every move (the kept directory relies on it). On a network file system another machine
// changes things unseen; FUSE and overlay file systems change beneath their own layer. Every
// other file system gets the plain road: paths resolved from the root.

#include <sys/statfs.h>

bool LocalFileSystem(const struct statfs& fileSystem);
