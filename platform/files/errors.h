#pragma once
// Host error numbers turned into failure codes, in one place. Every host error becomes the
// nearest code; nothing is swallowed.

#include "platform/failure.h"

// What the failing host call was doing; some errors mean different things on the way to a
// file than at the file itself.
enum class HostContext {
  FILE,        // looking for a file by name
  DESCRIPTOR,  // reading, writing, positioning, looking at or closing what is open
  DIRECTORY,   // opening a directory on the way to a name
  OPEN,        // opening the file itself: a directory or a refused link there is refused
  DELETE,      // removing a matched entry
  SPAWN,       // starting the command interpreter
};

FailureCode HostFailure(int error, HostContext context);

// Throws the failure for errno (or the given error) in that context.
[[noreturn]] void ThrowHostFailure(HostContext context);
[[noreturn]] void ThrowHostFailure(int error, HostContext context);
