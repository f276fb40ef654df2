#pragma once
// Run control: start-up, the choice of drive, the endings on which nothing is deleted, the
// closing notice and the end of the run.

#include "platform/text.h"

[[noreturn]] void StartUp();
[[noreturn]] void PromptForDrive();
[[noreturn]] void AbortedEnding();
[[noreturn]] void InvalidDriveEnding();
[[noreturn]] void NoFilesEnding();

void ShowClosingNotice();
[[noreturn]] void EndRun();

// The prompt's drive-letter rule.
bool PromptDriveRule(const Text& driveLetter);
