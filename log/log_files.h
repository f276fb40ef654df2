#pragma once
// The two files in the current directory: the log, appended on channel 1, and the listing
// the command interpreter writes, read on channel 2.

#include "platform/text.h"

constexpr int LOG_CHANNEL = 1;
constexpr int LIST_CHANNEL = 2;
inline const char* const LOG_FILE_NAME = "tirloska.log";
inline const char* const LIST_FILE_NAME = "tirloska.dat";

// Record groups of the log, written on LOG_CHANNEL.
void WritePassHeader();         // header line with the date, then 78 hyphens
void WritePassTrailer();        // 78 hyphens after the last path
void WriteNoFilesLines();       // the rest of the group of a pass over an empty listing
void WriteInvalidDriveGroup();  // the whole group of an invalid drive letter

// The listing, read on LIST_CHANNEL.
bool ListingExhausted();
Text ReadListedPath();
