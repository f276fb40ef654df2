// The host's system calls with fault injection, linked into the program's own test builds
// in place of calls.cpp (see calls.h for the plan's format).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/calls.h"
#include "platform/host/raw_calls.h"
#include "platform/host/walk_calls.h"

namespace host {
namespace {

// Whether a faulted call is still made (host_calls.def).
constexpr bool RELEASES = true;
constexpr bool FAILS_ALONE = false;

struct ErrorName {
  const char* name;
  int number;
};
// The errors a plan may give by name; ErrorNumber takes others as a decimal number.
constexpr ErrorName ERROR_NAMES[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC},   {"EACCES", EACCES},   {"EPERM", EPERM},
    {"ENOENT", ENOENT}, {"EROFS", EROFS},     {"ENOMEM", ENOMEM},   {"EAGAIN", EAGAIN},
    {"EBUSY", EBUSY},   {"ETXTBSY", ETXTBSY}, {"EDQUOT", EDQUOT},   {"ENAMETOOLONG", ENAMETOOLONG},
    {"EMFILE", EMFILE}, {"ENFILE", ENFILE},   {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR},
    {"EINTR", EINTR},   {"EXDEV", EXDEV},     {"ELOOP", ELOOP},     {"EEXIST", EEXIST},
    {"EFBIG", EFBIG},   {"ENXIO", ENXIO},     {"EINVAL", EINVAL},   {"ENOSYS", ENOSYS},
    {"ECHILD", ECHILD}, {"ENOLCK", ENOLCK},   {"ENODEV", ENODEV},   {"EOPNOTSUPP", EOPNOTSUPP},
};

// One planned failure: the call numbered `call` among those of `kind`, counted from 1, fails with
// `error`, which is above 0 because Faulted uses 0 for no fault.
struct Fault {
  int kind;
  unsigned long call;
  int error;
};

// The state that all the calls below share: how many calls of each kind were made so far, and the
// plan they are checked against.
struct Seam {
  std::array<unsigned long, KIND_COUNT> counts{};
  std::vector<Fault> faults;
  const char* countsPath = nullptr;
};

[[noreturn]] void BadPlan(const std::string& plan) {
  std::fprintf(stderr, "TIRLOSKA_FAULT: cannot read \"%s\" (KIND:N:ERRNO[,...])\n", plan.c_str());
  // Ends the process at once, without exit handlers or static destructors, so a mistyped plan
  // cannot pass for a run without faults.
  std::_Exit(3);
}

int KindNumber(std::string_view name) {
  for (int i = 0; i < KIND_COUNT; ++i) {
    if (name == KIND_NAMES[i]) return i;
  }
  return -1;
}

// Names are matched first, with case, then plain digits: "ENOSPC" and "28" both give 28 on Linux.
// An unknown or empty name gives -1, and "0" gives 0; ReadPlan refuses both.
int ErrorNumber(std::string_view name) {
  for (const ErrorName& entry : ERROR_NAMES) {
    if (name == entry.name) return entry.number;
  }
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos) {
    return std::atoi(std::string(name).c_str());
  }
  return -1;
}

// Splits the plan at commas and each item at its first two colons. "write:3:ENOSPC,close:1:EIO"
// gives two faults: kind 2, call 3, error 28, and kind 3, call 1, error 5. An unset or empty plan
// gives none.
std::vector<Fault> ReadPlan(const char* text) {
  std::vector<Fault> faults;
  if (text == nullptr || *text == '\0') return faults;
  const std::string plan(text);
  std::string_view rest(plan);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // A comma at the very end leaves nothing to read and is accepted, while an empty item before
    // another one has no colons and is refused.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t first = item.find(':');
    const std::size_t second =
        first == std::string_view::npos ? std::string_view::npos : item.find(':', first + 1);
    if (second == std::string_view::npos) BadPlan(plan);
    const int kind = KindNumber(item.substr(0, first));
    const std::string count(item.substr(first + 1, second - first - 1));
    const int error = ErrorNumber(item.substr(second + 1));
    // The count must be digits alone, since strtoul would take a sign or leading spaces and would
    // stop quietly at the first other character, reading "3x" as 3.
    if (kind < 0 || error <= 0 || count.empty() ||
        count.find_first_not_of("0123456789") != std::string::npos) {
      BadPlan(plan);
    }
    const unsigned long call = std::strtoul(count.c_str(), nullptr, 10);
    // Faulted numbers calls from 1, so a fault for call 0 would never happen.
    if (call == 0) BadPlan(plan);
    faults.push_back(Fault{kind, call, error});
  }
  return faults;
}

// Declared ahead because WriteCounts uses it before its definition.
Seam& TheSeam();

// Written with raw calls, so that writing the counts does not count.
void WriteCounts() {
  const Seam& seam = TheSeam();
  if (seam.countsPath == nullptr || *seam.countsPath == '\0') return;
  std::string lines;
  // One line per kind, such as "write 12", with kinds that were never called shown as 0.
  for (int i = 0; i < KIND_COUNT; ++i) {
    lines += KIND_NAMES[i];
    lines += ' ';
    lines += std::to_string(seam.counts[i]);
    lines += '\n';
  }
  // Truncated on open, so a later write of the counts replaces an earlier one. Failure is silent
  // and leaves the program's own result as it was.
  const Result<int> fd =
      raw::OpenAt(AT_FDCWD, seam.countsPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (!fd.Ok()) return;
  static_cast<void>(raw::Write(fd.Value(), lines.data(), lines.size()));
  static_cast<void>(raw::Close(fd.Value()));
}

Seam& TheSeam() {
  // Built once, by whichever caller comes first; the environment is read only then, so changing
  // the plan's variable later has no effect.
  static Seam* seam = [] {
    auto* made = new Seam;  // never destroyed: host calls may run during exit
    made->faults = ReadPlan(std::getenv("TIRLOSKA_FAULT"));
    made->countsPath = std::getenv("TIRLOSKA_FAULT_COUNTS");
    return made;
  }();
  return *seam;
}

// Read at start, so that a plan holds from the first host call on.
const bool seamReady = [] {
  // A host call made by an earlier static initializer still finds the plan, because TheSeam builds
  // itself on demand.
  TheSeam();
  return true;
}();

// Counts the call; the errno it is to fail with when it is the one to fail, else 0.
int Faulted(Kind kind) {
  Seam& seam = TheSeam();
  const int index = static_cast<int>(kind);
  // Counted before the comparison, so the first call is number 1, and a call that is made to fail
  // counts as well. With "open:2:EMFILE" the second open fails and the third goes through, which
  // is how a retry can be tested. If two faults name the same call, the first in the plan wins.
  const unsigned long call = ++seam.counts[index];
  for (const Fault& fault : seam.faults) {
    if (fault.kind == index && fault.call == call) return fault.error;
  }
  return 0;
}

}  // namespace

void WriteFaultCounts() { WriteCounts(); }

// A faulted close still closes: Linux releases the descriptor whatever close reports.
#define HOST_CALL(kind, name, call, type, parameters, arguments, releases) \
  Result<type> name parameters {                                           \
    if (const int error = Faulted(Kind::kind)) {                           \
      if constexpr (releases) static_cast<void>(raw::name arguments);      \
      return Error(call, error);                                           \
    }                                                                      \
    return raw::name arguments;                                            \
  }
#include "platform/host/host_calls.def"

}  // namespace host
