#pragma once
// The error trap: a refused access is a file that stays; any other failure shuts the run down.

#include "platform/failure.h"
#include "platform/text.h"

inline const char* const SYSTEM_FILE_STATUS = " SYSTEM FILE, Not Deleted!";

void TrapHandler(FailureCode code);
void ResumeNext();
[[noreturn]] void ReportFailure(FailureCode code);
