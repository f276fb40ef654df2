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

// Takes the exclusive lock on the current directory that keeps a second run out of it, held
// until the process ends. Another run holding it: 70. A file system without locks: the run
// goes on unlocked.
void LockCurrentDirectory();
