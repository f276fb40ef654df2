#pragma once
// The ends of the program that the platform itself takes.

// Ctrl+Break (and SIGINT, SIGTERM, SIGHUP): "*Break*" at the cursor, the channels written
// out and closed, the key prompt when interactive, the terminal given back, exit 0.
// fromSignal: ended by SIGTERM or SIGHUP, so no key is awaited.
[[noreturn]] void BreakRun(bool fromSignal);

// The terminal given back and exit 0.
[[noreturn]] void ExitProgram();
