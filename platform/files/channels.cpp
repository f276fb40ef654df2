// Channels 1 to MAX_CHANNEL: files open for appending (the log) or for reading (the
// listing), as BASIC's file numbers. Appending goes through a 512-byte buffer that is
// written out when full, before each deletion (the log shows a path before its file goes)
// and when the channel is closed; reading goes through a large block, since a listing can
// hold a million paths, item by item by the listing's rules (listing_items.h).
//
// Both channels are the run's own files (platform/files/own_file.h), opened without
// following a link: a reading channel steers the run (the listing names what is deleted),
// so it opens only a regular file of the run's effective user with one link that nobody
// else may write; an appending channel (the log) only a regular file of the user's with one
// link, so that nothing is written into another user's file, through a link, into a FIFO or
// a device, or into a file that another name shares. Anything else is 70, never read or
// written.
//
// An appending channel writes its buffer out with write(), so that the log is plain text at
// every moment for whoever reads it meanwhile (`tail -f`, `grep`): the file holds only the
// bytes written, each wakes the reader's watch, and a crash of the process loses none. Once
// the Ctrl-Z tail of the file (if any) is written over, the descriptor appends (O_APPEND):
// a log its owner shortens during the run (logrotate's copytruncate) is written on from
// where it now ends, never past a hole of NUL bytes.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/files/channels.h"
#include "platform/files/dos_names.h"
#include "platform/files/errors.h"
#include "platform/files/listing_items.h"
#include "platform/files/look_only.h"
#include "platform/files/own_file.h"
#include "platform/files/resolve.h"
#include "platform/host/attributes.h"
#include "platform/host/calls.h"
#include "platform/host/directory.h"
#include "platform/host/fd.h"
#include "platform/host/write_all.h"

namespace {
constexpr std::size_t WRITE_BUFFER_SIZE = 512;
constexpr std::size_t READ_BLOCK_SIZE = 64 * 1024;
// Editors of the time ended a text file with Ctrl-Z, sometimes padded to a record.
constexpr off_t CTRL_Z_TAIL = 128;
// The mode of a file the run makes: readable and writable by its user alone.
constexpr mode_t PRIVATE_MODE = 0600;

enum class Mode { CLOSED, APPEND, READ };

struct Channel {
  Mode mode = Mode::CLOSED;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // Appending: the bytes not yet written, which go to writeAt (while below overwriteEnd),
  // else to the file's end.
  // Reading: the block read last, consumed up to readAt.
  std::vector<char> buffer;
  std::size_t used = 0;
  std::size_t readAt = 0;
  off_t writeAt = 0;
  // "tirloska.log in /home/u/x", for the host reason of a failure.
  std::string hostName;
  // Appending over a Ctrl-Z tail: writing starts at writeAt, inside the file, and goes on
  // there up to overwriteEnd (the file's length when it was opened); from there on the
  // descriptor appends. Zero once it does.
  off_t overwriteEnd = 0;
};

struct ChannelTable {
  std::array<Channel, MAX_CHANNEL + 1> channels;  // [0] unused
  int highest = 0;                                // no channel above this one is open
  // Why the last open of a channel failed, until it opens: the trap may let the run go on
  // after a refused open (75), and the use of the channel that then fails (52) fails for
  // that reason ("tirloska.log is read-only"), not for a channel number.
  std::array<std::string, MAX_CHANNEL + 1> whyNotOpen;
};

// Never destroyed: the channels are written out by an exit handler.
ChannelTable& Table() {
  static ChannelTable* table = new ChannelTable;
  return *table;
}

bool ValidNumber(int number) { return number >= 1 && number <= MAX_CHANNEL; }

[[noreturn]] void NoSuchChannel(int number) {
  ThrowFailure(BAD_FILE_NAME_OR_NUMBER, "there is no channel " + std::to_string(number) +
                                            " (1 to " + std::to_string(MAX_CHANNEL) + ")");
}

Channel& OpenChannel(int number) {
  if (!ValidNumber(number)) NoSuchChannel(number);
  Channel& channel = Table().channels[number];
  if (channel.mode == Mode::CLOSED) {
    const std::string& why = Table().whyNotOpen[number];
    ThrowFailure(BAD_FILE_NAME_OR_NUMBER,
                 why.empty() ? "channel " + std::to_string(number) + " is not open" : why);
  }
  return channel;
}

Channel& FreeChannel(int number) {
  if (!ValidNumber(number)) NoSuchChannel(number);
  Channel& channel = Table().channels[number];
  if (channel.mode != Mode::CLOSED) {
    ThrowFailure(FILE_ALREADY_OPEN, "channel " + std::to_string(number) + " is already open");
  }
  return channel;
}

// Forgets a channel whose descriptor is already closed (or given up).
void Forget(Channel& channel) {
  channel.mode = Mode::CLOSED;
  channel.fd = -1;
  channel.buffer = std::vector<char>();
  channel.used = 0;
  channel.readAt = 0;
  channel.writeAt = 0;
  channel.hostName.clear();
  channel.overwriteEnd = 0;
}

// Closes a channel at once, bytes still buffered are dropped: after a failed write-out,
// so that a later close does not fail the same way again.
void CloseWhereItStands(Channel& channel) {
  static_cast<void>(host::Close(channel.fd));
  Forget(channel);
}

// A failure of a write-out: the channel closed, the failure thrown.
[[noreturn]] void WriteOutFailed(Channel& channel, const char* operation,
                                 const host::Error& error) {
  std::string reason = CannotReason(operation, channel.hostName, error);
  CloseWhereItStands(channel);
  ThrowHostFailure(error, HostContext::DESCRIPTOR, std::move(reason));
}

// From here on the channel appends: every write-out goes to the file's end.
void Appending(Channel& channel) {
  channel.overwriteEnd = 0;
  if (const host::Result<void> set = host::SetAppending(channel.fd); !set.Ok()) {
    WriteOutFailed(channel, "append to", set.Error());
  }
}

// Writes the buffer of an appending channel out with write(): over the Ctrl-Z tail first,
// where the file had one, then at the file's end. A failure closes the channel and is thrown.
void WriteOut(Channel& channel) {
  const char* bytes = channel.buffer.data();
  std::size_t left = channel.used;
  if (channel.overwriteEnd > 0) {
    // Shortened since the open (by its owner, say): what stands of the tail is written over,
    // and nothing past the end, where the bytes skipped would read as NUL bytes.
    if (const host::Result<struct stat> status = host::FStat(channel.fd); status.Ok()) {
      channel.overwriteEnd = std::min(channel.overwriteEnd, status->st_size);
    }
    if (channel.writeAt < channel.overwriteEnd) {
      const std::size_t take =
          std::min(left, static_cast<std::size_t>(channel.overwriteEnd - channel.writeAt));
      if (const host::Result<void> wrote = host::WriteAll(channel.fd, bytes, take); !wrote.Ok()) {
        WriteOutFailed(channel, "write", wrote.Error());
      }
      channel.writeAt += static_cast<off_t>(take);
      bytes += take;
      left -= take;
    }
    if (channel.writeAt >= channel.overwriteEnd) Appending(channel);
  }
  if (left > 0) {
    if (const host::Result<void> wrote = host::WriteAll(channel.fd, bytes, left); !wrote.Ok()) {
      WriteOutFailed(channel, "write", wrote.Error());
    }
    channel.writeAt += static_cast<off_t>(left);
  }
  channel.used = 0;
}

// The failure of a host call on an open channel, with its reason.
PlatformFailure ChannelFailure(const Channel& channel, const char* operation,
                               const host::Error& error) {
  return PlatformFailure{HostFailure(error, HostContext::DESCRIPTOR),
                         CannotReason(operation, channel.hostName, error)};
}

// Writes out (when appending) and closes one channel; the first failure is kept in first.
void CloseOne(Channel& channel, std::optional<PlatformFailure>& first) {
  if (channel.mode == Mode::APPEND && channel.used > 0) {
    try {
      WriteOut(channel);
    } catch (const PlatformFailure& failure) {
      if (!first) first = failure;
      return;  // already closed
    }
  }
  const host::Result<void> closed = host::Close(channel.fd);
  if (!closed.Ok() && !closed.FailedWith(EINTR) && !first) {
    first = ChannelFailure(channel, "close", closed.Error());
  }
  Forget(channel);
}

void CloseEveryChannel(std::optional<PlatformFailure>& first) {
  ChannelTable& table = Table();
  for (int number = 1; number <= table.highest; ++number) {
    Channel& channel = table.channels[number];
    if (channel.mode != Mode::CLOSED) CloseOne(channel, first);
  }
  table.highest = 0;
}

struct OpenedFile {
  host::Fd fd;
  bool created = false;
  std::string hostName;  // the entry and its directory, as the host names them
};

// What a refusal of a file that is not the run's own says it did not do.
const char* NotDone(Mode mode) { return mode == Mode::READ ? "; not read" : "; not written"; }

// A failed open, thrown with its host reason. A link in a channel's place is refused as any
// other file that is not the run's own.
[[noreturn]] void OpenFailed(const ResolvedDirectory& directory, const std::string& entry,
                             Mode mode, bool creating, const host::Error& error) {
  const std::string where = HostName(directory, entry);
  if (error.Number() == ELOOP)
    ThrowFailure(PERMISSION_DENIED, where + " is a symbolic link" + NotDone(mode));
  ThrowCannot(error, HostContext::OPEN, creating ? "create" : "open", where);
}

// Opens the file a name stands for in its directory: the exact spelling, else an entry
// differing only in letter case. Appending creates a missing file.
OpenedFile OpenNamed(const Text& name, Mode mode) {
  if (name.Empty()) ThrowFailure(BAD_FILE_NAME_OR_NUMBER, "cannot open an empty name");
  const DosName parsed = ParseDosName(name.Bytes(), Wildcards::REFUSED);
  const ResolvedDirectory directory = ResolveDirectory(parsed);
  // Without blocking, so that a FIFO in the file's place cannot hang the open, and never
  // through a link as the file itself.
  const int flags = (mode == Mode::APPEND ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  // Two tries: a file may appear between a failed open and the creation.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string used;
    const host::Result<int> found = host::OpenEntry(
        directory.Fd(), parsed.name,
        [&](const std::string& spelling) { return OpenInDirectory(directory, spelling, flags, 0); },
        used);
    if (found.Ok()) return OpenedFile{host::Fd(found.Value()), false, HostName(directory, used)};
    if (!found.FailedWith(ENOENT)) OpenFailed(directory, used, mode, false, found.Error());
    if (used != parsed.name) continue;  // the other spelling went as it was found
    if (mode == Mode::READ) {
      ThrowCannot(found.Error(), HostContext::FILE, "open", HostName(directory, parsed.name));
    }
    // A file the run makes is its user's alone (it names the files of private directories):
    // made 0600, and set so once made, whatever the umask or a default ACL of the directory
    // would give. Where the file system refuses modes (FAT), the check of who else may
    // write that follows judges the mode it has.
    const host::Result<int> made =
        OpenInDirectory(directory, parsed.name, flags | O_CREAT | O_EXCL, PRIVATE_MODE);
    if (made.Ok()) {
      static_cast<void>(host::FChmod(made.Value(), PRIVATE_MODE));
      return OpenedFile{host::Fd(made.Value()), true, HostName(directory, parsed.name)};
    }
    if (!made.FailedWith(EEXIST)) OpenFailed(directory, parsed.name, mode, true, made.Error());
  }
  // Still there and still not openable: a link that leads nowhere.
  ThrowFailure(PATH_FILE_ACCESS_ERROR, "cannot open " + HostName(directory, parsed.name) +
                                           ": it keeps changing, or is a link that leads nowhere");
}

// Reads up to size bytes at offset, fewer only at the end of the file; a failure is thrown.
std::size_t ReadAt(int fd, char* bytes, std::size_t size, off_t offset,
                   const std::string& hostName) {
  std::size_t got = 0;
  while (got < size) {
    const host::Result<std::size_t> read = host::Retried(
        [&] { return host::PRead(fd, bytes + got, size - got, offset + static_cast<off_t>(got)); });
    if (!read.Ok()) ThrowCannot(read.Error(), HostContext::DESCRIPTOR, "read", hostName);
    if (read.Value() == 0) break;
    got += read.Value();
  }
  return got;
}

// Where appending starts: the end, or the first Ctrl-Z among the last 128 bytes.
off_t AppendPosition(int fd, off_t size, const std::string& hostName) {
  const off_t tail = std::min(size, CTRL_Z_TAIL);
  if (tail == 0) return size;
  char bytes[CTRL_Z_TAIL];
  // Fewer where the file was shortened meanwhile: what there was is looked at.
  const std::size_t got = ReadAt(fd, bytes, static_cast<std::size_t>(tail), size - tail, hostName);
  const void* found = std::memchr(bytes, CTRL_Z, got);
  if (found == nullptr) return size;
  return size - tail + (static_cast<const char*>(found) - bytes);
}

// Makes `channel` a channel open on fd in `mode`, from `position`; an appending one writes
// over the file's bytes from there up to overwriteEnd, then appends.
void Install(int number, Channel& channel, host::Fd fd, Mode mode, const struct stat& status,
             off_t position, std::string hostName, off_t overwriteEnd = 0) {
  channel.buffer.resize(mode == Mode::APPEND ? WRITE_BUFFER_SIZE : READ_BLOCK_SIZE);
  channel.fd = fd.Release();
  channel.mode = mode;
  channel.device = status.st_dev;
  channel.inode = status.st_ino;
  channel.used = 0;
  channel.readAt = 0;
  channel.writeAt = position;
  channel.hostName = std::move(hostName);
  channel.overwriteEnd = overwriteEnd;
  ChannelTable& table = Table();
  table.highest = std::max(table.highest, number);
  table.whyNotOpen[number].clear();
}

void Open(const Text& name, int number, Mode mode) {
  Channel& channel = FreeChannel(number);
  OpenedFile opened = OpenNamed(name, mode);
  const host::Result<struct stat> looked = host::FStat(opened.fd.Get());
  if (!looked.Ok())
    ThrowCannot(looked.Error(), HostContext::DESCRIPTOR, "look at", opened.hostName);
  const struct stat& status = looked.Value();
  const std::string refused = WhyNotTheRunsOwn(
      opened.fd.Get(), status, mode == Mode::READ ? OwnFile::LISTING : OwnFile::LOG);
  if (!refused.empty())
    ThrowFailure(PERMISSION_DENIED, opened.hostName + " " + refused + NotDone(mode));
  off_t position = 0;
  off_t overwriteEnd = 0;
  if (mode == Mode::APPEND) {
    // Root may write to anything; a file without write permission is read-only to DOS.
    if (!opened.created && host::IsReadOnly(status.st_mode)) {
      ThrowFailure(PATH_FILE_ACCESS_ERROR,
                   "cannot append to " + opened.hostName + ": the file is read-only");
    }
    if (OpenOnChannel(status.st_dev, status.st_ino)) {
      ThrowFailure(FILE_ALREADY_OPEN, opened.hostName + " is already open on a channel");
    }
    position = AppendPosition(opened.fd.Get(), status.st_size, opened.hostName);
    if (position < status.st_size) {
      overwriteEnd = status.st_size;
      const host::Result<off_t> at = host::Seek(opened.fd.Get(), position, SEEK_SET);
      if (!at.Ok()) ThrowCannot(at.Error(), HostContext::DESCRIPTOR, "seek in", opened.hostName);
    } else if (const host::Result<void> set = host::SetAppending(opened.fd.Get()); !set.Ok()) {
      ThrowCannot(set.Error(), HostContext::DESCRIPTOR, "append to", opened.hostName);
    }
  }
  if (const host::Result<void> blocking = host::SetBlocking(opened.fd.Get()); !blocking.Ok()) {
    ThrowCannot(blocking.Error(), HostContext::DESCRIPTOR, "use", opened.hostName);
  }

  Install(number, channel, std::move(opened.fd), mode, status, position, std::move(opened.hostName),
          overwriteEnd);
}

// Why no file can be made in the directory: neither writable nor searchable by the user, or
// on a read-only file system, as the kernel itself is asked; "" where one can.
std::string WhyNotWritable(const ResolvedDirectory& directory, const std::string& entry) {
  const host::Result<void> access = host::AccessAt(directory.Fd(), "", W_OK | X_OK, AT_EMPTY_PATH);
  // ENOSYS (a kernel before 5.8): the kernel cannot be asked, and nothing is foreseen.
  if (access.Ok() || access.FailedWith(ENOSYS)) return "";
  return CannotReason("create", HostName(directory, entry), access.Error());
}
}  // namespace

std::string WhyAppendFails(const Text& name) {
  const DosName parsed = ParseDosName(name.Bytes(), Wildcards::REFUSED);
  const ResolvedDirectory directory = ResolveDirectory(parsed);
  // Read-only, without blocking, never through a link: the look takes what the open would.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string used;
  const host::Result<int> found = host::OpenEntry(
      directory.Fd(), parsed.name,
      [&](const std::string& spelling) { return OpenInDirectory(directory, spelling, flags, 0); },
      used);
  const std::string where = HostName(directory, used);
  if (found.FailedWith(ENOENT)) return WhyNotWritable(directory, parsed.name);
  if (found.FailedWith(ELOOP)) return where + " is a symbolic link" + NotDone(Mode::APPEND);
  if (!found.Ok()) return CannotReason("open", where, found.Error());
  const host::Fd file(found.Value());
  const host::Result<struct stat> looked = host::FStat(file.Get());
  if (!looked.Ok()) return CannotReason("look at", where, looked.Error());
  const std::string refused = WhyNotTheRunsOwn(file.Get(), looked.Value(), OwnFile::LOG);
  if (!refused.empty()) return where + " " + refused + NotDone(Mode::APPEND);
  if (host::IsReadOnly(looked->st_mode)) {
    return "cannot append to " + where + ": the file is read-only";
  }
  // The run opens it for reading and writing: what the kernel would refuse it, it refuses.
  if (const host::Result<void> access = host::AccessAt(file.Get(), "", R_OK | W_OK, AT_EMPTY_PATH);
      !access.Ok() && !access.FailedWith(ENOSYS)) {
    return CannotReason("open", where, access.Error());
  }
  return "";
}

std::string WhyNoneCanBeMade(const Text& name) {
  const DosName parsed = ParseDosName(name.Bytes(), Wildcards::REFUSED);
  const ResolvedDirectory directory = ResolveDirectory(parsed);
  return WhyNotWritable(directory, parsed.name);
}

namespace {
// Opens, or keeps why the channel stays closed for the use that will then fail: the trap may
// resume after the open, and the failure that follows from it gives the open's reason.
void OpenOrKeepWhy(const Text& name, int number, Mode mode) {
  try {
    Open(name, number, mode);
  } catch (const PlatformFailure& failure) {
    if (ValidNumber(number) && Table().channels[number].mode == Mode::CLOSED) {
      Table().whyNotOpen[number] = failure.reason;
    }
    throw;
  }
}

Channel& ReadingChannel(int number) {
  Channel& channel = OpenChannel(number);
  if (channel.mode != Mode::READ) {
    ThrowFailure(BAD_FILE_MODE, "channel " + std::to_string(number) + " is not open for reading");
  }
  return channel;
}

// A reading channel's bytes for the item rules (listing_items.h): its block, read again
// when used up. Made for one operation; the position taken goes back to the channel.
class ChannelBytes final : public ListingBytes {
 public:
  explicit ChannelBytes(Channel& channel) : channel_(channel) {
    const char* const block = channel.buffer.data();
    SetBlock(block + channel.readAt, block + channel.used);
  }
  ChannelBytes(const ChannelBytes&) = delete;
  ChannelBytes& operator=(const ChannelBytes&) = delete;
  ~ChannelBytes() override {
    channel_.readAt = static_cast<std::size_t>(Next() - channel_.buffer.data());
  }

 private:
  int Refill() override {
    for (;;) {
      char* const block = channel_.buffer.data();
      const host::Result<std::size_t> got =
          host::Retried([&] { return host::Read(channel_.fd, block, channel_.buffer.size()); });
      if (!got.Ok()) ThrowCannot(got.Error(), HostContext::DESCRIPTOR, "read", channel_.hostName);
      channel_.used = got.Value();
      SetBlock(block, block + got.Value());
      return got.Value() == 0 ? END : static_cast<unsigned char>(block[0]);
    }
  }

  Channel& channel_;
};

// The channel `number`, open for appending.
Channel& AppendingChannel(int number) {
  Channel& channel = OpenChannel(number);
  if (channel.mode != Mode::APPEND) {
    ThrowFailure(BAD_FILE_MODE, "channel " + std::to_string(number) + " is not open for appending");
  }
  return channel;
}

// Adds bytes to an appending channel's buffer, writing it out each time it is full.
void Append(Channel& channel, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t take = std::min(WRITE_BUFFER_SIZE - channel.used, bytes.size() - done);
    std::memcpy(channel.buffer.data() + channel.used, bytes.data() + done, take);
    channel.used += take;
    done += take;
    if (channel.used == WRITE_BUFFER_SIZE) WriteOut(channel);
  }
}
}  // namespace

void WriteOutAppendingChannels() {
  ChannelTable& table = Table();
  for (int number = 1; number <= table.highest; ++number) {
    Channel& channel = table.channels[number];
    if (channel.mode == Mode::APPEND && channel.used > 0) WriteOut(channel);
  }
}

const std::string* ChannelHolding(dev_t device, ino_t inode) {
  const ChannelTable& table = Table();
  for (int number = 1; number <= table.highest; ++number) {
    const Channel& channel = table.channels[number];
    if (channel.mode != Mode::CLOSED && channel.device == device && channel.inode == inode) {
      return &channel.hostName;
    }
  }
  return nullptr;
}

bool OpenOnChannel(dev_t device, ino_t inode) { return ChannelHolding(device, inode) != nullptr; }

void OpenReadingChannelOn(int number, host::Fd fd, std::string hostName) {
  Channel& channel = FreeChannel(number);
  const host::Result<struct stat> status = host::FStat(fd.Get());
  if (!status.Ok()) ThrowCannot(status.Error(), HostContext::DESCRIPTOR, "look at", hostName);
  Install(number, channel, std::move(fd), Mode::READ, status.Value(), 0, std::move(hostName));
}

void OpenForAppend(const Text& name, int channel) {
  Guarded([&] { OpenOrKeepWhy(name, channel, Mode::APPEND); });
}

void OpenForReading(const Text& name, int channel) {
  Guarded([&] { OpenOrKeepWhy(name, channel, Mode::READ); });
}

std::int32_t FileLength(int number) {
  return Guarded(std::int32_t{-1}, [&] {
    Channel& channel = OpenChannel(number);
    const host::Result<struct stat> status = host::FStat(channel.fd);
    if (!status.Ok()) {
      ThrowCannot(status.Error(), HostContext::DESCRIPTOR, "look at", channel.hostName);
    }
    off_t size = status->st_size;
    if (channel.mode == Mode::APPEND) {
      // With what is still buffered: over the Ctrl-Z tail, or at the end.
      const auto buffered = static_cast<off_t>(channel.used);
      size =
          channel.overwriteEnd > 0 ? std::max(size, channel.writeAt + buffered) : size + buffered;
    }
    // A 32-bit length: larger files (never made by DOS) show the largest one.
    return static_cast<std::int32_t>(
        std::min<off_t>(size, std::numeric_limits<std::int32_t>::max()));
  });
}

bool AtEndOfFile(int number) {
  return Guarded(true, [&] {
    ChannelBytes bytes(ReadingChannel(number));
    return AtListingEnd(bytes);
  });
}

Text ReadItem(int number) {
  return Guarded(Text(), [&] {
    Channel& channel = ReadingChannel(number);
    ChannelBytes bytes(channel);
    std::string item;
    switch (ReadListingItem(bytes, item)) {
      case ItemRead::ITEM:
        break;
      case ItemRead::NONE_LEFT:
        ThrowFailure(INPUT_PAST_END, "cannot read an item from " + channel.hostName +
                                         ": nothing but blanks is left before its end");
      case ItemRead::TOO_LONG:
        ThrowFailure(ILLEGAL_FUNCTION_CALL, "cannot read an item from " + channel.hostName +
                                                ": it is longer than " +
                                                std::to_string(MAX_ITEM_LENGTH) + " bytes");
    }
    return Text(std::move(item));
  });
}

void WriteText(int number, const Text& text) {
  Guarded([&] { Append(AppendingChannel(number), text.Bytes()); });
}

void WriteLine(int number, const Text& text) {
  // One operation, as BASIC's PRINT #: the line end goes with the text.
  Guarded([&] {
    Channel& channel = AppendingChannel(number);
    Append(channel, text.Bytes());
    Append(channel, "\r\n");
  });
}

void CloseAll() {
  Guarded([&] {
    std::optional<PlatformFailure> first;
    CloseEveryChannel(first);
    if (first) throw std::move(*first);
  });
}

void CloseAllSilently() {
  std::optional<PlatformFailure> ignored;
  CloseEveryChannel(ignored);
}
