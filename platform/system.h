#pragma once
// Command tail, clock and the run's lock on the current directory.

#include "platform/text.h"

// Keeps the program's arguments for CommandTail; called once by the entry point.
void SetCommandArguments(int argc, char** argv);
// The arguments joined by single blanks, leading blanks removed, a to z upper-cased,
// converted from the locale's encoding to code page 437; "" when none. Resumed after a
// failure: "", as with no tail.
Text CommandTail();
// The tail as typed (the arguments joined by single blanks, leading blanks removed, letter
// case kept) is exactly `word`: the two questions a Linux tool answers before it starts,
// "--help" and "--version", are asked only so. Never fails.
bool CommandTailIs(const char* word);
// The tail as typed begins with the word "--dry-run": the question of what a run would do,
// answered before the program starts. Never fails.
bool DryRunAsked();
// The drive of "--dry-run DRIVE": the one word after it, converted and upper-cased as
// CommandTail converts the tail. No word, or more than one: 5, with the reason in host
// terms. Resumed after a failure: "".
Text DryRunDrive();
// The local date as MM-DD-YYYY. Resumed after a failure: "".
Text TodayText();

// Refuses a current directory where others than the run's effective user and root could
// add, rename or remove names (the log's and the listing's): owned by another user, or
// writable by group or others, unless it is sticky or its group has no member but the user.
// Such a directory: 70, with which directory, why, and what to do kept for standard error.
void TrustCurrentDirectory();
// Takes the exclusive lock on the current directory that keeps a second run of the user out
// of it, held until the process ends; only the user's own processes can take it. Another
// run holding it: 70, with its pid kept for standard error. A file system without locks: the
// run goes on unlocked; no place for the lock that only the user can write: the same, and
// standard error says so.
void LockCurrentDirectory();
// The dry run's look at the start of a run from the current directory: the checks
// TrustCurrentDirectory, LockCurrentDirectory (the lock looked at, never taken) and
// RemoveLeftOver(listName) make, whether the interpreter's redirection could make the listing
// there, and the checks OpenForAppend(logName) makes, with nothing taken, made or changed.
// Where a run would refuse or stop, the dry run's line says why ("a run from DIR would
// refuse: ...") and false is returned. Resumed after a failure: false.
bool ForeseeStart(const Text& logName, const Text& listName);
// Removes the lock's file as the run ends, while it is still held. Never fails.
void UnlockCurrentDirectory();
