#pragma once
// The dry run's looks at the current directory's files: why a run started here would be
// refused at one of them, found by the checks the run's own opening and removal make, with
// nothing opened for writing, made, removed or taken. Each answers with the words a run's
// failure would say, or "" where the run would go on. Failures to look are thrown.

#include <string>

#include "platform/text.h"

// RemoveLeftOver(name): what stands at the name (its exact spelling, else one equal to it
// apart from letter case) is not the user's own regular file, so a run leaves it and stops.
std::string WhyLeftOverStays(const Text& name);
// OpenForAppend(name): the file there is not the run's own to append to (a link, another
// user's file, a file with more than one link, a read-only one), or where none is, none
// could be made.
std::string WhyAppendFails(const Text& name);
// A file the interpreter's redirection would make at the name: its directory does not let
// the user make one.
std::string WhyNoneCanBeMade(const Text& name);
