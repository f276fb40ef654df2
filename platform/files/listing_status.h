#pragma once
// doscmd's exit statuses: what the listing command tells the program that runs it. Both
// programs take them from here, doscmd to exit with them and the program to act on them.
// The program acts on a listing only after 0, 1 or 2 (an empty listing then means no
// files); 3 or more tells it that the listing is not whole.

constexpr int EXIT_LISTED = 0;      // the listing holds every matching file
constexpr int EXIT_INCOMPLETE = 1;  // no match, no such drive, or something left out
constexpr int EXIT_NOT_RUN = 2;     // a bad command
constexpr int EXIT_NOT_LISTED = 3;  // the listing could not be created or written in full

// True for a status that says the listing is not whole (3 and above).
constexpr bool SaysNotListed(int exitStatus) { return exitStatus >= EXIT_NOT_LISTED; }
