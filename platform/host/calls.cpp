// The host's system calls as they are: the build that users get, doscmd and the tests.

#include "platform/host/calls.h"

#include "platform/host/raw_calls.h"
#include "platform/host/walk_calls.h"

namespace host {

// No fault plan in the plain calls, so no counts to write.
void WriteFaultCounts() {}

#define HOST_CALL(kind, name, call, type, parameters, arguments, releases) \
  Result<type> name parameters { return raw::name arguments; }
#include "platform/host/host_calls.def"

}  // namespace host
