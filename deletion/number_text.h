#pragma once
// The text of a number as the summary line shows it.

#include "platform/text.h"

// The text of a single-precision number as BASIC prints it.
Text NumberText(float value);
