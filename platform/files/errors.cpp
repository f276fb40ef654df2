#include "platform/files/errors.h"

#include <cerrno>
#include <cstring>

FailureCode HostFailure(int error, HostContext context) {
  // Memory is short, whatever the call was doing.
  if (error == ENOMEM) return OUT_OF_MEMORY;
  switch (context) {
    case HostContext::SPAWN:
      // The interpreter could not be started: memory, or anything else.
      return error == EAGAIN ? OUT_OF_MEMORY : ILLEGAL_FUNCTION_CALL;
    case HostContext::DIRECTORY:
      // A directory on the way that is missing, is no directory, is a symbolic link
      // (never followed) or would lead out of the drive: the path is not there.
      if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV) {
        return PATH_NOT_FOUND;
      }
      break;
    case HostContext::OPEN:
      // DOS refuses to open a directory as a file; a link that would lead out of the
      // drive (or any link where links cannot be checked) is refused the same way.
      if (error == EISDIR || error == ELOOP || error == EXDEV) return PATH_FILE_ACCESS_ERROR;
      break;
    case HostContext::DELETE:
      // Removed or replaced by a directory between the look and the removal: no match.
      if (error == ENOENT || error == EISDIR) return FILE_NOT_FOUND;
      break;
    case HostContext::DESCRIPTOR:
      // Linux checks permissions when a file is opened, not when it is used: a refusal
      // on an open descriptor is the device failing. Taken as a refused access it would
      // let the run go on as if the call had done nothing (an empty listing, a log
      // write lost), so it is a device error.
      if (error == EACCES || error == EPERM) return DEVICE_IO_ERROR;
      break;
    case HostContext::FILE:
      break;
  }
  switch (error) {
    case ENOENT:
      return FILE_NOT_FOUND;
    case ENOTDIR:
      return PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return PATH_FILE_ACCESS_ERROR;
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      return PERMISSION_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file may grow no more: nearest is a full disk
      return DISK_FULL;
    case ENAMETOOLONG:
      return BAD_FILE_NAME;
    case EMFILE:
    case ENFILE:
      return TOO_MANY_FILES;
    default:
      return DEVICE_IO_ERROR;  // EIO and everything else
  }
}

FailureCode HostFailure(const host::Error& error, HostContext context) {
  return HostFailure(error.Number(), context);
}

std::string HostWords(int error) { return host::ErrorWords(error); }

std::string HostWords(const host::Error& error) { return HostWords(error.Number()); }

std::string ErrorReason(std::string_view what, const host::Error& error) {
  std::string reason(what);
  reason.append(": ").append(HostWords(error));
  return reason;
}

std::string CannotReason(std::string_view operation, std::string_view what, int error) {
  std::string reason = "cannot ";
  reason.append(operation).append(" ").append(what).append(": ").append(HostWords(error));
  return reason;
}

std::string CannotReason(std::string_view operation, std::string_view what,
                         const host::Error& error) {
  return CannotReason(operation, what, error.Number());
}

std::string CallReason(std::string_view operation, const host::Error& error) {
  std::string reason = "cannot ";
  reason.append(operation).append(" (").append(error.Call()).append("): ");
  reason.append(HostWords(error));
  return reason;
}

void ThrowFailure(FailureCode code, std::string reason) {
  throw PlatformFailure{code, std::move(reason)};
}

void ThrowHostFailure(const host::Error& error, HostContext context, std::string reason) {
  ThrowFailure(HostFailure(error, context), std::move(reason));
}

void ThrowCannot(const host::Error& error, HostContext context, std::string_view operation,
                 std::string_view what) {
  ThrowHostFailure(error, context, CannotReason(operation, what, error));
}
