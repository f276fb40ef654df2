/*
 * Holds the run's one shared record and derives the drive letter from the reply: "c:" gives "c",
 * which DriveName shows as "C".
 */
#include "state/run_state.h"

RunState run;

void TakeDriveReply(const Text& reply) {
  run.driveReply = reply;
  run.driveLetter = FirstChars(reply, 1);
}

Text DriveName() { return UpperCaseAscii(run.driveLetter); }
