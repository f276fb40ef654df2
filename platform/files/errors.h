#pragma once
// Host errors (platform/host/result.h) turned into failure codes, in one place, for every
// layer above the host's: every host error becomes the nearest code; nothing is swallowed.

#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/host/result.h"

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
FailureCode HostFailure(const host::Error& error, HostContext context);

// A host failure's reason in host terms: "cannot OPERATION WHAT: the host's words for
// error" ("cannot read tirloska.dat in /home/u/x: Input/output error").
std::string CannotReason(std::string_view operation, std::string_view what, int error);
std::string CannotReason(std::string_view operation, std::string_view what,
                         const host::Error& error);

// Throws the failure for the error in that context, with its reason.
[[noreturn]] void ThrowHostFailure(const host::Error& error, HostContext context,
                                   std::string reason = {});
// The same, the reason being CannotReason(operation, what, error).
[[noreturn]] void ThrowCannot(const host::Error& error, HostContext context,
                              std::string_view operation, std::string_view what);
