#include "platform/drives.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/host/calls.h"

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
    return std::string("is not a directory: ") + host::ErrorWords(status.Error().Number());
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
    return std::string("is not a directory: ") + host::ErrorWords(resolved.Error().Number());
  }
  if (resolved.Value() == "/") {
    return "is the root directory, which is swept only when DOS_DRIVE_C=/ asks for it";
  }
  return "";
}

// A drive letter's place in the table, A to Z in either case; -1 for any other byte.
int DriveIndex(unsigned char letter) {
  const char upper = AsciiUpper(static_cast<char>(letter));
  return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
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
}  // namespace

std::optional<std::string> DriveRoot(unsigned char letter) {
  const int index = DriveIndex(letter);
  if (index < 0) return std::nullopt;
  if (!Table()) Table() = ReadDriveTable();
  return Table()->roots[index];
}

std::string UndefinedDriveReason(unsigned char letter) {
  if (DriveRoot(letter)) return "";
  const int index = DriveIndex(letter);
  if (index < 0) return "drive letters are A to Z";
  const std::string variable = VariableName(index);
  const std::string drive = std::string(1, static_cast<char>('A' + index)) + ":";
  const std::string howTo = "; set " + variable + " to an absolute directory";
  std::string why;
  if (AnyDriveVariableSet()) {
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr) {
      why = variable + "=" + value + " " + NotARoot(value);
    }
  } else if (index == 'C' - 'A') {
    const char* home = std::getenv("HOME");
    why = "no DOS_DRIVE_* variable is set, and HOME";
    if (home != nullptr) {
      why += '=';
      why += home;
    }
    why += ' ';
    why += NotAHome(home);
  }
  if (why.empty()) return "drive " + drive + " is not defined" + howTo;
  return "drive " + drive + " is not defined: " + why + howTo;
}

void ForgetDriveTable() { Table().reset(); }
