#pragma once
// The drive table. DOS_DRIVE_A to DOS_DRIVE_Z name host directories as drive roots; a value
// that is not an absolute path to a directory leaves that drive undefined. With none of
// them set, C: is the user's home directory (HOME, by the same rule; no drive at all when
// it is unset, not one, or the root directory once its links are resolved, as system
// accounts have): a user's backup files live there, and the whole file system is swept
// only on request (DOS_DRIVE_C=/).

#include <optional>
#include <string>

// The host root of a drive letter (a to z in either case), or nothing for a drive
// that does not exist (any other byte names no drive).
std::optional<std::string> DriveRoot(unsigned char letter);

// For a letter that names no drive, why, in host terms and saying how to define it
// ("drive Q: is not defined; set DOS_DRIVE_Q to an absolute directory"); "" for a drive
// that exists. The variable's value stands in it as it is: whoever writes the reason to a
// terminal escapes it there.
std::string UndefinedDriveReason(unsigned char letter);

// The table is read once, on first use, and a run never reads it again. ForgetDriveTable has
// it read anew on its next use; nothing on a run's way calls it. The tests point drives at one
// scratch directory after another in one process, and call it through
// tests/support/drive_reload.h, which also has the files part let go of what it opened
// through the table.
void ForgetDriveTable();
