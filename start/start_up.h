#pragma once
// Run control: start-up and the choice of drive, above the deletion pass.

#include "platform/text.h"

[[noreturn]] void StartUp();
[[noreturn]] void PromptForDrive();

// The prompt's drive-letter rule.
bool PromptDriveRule(const Text& driveLetter);
