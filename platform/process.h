#pragma once
// The ends of the program that the platform itself takes.

// Sets up every end of the process, once, before the console is taken: what Ctrl+Break
// does (BreakRun) and, in one fixed order, every handler that runs at exit.
void PrepareEnds();

// Ctrl+Break (and SIGINT, SIGTERM, SIGHUP): "*Break*" at the cursor, the channels written
// out and closed, a running interpreter ended, the key prompt when interactive, the terminal given
// back, exit 0. fromSignal: ended by SIGTERM or SIGHUP, so no key is awaited.
[[noreturn]] void BreakRun(bool fromSignal);

// The terminal given back, then what the screen could not say written to standard error
// (the interpreter's messages, the host's reason for the failure the run ended on), and
// exit 0.
[[noreturn]] void ExitProgram();

// For a question answered before the program starts (--help, --version): the text on
// standard output and exit 0, with no console taken and nothing else done.
[[noreturn]] void AnswerAndExit(const char* text);

// For the dry run, answered before the program starts without a console: the dry run's lines
// written out, what was kept for standard error written (the reason it failed), and exit
// with `status`.
[[noreturn]] void ExitAnswered(int status);
