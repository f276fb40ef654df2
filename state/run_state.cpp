/*
 * Defines the shared run record and derives the displayed drive name from it at each call.
 */
#include "state/run_state.h"

RunState run;

Text DriveName() { return UpperCaseAscii(run.driveLetter); }
