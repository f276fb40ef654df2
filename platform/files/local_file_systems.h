#pragma once
// The file systems this kernel alone changes: local disks and memory. There inotify sees
// every move (the kept directory relies on it) and a shared mapping of a file is the file
// itself (the log's growth is reserved ahead and written through one). On a network file
// system another machine changes things unseen; FUSE and overlay file systems change beneath
// their own layer. Every other file system gets the plain road: paths resolved from the root,
// the log written with write().

#include <sys/statfs.h>

bool LocalFileSystem(const struct statfs& fileSystem);
