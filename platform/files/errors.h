#pragma once
// Host error numbers turned into failure codes, in one place. Every host error becomes the
// nearest code; nothing is swallowed.

#include <string>
#include <string_view>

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

// A host failure's reason in host terms: "cannot OPERATION WHAT: the host's words for
// error" ("cannot read tirloska.dat in /home/u/x: Input/output error").
std::string CannotReason(std::string_view operation, std::string_view what, int error);

// Throws the failure for the error in that context, with its reason.
[[noreturn]] void ThrowHostFailure(int error, HostContext context, std::string reason = {});
// The same, the reason being CannotReason(operation, what, error).
[[noreturn]] void ThrowCannot(int error, HostContext context, std::string_view operation,
                              std::string_view what);
