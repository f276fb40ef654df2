#include "platform/files/preview.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/errors.h"
#include "platform/host/calls.h"
#include "platform/host/write_all.h"
#include "platform/host_text.h"
#include "platform/report.h"

namespace {
constexpr int STANDARD_OUTPUT = 1;
constexpr std::size_t BUFFER_SIZE = 64 * 1024;

struct Preview {
  bool toTerminal = host::IsTerminal(STANDARD_OUTPUT);
  HostEncoding encoding = HostEncoding::User();
  std::string buffer;
  std::uint64_t deleted = 0;
  std::uint64_t bytes = 0;
  std::uint64_t kept = 0;
  std::string stoppedAt;  // the path a run stops at, "" when it goes to the end
  bool runEnds = false;   // a run would refuse or stop before its end
};

Preview& ThePreview() {
  static Preview* preview = new Preview;  // never destroyed: written out at any end
  return *preview;
}

// Appends the path as the line shows it, or the reason with no control in it.
void AddShown(Preview& preview, std::string_view text, bool name) {
  if (!preview.toTerminal) {
    preview.buffer.append(text);
  } else {
    preview.buffer +=
        EscapedText(text, name ? EscapeMode::NAME : EscapeMode::MESSAGE, preview.encoding);
  }
}

// A line is complete in the buffer: on a terminal each line goes as it comes, elsewhere in
// large writes.
void LineDone(Preview& preview) {
  preview.buffer += '\n';
  if (preview.toTerminal || preview.buffer.size() >= BUFFER_SIZE) FlushPreview();
}

// A size as `ls -h` writes one, in powers of 1024: "512 bytes", "1.5 KiB", "12 MiB".
std::string HumanSize(std::uint64_t size) {
  if (size < 1024) return std::to_string(size) + (size == 1 ? " byte" : " bytes");
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(size) / 1024;
  std::size_t unit = 0;
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}
}  // namespace

void PreviewDelete(std::string_view hostPath, std::uint64_t size, std::string_view note) {
  Preview& preview = ThePreview();
  ++preview.deleted;
  preview.bytes += size;
  preview.buffer += "delete ";
  AddShown(preview, hostPath, true);
  if (!note.empty()) {
    preview.buffer += " (";
    preview.buffer += note;
    preview.buffer += ')';
  }
  LineDone(preview);
}

void PreviewKeep(std::string_view hostPath, std::string_view reason) {
  Preview& preview = ThePreview();
  ++preview.kept;
  preview.buffer += "keep ";
  AddShown(preview, hostPath, true);
  preview.buffer += " (";
  AddShown(preview, reason, false);
  preview.buffer += ')';
  LineDone(preview);
}

void PreviewStop(std::string_view hostPath, std::string_view reason) {
  PreviewKeep(hostPath, std::string(reason) + "; a run stops here");
  ThePreview().stoppedAt = std::string(hostPath);
  ThePreview().runEnds = true;
}

void PreviewRunWould(std::string_view verb, std::string_view reason) {
  Preview& preview = ThePreview();
  preview.runEnds = true;
  host::Result<std::string> current = host::CurrentDirectory();
  preview.buffer += "a run from ";
  AddShown(preview, current.Ok() ? current.Value() : std::string("the current directory"), true);
  preview.buffer += " would ";
  preview.buffer += verb;
  preview.buffer += ": ";
  AddShown(preview, reason, false);
  LineDone(preview);
}

bool PreviewTotals() {
  Preview& preview = ThePreview();
  std::string line = std::to_string(preview.deleted) + (preview.deleted == 1 ? " file" : " files") +
                     " to delete (" + HumanSize(preview.bytes) + "), " +
                     std::to_string(preview.kept) + " to keep";
  preview.buffer += line;
  if (!preview.stoppedAt.empty()) {
    preview.buffer += "; a run stops at ";
    AddShown(preview, preview.stoppedAt, true);
  }
  LineDone(preview);
  FlushPreview();
  return !preview.runEnds;
}

void FlushPreview() {
  Preview& preview = ThePreview();
  if (preview.buffer.empty()) return;
  const host::Result<void> wrote =
      host::WriteAll(STANDARD_OUTPUT, preview.buffer.data(), preview.buffer.size());
  preview.buffer.clear();
  if (!wrote.Ok()) {
    ReportReason(CannotReason("write the dry run to", "standard output", wrote.Error()));
    WriteDeferredMessages();
    std::exit(2);
  }
}
