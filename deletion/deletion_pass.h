#pragma once
// The deletion pass over the listing.

#include "platform/text.h"

constexpr int PAUSE_AFTER_NAME = 9000;
constexpr int PAUSE_AFTER_STATUS = 5000;

[[noreturn]] void DeletionPass();

// The deletion pass's drive-letter rule.
bool PassDriveRule(const Text& driveLetter);
