/*
 * Writes the log's record groups on LOG_CHANNEL and reads the listing back from LIST_CHANNEL, one
 * item a call. Nothing here opens or closes a channel, so both must be open before these functions
 * run. ListingExhausted tells whether ReadListedPath still has an item to fetch.
 */
#include "log/log_files.h"

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/system.h"
#include "state/run_state.h"

namespace {
const Text PASS_RULE = RepeatChar('-', 78);
// One hyphen shorter than PASS_RULE, so the two are not interchangeable.
const Text GROUP_RULE = RepeatChar('-', 77);
}  // namespace

void WritePassHeader() {
  // No line end is written here: the date that follows completes this line.
  ProgramStep([] {
    WriteText(LOG_CHANNEL, RepeatChar(' ', 14) + "The following files were processed on ");
  });
  WriteLine(LOG_CHANNEL, TodayText());
  WriteLine(LOG_CHANNEL, PASS_RULE);
}

void WritePassTrailer() { WriteLine(LOG_CHANNEL, PASS_RULE); }

void WriteNoFilesLines() {
  ProgramStep([] {
    WriteLine(LOG_CHANNEL, Text("*** NO .BAK files were found on drive ") + DriveName() + ":");
  });
  WriteLine(LOG_CHANNEL, "*** Or invalid Drive specified");
  WriteLine(LOG_CHANNEL, GROUP_RULE);
}

void WriteInvalidDriveGroup() {
  ProgramStep([] { WriteLine(LOG_CHANNEL, RepeatChar(' ', 28) + TodayText()); });
  WriteLine(LOG_CHANNEL, GROUP_RULE);
  ProgramStep([] {
    WriteLine(LOG_CHANNEL,
              Text("*                     ") + DriveName() + ": is not a valid DOS drive");
  });
  WriteLine(LOG_CHANNEL, "*                       No files processed!");
  WriteLine(LOG_CHANNEL, GROUP_RULE);
}

bool ListingExhausted() { return AtEndOfFile(LIST_CHANNEL); }

Text ReadListedPath() { return ReadItem(LIST_CHANNEL); }
