#pragma once
// What the 80x25 screen cannot say, kept for standard error until the terminal is given
// back. On DOS the screen was all there was; on Linux a user can act on the host's own words
// (the path and the reason a call failed, the interpreter's messages), so they are written
// after the last screen, never over it. Nothing here changes the screens, the log or the
// exit status, and nothing here fails. What is written is made printable here, in one place
// (platform/host_text.h): a host name or another program's message may hold a control that
// would act on the terminal.

#include <string>
#include <string_view>

#include "platform/text.h"

// The run ends on the failure that the trap or the report is handling (a shutdown, the
// failure report): its reason, which came with it (ReasonInHand, platform/failure.h), is
// written as "tirloska: REASON" at the end ("tirloska: cannot create tirloska.dat in
// /home/u/x: Read-only file system"). The first reason reported stays the one written: what
// fails while the run is being shut down follows from it and is no news to the user. Where
// the failure brought no reason, its code `code` (1 and up) is written in its own words, so
// that every such end says something ("Out of memory (failure 7)"); 0 writes nothing then.
void ReportHostReason(int code);
// The run ends for a reason that no failure carries (a dry run refused, standard output
// gone): written as above, unless a reason was reported before.
void ReportReason(std::string reason);
// For the ending that finds no files: a letter that names no drive (unset, or a value that
// is no absolute directory) is reported with how to define it, and true is returned; a
// drive that exists, empty or not, says nothing.
bool ReportUndefinedDrive(const Text& driveLetter);

// A listed file the run kept for a reason that the screen does not give (its directory may
// not be written, it is immutable, the host refused): "tirloska: kept HOSTPATH: REASON" once
// the terminal is given back, one line each, in the order they came, up to a bound past
// which the rest are counted. The read-only files and IMAGE.BAK need none: the screen says
// why.
void NoteKeptFile(std::string_view hostPath, std::string_view reason);

// Text for standard error that arrived while the screen was shown (the interpreter's
// messages): kept in order, up to a bound past which a line saying how much was dropped
// takes the place of the rest.
void DeferMessage(std::string_view text);

// Text for standard error now, made printable: what the user must hear even if the run never
// reaches its end (the run goes on unlocked).
void WriteToStandardError(std::string_view text);

// Writes what was kept (the deferred messages, the kept files, then the reported reason) to
// standard error and forgets it; called once the terminal has been given back.
void WriteDeferredMessages();
