#include "platform/report.h"

#include <cstring>

#include "platform/host/write_all.h"

namespace {
// The interpreter may name thousands of files it left out; past this the rest is counted.
constexpr std::size_t DEFERRED_LIMIT = 1 << 20;

std::string noted;
bool reported = false;
std::string deferred;
std::size_t droppedBytes = 0;

constexpr int STANDARD_ERROR = 2;

// Nobody to tell when standard error fails: nothing more can be done.
void WriteAllToStandardError(std::string_view text) {
  (void)host::WriteAll(STANDARD_ERROR, text.data(), text.size());
}
}  // namespace

void NoteHostReason(std::string reason) {
  noted = std::move(reason);
  reported = false;
}

void NoteHostFailure(std::string_view operation, std::string_view hostPath, int error) {
  std::string reason = "cannot ";
  reason.append(operation).append(" ").append(hostPath).append(": ");
  reason.append(std::strerror(error));
  NoteHostReason(std::move(reason));
}

void ForgetHostReason() {
  noted.clear();
  reported = false;
}

void ReportHostReason() { reported = !noted.empty(); }

void DeferMessage(std::string_view text) {
  if (deferred.size() + text.size() > DEFERRED_LIMIT) {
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
  if (reported) WriteAllToStandardError("tirloska: " + noted + "\n");
  deferred.clear();
  droppedBytes = 0;
  noted.clear();
  reported = false;
}
