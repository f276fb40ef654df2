#pragma once
// The one record of the run, shared by run control, the deletion pass and the error trap. It
// holds every value the program's parts keep, also those that one part alone sets and reads
// (confirmReply, listCommand, listedPath, trapCode): the program keeps its whole state in this
// record, so that what the run stands on at any step is found in one place.

#include <cstdint>

#include "platform/text.h"

struct RunState {
  Text driveReply;            // the reply at the drive prompt, or the first character of the tail
  Text driveLetter;           // the first character of driveReply: the drive to process
  Text confirmReply;          // the reply at the [Y/N] question
  Text listCommand;           // the command line handed to the command interpreter
  float processedCount = 0;   // paths taken from the listing so far (single precision)
  Text fileStatus;            // "Deleted", or the refusal text after a refused access
  Text listedPath;            // the path read from the listing last
  std::int16_t trapCode = 0;  // the failure code the trap received last
};

extern RunState run;

// The drive reply taken: kept as it is, and its first character as the drive letter.
void TakeDriveReply(const Text& reply);

// The drive letter as the screens and the log name it: in upper case.
Text DriveName();
