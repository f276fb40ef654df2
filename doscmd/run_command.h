#pragma once
// doscmd from its arguments to its exit status: takes the command apart, opens the
// redirection, walks the drive and writes the listing, and names every trouble on standard
// error.

#include <string>
#include <vector>

#include "platform/files/listing_status.h"  // the exit statuses

// What doscmd says when memory runs out, written without taking any more.
constexpr const char* OUT_OF_MEMORY_LINE = "doscmd: Insufficient memory\n";

int RunDoscmd(const std::vector<std::string>& arguments);
