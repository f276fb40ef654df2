// Hostile DOS names against the name parser and the resolution beneath a base: long names,
// ".." runs, NUL and control bytes, bytes of 80h and above, runs of separators. The input is
// one name (the first byte chooses whether wildcards are allowed in its last part).
//
// Properties checked:
// - ParseDosName either refuses with 64 or gives parts that put together are the text again:
//   none empty, none holding a separator, a control byte or a double quote, wildcards only
//   in the last part and only where allowed; a name it takes without wildcards it also
//   takes with them; parsed into the DosName of a name before it (an input may hold two,
//   on two lines), the same answer.
// - A name matches itself and itself in the other letter case; "*.*" matches every name.
// - Resolved from a drive (a small tree that holds links out of it) or from the current
//   directory, the directory reached is the base or below it, never outside; a failure is
//   one of the codes of a missing or bad path.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/scratch_directory.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/failure.h"
#include "platform/files/dos_names.h"
#include "platform/files/resolve.h"
#include "tests/support/drive_reload.h"

namespace {
struct Fixture {
  std::string drive;  // F:
  std::string cwd;    // the current directory, beside the drive
};

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) __builtin_trap();
}

// F:\ holds Sub\Deep, SUB (the same name in another case), a file, and links out of the
// drive and back into it; the current directory has a sibling outside it.
const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    const std::string top = fuzz::MakeScratchDirectory("tirloska-fuzz-names");
    Fixture made{top + "/drive", top + "/cwd"};
    MakeDirectory(made.drive);
    MakeDirectory(made.drive + "/Sub");
    MakeDirectory(made.drive + "/Sub/Deep");
    MakeDirectory(made.drive + "/SUB");
    MakeDirectory(made.cwd);
    MakeDirectory(made.cwd + "/here");
    MakeDirectory(top + "/outside");
    const int fd = open((made.drive + "/file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) __builtin_trap();
    close(fd);
    if (symlink("../outside", (made.drive + "/away").c_str()) != 0 ||
        symlink("Sub", (made.drive + "/near").c_str()) != 0 ||
        symlink("/", (made.drive + "/root").c_str()) != 0 ||
        symlink("..", (made.cwd + "/up").c_str()) != 0) {
      __builtin_trap();
    }
    setenv("DOS_DRIVE_F", made.drive.c_str(), 1);
    ReloadDriveTable();
    static std::string scratch = top;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
    });
    return made;
  }();
  return fixture;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Takes the name apart; false when it is refused (only ever with 64).
bool Parse(std::string_view text, Wildcards wildcards, DosName& parsed) {
  try {
    parsed = ParseDosName(text, wildcards);
    return true;
  } catch (const PlatformFailure& failure) {
    if (failure.code != BAD_FILE_NAME) __builtin_trap();
    return false;
  }
}

void CheckPart(std::string_view part, bool last, Wildcards wildcards) {
  if (part.empty()) __builtin_trap();
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsSeparator(c) || byte < 0x20 || c == '"') __builtin_trap();
    if ((c == '*' || c == '?') && (!last || wildcards == Wildcards::REFUSED)) __builtin_trap();
  }
}

// The parts put together give the text again.
void CheckParts(std::string_view text, const DosName& name, Wildcards wildcards) {
  std::size_t at = 0;
  if (name.onDrive) {
    if (text.size() < 2 || text[1] != ':' || name.drive != static_cast<unsigned char>(text[0])) {
      __builtin_trap();
    }
    at = 2;
    if (name.driveRelative != (at >= text.size() || !IsSeparator(text[at]))) __builtin_trap();
  } else if (text.size() >= 2 && text[1] == ':') {
    __builtin_trap();
  }
  if (at < text.size() && IsSeparator(text[at])) ++at;
  for (const std::string& part : name.directories) {
    CheckPart(part, false, wildcards);
    if (text.substr(at, part.size()) != part) __builtin_trap();
    at += part.size();
    if (at >= text.size() || !IsSeparator(text[at])) __builtin_trap();
    ++at;
  }
  CheckPart(name.name, true, wildcards);
  if (text.substr(at) != name.name) __builtin_trap();
  if (name.directoryText != text.substr(0, at)) __builtin_trap();
  const bool wild = name.name.find_first_of("*?") != std::string::npos;
  if (name.hasWildcards != wild) __builtin_trap();
}

void CheckMatching(const std::string& part) {
  if (!MatchesWildcards("*.*", part)) __builtin_trap();
  if (part.find_first_of("*?") != std::string::npos) return;
  std::string other = part;
  for (char& c : other) c = AsciiUpper(c) == c ? AsciiLower(c) : AsciiUpper(c);
  if (!MatchesWildcards(part, part) || !MatchesWildcards(part, other)) __builtin_trap();
}

// The host path of an open descriptor (AT_FDCWD: the current directory).
std::string PathOf(int fd) {
  if (fd == AT_FDCWD) {
    char path[8192];
    if (getcwd(path, sizeof path) == nullptr) __builtin_trap();
    return path;
  }
  char link[64];
  char path[8192];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path);
  if (length <= 0) __builtin_trap();
  return std::string(path, static_cast<std::size_t>(length));
}

bool Beneath(const std::string& path, const std::string& base) {
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

void CheckResolution(const DosName& name, const Fixture& fixture) {
  try {
    const ResolvedDirectory directory = ResolveDirectory(name);
    const std::string base = name.onDrive ? DriveRoot(name.drive).value() : fixture.cwd;
    if (!Beneath(PathOf(directory.Fd()), base)) __builtin_trap();
  } catch (const PlatformFailure& failure) {
    switch (failure.code) {
      case PATH_NOT_FOUND:      // missing, a file, a link, above the current directory
      case DEVICE_UNAVAILABLE:  // "X:NAME" on a drive that does not exist
      case BAD_FILE_NAME:       // longer than the host allows
        break;
      default:
        __builtin_trap();
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& fixture = TheFixture();
  if (size == 0) return 0;
  const Wildcards wildcards = (data[0] & 1) != 0 ? Wildcards::IN_NAME : Wildcards::REFUSED;
  // One name, or two separated by a line end (which no name holds): the name before is
  // parsed first into the DosName that the name is then parsed into again.
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view before;
  if (const std::size_t end = input.find('\n'); end != std::string_view::npos) {
    before = input.substr(0, end);
    input.remove_prefix(end + 1);
  }
  const std::string text(input);

  DosName name;
  const bool taken = Parse(text, wildcards, name);
  // Parsed into the DosName of the name before, as a pass reuses one for every listed path
  // (a name that begins with the directory text parsed last takes its last part alone): the
  // same answer, and the same parts.
  DosName reused;
  Parse(before, wildcards, reused);
  try {
    ParseDosName(text, wildcards, reused);
    if (!taken) __builtin_trap();
    CheckParts(text, reused, wildcards);
    if (reused.directories != name.directories || reused.name != name.name) __builtin_trap();
  } catch (const PlatformFailure& failure) {
    if (taken || failure.code != BAD_FILE_NAME) __builtin_trap();
  }
  if (!taken) {
    // Refused without wildcards allowed means refused with them too, unless for a wildcard.
    DosName other;
    if (wildcards == Wildcards::IN_NAME && Parse(text, Wildcards::REFUSED, other)) {
      __builtin_trap();
    }
    return 0;
  }
  CheckParts(text, name, wildcards);
  if (wildcards == Wildcards::REFUSED) {
    DosName other;
    if (!Parse(text, Wildcards::IN_NAME, other)) __builtin_trap();
  }
  for (const std::string& part : name.directories) CheckMatching(part);
  CheckMatching(name.name);
  // Relative names are resolved in the fixture's current directory, and libFuzzer's own
  // relative paths (corpus, artifacts) in the one it was started in.
  const int started = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (started < 0 || chdir(fixture.cwd.c_str()) != 0) __builtin_trap();
  CheckResolution(name, fixture);
  if (fchdir(started) != 0) __builtin_trap();
  close(started);
  return 0;
}
