#pragma once
// doscmd from its arguments to its exit status: takes the command apart, opens the
// redirection, walks the drive and writes the listing, and names every trouble on standard
// error.

#include <string>
#include <vector>

// Exit statuses. The program that runs doscmd ignores them; they are for a person at a
// shell.
constexpr int EXIT_LISTED = 0;       // the listing holds every matching file
constexpr int EXIT_INCOMPLETE = 1;   // no match, no such drive, or something left out
constexpr int EXIT_NOT_RUN = 2;      // a bad command, or the redirection failed

int RunDoscmd(const std::vector<std::string>& arguments);
