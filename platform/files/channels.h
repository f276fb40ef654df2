#pragma once
// What the rest of the file layer needs to know about the open channels.

#include <sys/types.h>

#include <string>

#include "platform/host/fd.h"

// Writes out the buffer of every channel open for appending, so that what the program has
// written is on disk before a deletion. A failing write-out closes that channel and throws
// its PlatformFailure (the remaining channels keep their buffers).
void WriteOutAppendingChannels();

// True when some channel has this file open.
bool OpenOnChannel(dev_t device, ino_t inode);
// The host name of the channel that has this file open ("tirloska.log in /home/u/x"), or
// null when none has.
const std::string* ChannelHolding(dev_t device, ino_t inode);

// Opens channel `number` for reading on a file the platform made for itself (a private
// listing), from the descriptor's position; hostName names it in messages. 52 or 55 as an
// open by name gives them.
void OpenReadingChannelOn(int number, host::Fd fd, std::string hostName);
