#include "platform/report.h"

#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/host/write_all.h"
#include "platform/host_text.h"

namespace {
// The interpreter may name thousands of files it left out, and a run may keep as many: past
// this many bytes of each, the rest is counted.
constexpr std::size_t DEFERRED_LIMIT = 1 << 20;

// Text kept in order up to DEFERRED_LIMIT bytes; once something is dropped, everything after
// it is, so that what is kept stays in order.
struct Bounded {
  std::string text;
  std::size_t droppedBytes = 0;
  std::size_t droppedPieces = 0;

  void Add(std::string_view piece) {
    if (droppedBytes != 0 || text.size() + piece.size() > DEFERRED_LIMIT) {
      droppedBytes += piece.size();
      ++droppedPieces;
      return;
    }
    text.append(piece);
  }
  void Clear() { *this = Bounded(); }
};

std::string reported;
Bounded messages;  // the interpreter's
Bounded kept;      // the lines of the files kept for a reason the screen does not give

constexpr int STANDARD_ERROR = 2;

// Nobody to tell when standard error fails: nothing more can be done.
void WriteAllToStandardError(std::string_view text) {
  const std::string shown = PrintableText(text);
  // Standard error may be a terminal whose output is stopped, or a pipe nobody reads: it
  // never holds the end of the run for long (after SIGTERM, SIGHUP, SIGINT, hardly at all).
  constexpr std::int64_t STALL_MS = 1000;
  constexpr std::int64_t ENDING_STALL_MS = 100;
  (void)host::WriteAllInTime(STANDARD_ERROR, shown.data(), shown.size(), STALL_MS, ENDING_STALL_MS,
                             endingSignalArrived);
}

// One line of our own: a host name in it may hold a line end or a tab, which would break it
// or pass for a column (host_text.h, LINE).
std::string OwnLine(std::string_view text) {
  return "tirloska: " + EscapedText(text, EscapeMode::LINE, HostEncoding::User()) + "\n";
}
}  // namespace

void ReportHostReason(int code) {
  if (!reported.empty()) return;
  reported = ReasonInHand();
  if (reported.empty() && code > 0) {
    reported = std::string(FailureMessage(code)) + " (failure " + std::to_string(code) + ")";
  }
}

void ReportReason(std::string reason) {
  if (reported.empty()) reported = std::move(reason);
}

bool ReportUndefinedDrive(const Text& driveLetter) {
  if (driveLetter.Empty()) return false;
  std::string reason = UndefinedDriveReason(static_cast<unsigned char>(driveLetter.Bytes()[0]));
  if (reason.empty()) return false;
  ReportReason(std::move(reason));
  return true;
}

void NoteKeptFile(std::string_view hostPath, std::string_view reason) {
  std::string text = "kept ";
  text.append(hostPath).append(": ").append(reason);
  kept.Add(OwnLine(text));
}

void DeferMessage(std::string_view text) { messages.Add(text); }

void WriteToStandardError(std::string_view text) { WriteAllToStandardError(text); }

void WriteDeferredMessages() {
  WriteAllToStandardError(messages.text);
  if (messages.droppedBytes != 0) {
    WriteAllToStandardError("tirloska: " + std::to_string(messages.droppedBytes) +
                            " more bytes of the interpreter's messages were dropped\n");
  }
  WriteAllToStandardError(kept.text);
  if (kept.droppedPieces != 0) {
    WriteAllToStandardError("tirloska: " + std::to_string(kept.droppedPieces) +
                            " more files were kept for a reason the screen does not give\n");
  }
  if (!reported.empty()) WriteAllToStandardError(OwnLine(reported));
  messages.Clear();
  kept.Clear();
  reported.clear();
}
