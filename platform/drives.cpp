#include "platform/drives.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

namespace {
struct DriveTable {
  std::array<std::optional<std::string>, 26> roots;
};

// An absolute path to a directory (a link to one is followed: the user chose it).
bool IsRootDirectory(const char* value) {
  struct stat status {};
  return value != nullptr && value[0] == '/' && ::stat(value, &status) == 0 &&
         S_ISDIR(status.st_mode);
}

DriveTable ReadDriveTable() {
  DriveTable table;
  bool anySet = false;
  for (int i = 0; i < 26; ++i) {
    std::string name = "DOS_DRIVE_";
    name += static_cast<char>('A' + i);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) continue;
    anySet = true;
    if (IsRootDirectory(value)) table.roots[i] = std::string(value);
  }
  if (!anySet) {
    const char* home = std::getenv("HOME");
    if (IsRootDirectory(home)) table.roots['C' - 'A'] = std::string(home);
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
  std::string name(1, static_cast<char>(letter));
  return "drive " + name + ": is not defined; set DOS_DRIVE_" + name +
         " to an absolute directory";
}

void ReloadDriveTable() {
  Table().reset();
  ++generation;
}

unsigned DriveTableGeneration() { return generation; }
