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

// Every reason a platform failure carries is made here, in one shape: what could not be
// done, then the host's words for why.
//
// The host's words for an error ("Input/output error").
std::string HostWords(int error);
std::string HostWords(const host::Error& error);
// "WHAT: the host's words" ("it cannot be looked at: Permission denied").
std::string ErrorReason(std::string_view what, const host::Error& error);
// "cannot OPERATION WHAT: the host's words" ("cannot read tirloska.dat in /home/u/x:
// Input/output error").
std::string CannotReason(std::string_view operation, std::string_view what, int error);
std::string CannotReason(std::string_view operation, std::string_view what,
                         const host::Error& error);
// Where no name is known to say what was being done to: "cannot OPERATION (CALL): the host's
// words", the call being the host's own ("cannot read the date (localtime_r): Value too
// large for defined data type").
std::string CallReason(std::string_view operation, const host::Error& error);

// Throws a failure with its reason: the one way the platform fails.
[[noreturn]] void ThrowFailure(FailureCode code, std::string reason);
// Throws the failure for the error in that context, with its reason.
[[noreturn]] void ThrowHostFailure(const host::Error& error, HostContext context,
                                   std::string reason);
// The same, the reason being CannotReason(operation, what, error).
[[noreturn]] void ThrowCannot(const host::Error& error, HostContext context,
                              std::string_view operation, std::string_view what);
