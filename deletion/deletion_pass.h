#pragma once
// The deletion pass over the listing.

#include "platform/text.h"

constexpr int PAUSE_AFTER_NAME = 9000;
constexpr int PAUSE_AFTER_STATUS = 5000;

[[noreturn]] void DeletionPass();

// The text of a single-precision number as the summary line shows it.
Text NumberText(float value);
