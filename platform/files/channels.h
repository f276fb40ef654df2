#pragma once
// What the rest of the file layer needs to know about the open channels.

#include <sys/types.h>

// True when some channel has this file open.
bool OpenOnChannel(dev_t device, ino_t inode);
