#include "platform/report.h"

#include <cstring>

#include "platform/drives.h"
#include "platform/host/write_all.h"
#include "platform/host_text.h"

namespace {
// The interpreter may name thousands of files it left out; past this the rest is counted.
constexpr std::size_t DEFERRED_LIMIT = 1 << 20;

std::string noted;
std::string reported;
std::string deferred;
std::size_t droppedBytes = 0;

constexpr int STANDARD_ERROR = 2;

// Nobody to tell when standard error fails: nothing more can be done.
void WriteAllToStandardError(std::string_view text) {
  const std::string shown = PrintableText(text);
  (void)host::WriteAll(STANDARD_ERROR, shown.data(), shown.size());
}
}  // namespace

void NoteHostReason(std::string reason) { noted = std::move(reason); }

void NoteHostFailure(std::string_view operation, std::string_view hostPath, int error) {
  std::string reason = "cannot ";
  reason.append(operation).append(" ").append(hostPath).append(": ");
  reason.append(std::strerror(error));
  NoteHostReason(std::move(reason));
}

void ForgetHostReason() { noted.clear(); }

void ReportHostReason() {
  if (reported.empty()) reported = noted;
  noted.clear();
}

void ReportUndefinedDrive(const Text& driveLetter) {
  if (driveLetter.Empty()) return;
  std::string reason = UndefinedDriveReason(static_cast<unsigned char>(driveLetter.Bytes()[0]));
  if (reason.empty()) return;
  NoteHostReason(std::move(reason));
  ReportHostReason();
}

void DeferMessage(std::string_view text) {
  // Once something is dropped, everything after it is: what is kept stays in order.
  if (droppedBytes != 0 || deferred.size() + text.size() > DEFERRED_LIMIT) {
    droppedBytes += text.size();
    return;
  }
  deferred.append(text);
}

void WriteDeferredMessages() {
  WriteAllToStandardError(deferred);
  if (droppedBytes != 0) {
    WriteAllToStandardError("tirloska: " + std::to_string(droppedBytes) +
                            " more bytes of the interpreter's messages were dropped\n");
  }
  if (!reported.empty()) WriteAllToStandardError("tirloska: " + reported + "\n");
  deferred.clear();
  droppedBytes = 0;
  noted.clear();
  reported.clear();
}
