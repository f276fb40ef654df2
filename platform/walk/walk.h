#pragma once
// The host side of doscmd, the stand-in command interpreter: directories opened beneath a
// drive's root, the walk of the tree below one of them, the listing's output file and the
// error stream. What matches is doscmd's own business, and how a path is written as a line
// the listing's (platform/files/listing_items.h).
//
// DOS has one file system per drive, no links and no mounts inside a drive. On Linux a
// drive is a host directory, so everything here stays beneath that directory and on its
// file system: a symbolic link is never followed, a directory of another mount is never
// entered, and every directory is opened relative to its already opened parent.
//
// Its system calls are the host layer's (platform/host/calls.h), linked plain: doscmd runs
// as a child of the program with the program's environment, and the program's
// fault-injection plan and call counts are the program's alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/attributes.h"
#include "platform/host/fd.h"
#include "platform/host/walk_calls.h"

// A directory opened beneath a drive's root, on the root's file system. Move-only: its
// descriptor has one owner.
class DriveDirectory {
 public:
  bool IsOpen() const { return fd_.Valid(); }
  // The host spellings of the directories from the root down to this one.
  const std::vector<std::string>& HostNames() const { return hostNames_; }

 private:
  friend class DriveAccess;
  host::Fd fd_;
  // What the drive's root is: every directory of the drive lies on its file system and mount.
  host::DirectoryIdentity root_;
  std::vector<std::string> hostNames_;
};

enum class Resolution {
  FOUND,      // the directory is open
  NO_DRIVE,   // the root itself cannot be opened as a directory
  NOT_FOUND,  // a component is missing, not a directory, a link or on another mount
};

// Opens the drive root `root` (a host path; "." is the current directory) for reading, then
// each of `names` below it in turn, none of them a link or on another mount than the root (a
// bind mount of the root's own file system included), through host::DriveRoot, as the
// deletion resolves a drive's names; and on the root's file system. A name is taken with its
// exact spelling when that exists, else the first entry in byte order that equals it
// ignoring the case of ASCII letters, as DOS names are matched. The caller has already
// resolved "." and ".." inside the drive; `names` holds neither.
Resolution OpenDriveDirectory(const std::string& root, const std::vector<std::string>& names,
                              DriveDirectory& result);

struct FoundEntry {
  // What the entry is to DOS (a link is a file, never followed); nothing: no such entry.
  std::optional<host::DosKind> kind;
  std::string hostName;  // the spelling on the host
};

// Looks up one name in `directory` with the same rule as OpenDriveDirectory.
FoundEntry FindEntry(const DriveDirectory& directory, std::string_view name);

// Told about the tree as the walk goes. Calls come strictly in listing order.
class WalkClient {
 public:
  // A regular file or symbolic link whose name does not begin with ".": true when it is to
  // be handed to File once the directory has been read.
  virtual bool Matches(std::string_view name) = 0;
  // Each matching name of the current directory, in inode order (two names of one file in
  // byte order), before any subdirectory.
  virtual void File(std::string_view name) = 0;
  // A subdirectory of the current directory (not hidden, not a link, on the drive's mount),
  // in inode order: true enters it and makes it current until the matching Leave.
  virtual bool Enter(std::string_view name) = 0;
  // The current directory could not be read (or read to its end, or found again after its
  // descriptor was given up); nothing more of it and below it is reported.
  virtual void NotRead(std::string_view reason) = 0;
  // Back from the directory of the last Enter that returned true.
  virtual void Leave() = 0;

 protected:
  ~WalkClient() = default;
};

struct WalkOptions {
  // Directories held open at once (at least 2; one more for the moment a subdirectory is
  // being opened), and fewer where the descriptor limit (RLIMIT_NOFILE) leaves less room:
  // under a small limit the walk closes earlier and reopens more, and lists the same. A deeper tree
  // has some of its upper directories closed on the way down, spread evenly over the depth, and
  // opened again when the walk climbs back to them: by name from the nearest one still open,
  // checked to be the same directory on the same mount, and kept open for the rest of the climb. A
  // climb thus opens each level about once, and a chain of N directories costs in proportion to N.
  std::size_t openDirectoryLimit = 256;
  // Take every entry's type from fstatat, as for file systems that give no type in the
  // directory entry (used by tests to exercise that road).
  bool ignoreEntryTypes = false;
  // Ask the host about each matching file's mount instead of reading the mount table, as
  // where the table cannot be read (used by tests to exercise that road).
  bool ignoreMountTable = false;
};

// Walks the tree below `start`: its files first, then each subdirectory the same way, each
// in the order of their inode numbers (the order the disk keeps them in; two names of one
// file in byte order), which is the same on every run of an unchanged tree. A file with a mount on
// it (a bind-mounted file) belongs to another mount, as a mounted directory does: it is not handed
// to the client. Holds the names of one directory at a time (only those that match or are
// subdirectories), plus the subdirectories still to visit on the way down.
void WalkTree(DriveDirectory start, WalkClient& client, const WalkOptions& options = {});

// Where the listing goes: standard output, or a file created for it. Buffered, so that a
// long listing takes few writes.
class ListingOutput {
 public:
  static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

  ListingOutput();  // standard output
  ListingOutput(const ListingOutput&) = delete;
  ListingOutput& operator=(const ListingOutput&) = delete;

  // Redirects to `name` in `directory`: an existing entry matched as OpenDriveDirectory
  // does, else this spelling. Truncating, whatever stands there is unlinked and a new, empty,
  // regular file created exclusively (mode 0666 less the umask); nothing is ever written through a
  // link or opened where a FIFO stands. Appending, only a regular file is opened (created
  // when missing), never through a link. False, with the host's reason, when it fails.
  bool OpenFile(const DriveDirectory& directory, std::string_view name, bool append,
                std::string& reason);

  // True when the listing goes to a terminal (standard output, not redirected), where a
  // name must not reach the screen as it is.
  bool ToTerminal() const;

  void Append(std::string_view bytes);
  // Writes out what is buffered and closes a file. False, with the host's reason, when any
  // write (or the close) failed.
  bool Finish(std::string& reason);

 private:
  void Flush();
  void WriteAll(const char* bytes, std::size_t length);
  int Destination() const;

  host::Fd file_;  // the file redirected to; none: standard output
  int error_ = 0;
  std::size_t used_ = 0;
  std::vector<char> buffer_;
};

// A write past the file-size limit (RLIMIT_FSIZE, `ulimit -f`) fails with EFBIG, as one on a
// full disk fails, instead of raising SIGXFSZ, which would end the process in the middle of
// the listing without a word. Called once, at start.
void LetFileSizeLimitFailWrites();

// One message on standard error, as a Unix tool writes it among others' messages:
// "doscmd: " before it and a line end after.
void WriteErrorLine(std::string_view line);
// Bytes on standard error as they are, taking no memory (for the message that memory ran
// out, which carries its own "doscmd: ").
void WriteErrorBytes(std::string_view bytes);

// The current directory's host path, for messages; "." where it cannot be told (removed,
// or longer than the host's path limit).
std::string CurrentHostDirectory();
