#pragma once
// The deletion pass over the listing.

#include "platform/text.h"

// The passes of each file's two pauses, after its path is shown and after its status.
constexpr int PAUSE_AFTER_NAME = 9000;
constexpr int PAUSE_AFTER_STATUS = 5000;

// Over the drive of run.driveLetter, taken with the reply (TakeDriveReply).
[[noreturn]] void DeletionPass();

// The interpreter's command that lists every *.bak file of the drive, the letter as it was
// typed: "dir " + driveLetter + ":\\*.bak /b /s".
Text ListCommand(const Text& driveLetter);
// The pass's command, the same with its redirection to the listing: "... >tirloska.dat". The
// dry run gives the interpreter this one too.
Text PassListCommand(const Text& driveLetter);

// The bounds of the two drive-letter rules, kept as the program has always had them. Both
// take codes from "A" up and refuse the six characters "[" to "`" between the capitals and
// the small letters; neither stops at "z" (122): the prompt's rule ends at 127, the pass's
// at 172, so a letter from the command tail (which skips the prompt's rule) may be any
// code up to 172. A letter the rules let through but no drive has simply lists nothing.
constexpr int DRIVE_RULE_LOWEST = 'A';
constexpr int DRIVE_RULE_GAP_FIRST = '[';
constexpr int DRIVE_RULE_GAP_LAST = '`';
constexpr int PROMPT_RULE_HIGHEST = 127;
constexpr int PASS_RULE_HIGHEST = 172;

// Both rules: the letter's code from DRIVE_RULE_LOWEST to `highest`, outside the gap.
bool DriveRuleTakes(const Text& driveLetter, int highest);

// The deletion pass's drive-letter rule.
bool PassDriveRule(const Text& driveLetter);
