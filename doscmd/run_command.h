#pragma once
// doscmd from its arguments to its exit status: takes the command apart, opens the
// redirection, walks the drive and writes the listing, and names every trouble on standard
// error.

#include <string>
#include <vector>

// Exit statuses. The program that runs doscmd acts on a listing only after 0, 1 or 2 (an
// empty listing then means no files); 3 tells it that the listing is not whole.
constexpr int EXIT_LISTED = 0;      // the listing holds every matching file
constexpr int EXIT_INCOMPLETE = 1;  // no match, no such drive, or something left out
constexpr int EXIT_NOT_RUN = 2;     // a bad command
constexpr int EXIT_NOT_LISTED = 3;  // the listing could not be created or written in full

// What doscmd says when memory runs out, written without taking any more.
constexpr const char* OUT_OF_MEMORY_LINE = "doscmd: Insufficient memory\n";

int RunDoscmd(const std::vector<std::string>& arguments);
