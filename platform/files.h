#pragma once
// File, channel and command services. Names are DOS names: "X:\DIR\NAME.EXT" on a drive
// of the drive table, or a relative name in the host's current directory.

#include <cstdint>

#include "platform/text.h"

constexpr int MAX_CHANNEL = 255;

// When the trap resumes after a failure, an operation without a result has done nothing,
// and one with a result returns the value given beside it.
void OpenForAppend(const Text& name, int channel);
void OpenForReading(const Text& name, int channel);
// Resumed: -1, a length no file has, so that it never reads as an empty listing.
std::int32_t FileLength(int channel);
// Resumed: true, so that a loop over the channel ends.
bool AtEndOfFile(int channel);
// Resumed: "".
Text ReadItem(int channel);
void WriteText(int channel, const Text& text);
void WriteLine(int channel, const Text& text);
void CloseAll();
// Writes out and closes every open channel, ignoring failures: for the ends of the run
// that can no longer report one (the failure report, a break, a signal).
void CloseAllSilently();
void DeleteFiles(const Text& path);
void RunCommandLine(const Text& text);
