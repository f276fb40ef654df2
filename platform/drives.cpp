#include "platform/drives.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/host/calls.h"
#include "platform/host_text.h"

namespace {
struct DriveTable {
  std::array<std::optional<std::string>, 26> roots;
};

// Why a value names no drive root, or "" when it does: an absolute path to a directory (a
// link to one is followed: the user chose it).
std::string NotARoot(const char* value) {
  if (value == nullptr) return "is not set";
  if (*value == '\0') return "is empty";
  if (value[0] == '~') {
    return "is not an absolute directory (~ is expanded by a shell only where it stands "
           "unquoted; write the path out, or use $HOME)";
  }
  if (value[0] != '/') return "is not an absolute directory";
  const host::Result<struct stat> status = host::Stat(value);
  if (!status.Ok()) {
    return std::string("is not a directory: ") + std::strerror(status.Error().Number());
  }
  if (!S_ISDIR(status->st_mode)) return "is not a directory";
  return "";
}

// The home directory as C:, by the same rule, and never the root directory itself (what
// system accounts have), wherever its links lead: the whole file system is swept only
// when DOS_DRIVE_C=/ asks for it.
std::string NotAHome(const char* home) {
  std::string why = NotARoot(home);
  if (!why.empty()) return why;
  const host::Result<std::string> resolved = host::RealPath(home);
  if (!resolved.Ok()) {
    return std::string("is not a directory: ") + std::strerror(resolved.Error().Number());
  }
  if (resolved.Value() == "/") {
    return "is the root directory, which is swept only when DOS_DRIVE_C=/ asks for it";
  }
  return "";
}

std::string VariableName(int index) {
  std::string name = "DOS_DRIVE_";
  name += static_cast<char>('A' + index);
  return name;
}

bool AnyDriveVariableSet() {
  for (int i = 0; i < 26; ++i) {
    if (std::getenv(VariableName(i).c_str()) != nullptr) return true;
  }
  return false;
}

DriveTable ReadDriveTable() {
  DriveTable table;
  if (AnyDriveVariableSet()) {
    for (int i = 0; i < 26; ++i) {
      const char* value = std::getenv(VariableName(i).c_str());
      if (value != nullptr && NotARoot(value).empty()) table.roots[i] = std::string(value);
    }
  } else {
    const char* home = std::getenv("HOME");
    if (NotAHome(home).empty()) table.roots['C' - 'A'] = std::string(home);
  }
  return table;
}

std::optional<DriveTable>& Table() {
  static std::optional<DriveTable> table;
  return table;
}

unsigned generation = 0;
}  // namespace

std::optional<std::string> DriveRoot(unsigned char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  if (!Table()) Table() = ReadDriveTable();
  return Table()->roots[letter - 'A'];
}

std::string UndefinedDriveReason(unsigned char letter) {
  if (DriveRoot(letter)) return "";
  if (letter >= 'a' && letter <= 'z') letter = static_cast<unsigned char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return "drive letters are A to Z";
  const int index = letter - 'A';
  const std::string variable = VariableName(index);
  const std::string drive = std::string(1, static_cast<char>(letter)) + ":";
  const std::string howTo = "; set " + variable + " to an absolute directory";
  std::string why;
  if (AnyDriveVariableSet()) {
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr) {
      why = variable + "=" + PrintableText(value) + " " + NotARoot(value);
    }
  } else if (letter == 'C') {
    const char* home = std::getenv("HOME");
    why = "no DOS_DRIVE_* variable is set, and HOME";
    if (home != nullptr) why.append("=").append(PrintableText(home));
    why += " " + NotAHome(home);
  }
  if (why.empty()) return "drive " + drive + " is not defined" + howTo;
  return "drive " + drive + " is not defined: " + why + howTo;
}

void ReloadDriveTable() {
  Table().reset();
  ++generation;
}

unsigned DriveTableGeneration() { return generation; }
