#pragma once
// What the 80x25 screen cannot say, kept for standard error until the terminal is given
// back. On DOS the screen was all there was; on Linux a user can act on the host's own words
// (the path and the reason a call failed, the interpreter's messages), so they are written
// after the last screen, never over it. Nothing here changes the screens, the log or the
// exit status.

#include <string>
#include <string_view>

// The last host failure in host terms, replacing any earlier one, without the program's
// name: "cannot create tirloska.dat in /home/u/x: Read-only file system". Written only if
// the run then ends on it (ReportHostReason).
void NoteHostReason(std::string reason);
// "cannot OPERATION HOSTPATH: strerror(error)", noted as above.
void NoteHostFailure(std::string_view operation, std::string_view hostPath, int error);
// A failure the run went on after (the trap resumed): its reason is no longer the run's.
void ForgetHostReason();
// The run ends on the failure last noted (a shutdown, the failure report, a drive that
// does not exist): its reason is written as "tirloska: REASON" at the end.
void ReportHostReason();

// Text for standard error that arrived while the screen was shown (the interpreter's
// messages): kept in order, up to a bound past which a line saying how much was dropped
// takes the place of the rest.
void DeferMessage(std::string_view text);

// Writes what was kept (the deferred messages, then the reported reason) to standard error
// and forgets it; called once the terminal has been given back. Never fails.
void WriteDeferredMessages();
