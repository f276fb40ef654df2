#include "doscmd/run_command.h"

#include <optional>
#include <string_view>

#include "doscmd/command.h"
#include "doscmd/listing_line.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/files/dos_names.h"
#include "platform/walk/walk.h"

namespace {

constexpr std::string_view BAD_COMMAND = "Bad command or file name";
constexpr std::string_view FILE_CREATION_ERROR = "File creation error";
constexpr std::string_view INVALID_DRIVE = "Invalid drive specification";
constexpr std::string_view FILE_NOT_FOUND = "File not found";

// Writes one line per matching file, keeping the path of the current directory as the
// walk goes down and up.
class ListingClient final : public WalkClient {
 public:
  ListingClient(ListingOutput& output, std::string pattern, char drive,
                const std::vector<std::string>& startNames)
      : output_(output), pattern_(std::move(pattern)) {
    prefix_ += drive;
    prefix_ += ":\\";
    for (const std::string& name : startNames) Descend(name);
  }

  bool Matches(std::string_view name) override { return MatchesWildcards(pattern_, name); }

  void File(std::string_view name) override {
    path_.assign(prefix_).append(name);
    if (unfitLevels_ > 0 || !FitsListing(name)) {
      WriteErrorLine("Not listed, the name cannot be one line of the listing: " +
                     ShownName(path_));
      ++leftOut_;
      return;
    }
    line_.clear();
    AppendListingLine(path_, line_);
    output_.Append(line_);
    ++listed_;
  }

  bool Enter(std::string_view name) override {
    Descend(name);
    return true;
  }

  void NotRead(std::string_view reason) override {
    std::string shown = prefix_;
    if (shown.size() > 3) shown.pop_back();  // "X:\" stays whole
    WriteErrorLine("Cannot read directory " + ShownName(shown) + ": " + std::string(reason));
    ++leftOut_;
  }

  void Leave() override {
    prefix_.resize(levels_.back().prefixLength);
    if (levels_.back().unfit) --unfitLevels_;
    levels_.pop_back();
  }

  std::size_t Listed() const { return listed_; }
  std::size_t LeftOut() const { return leftOut_; }

 private:
  struct Level {
    std::size_t prefixLength;
    bool unfit;
  };

  void Descend(std::string_view name) {
    const bool unfit = !FitsListingDirectory(name);
    levels_.push_back({prefix_.size(), unfit});
    if (unfit) ++unfitLevels_;
    prefix_.append(name);
    prefix_ += '\\';
  }

  ListingOutput& output_;
  const std::string pattern_;
  std::string prefix_;  // "X:\DIR\...\", the current directory
  std::vector<Level> levels_;
  std::size_t unfitLevels_ = 0;  // directories on the way whose names cannot be listed
  std::string path_;
  std::string line_;
  std::size_t listed_ = 0;
  std::size_t leftOut_ = 0;
};

// Opens the listing file named by the redirection. False when it cannot be created.
bool OpenTarget(const DosPlace& target, bool append, ListingOutput& output) {
  std::string root = ".";  // a name without a drive is in the current directory
  if (target.onDrive) {
    const std::optional<std::string> driveRoot = DriveRoot(target.drive);
    if (!driveRoot) return false;
    root = *driveRoot;
  }
  DriveDirectory directory;
  if (OpenBeneath(root, target.directories, directory) != Resolution::FOUND) return false;
  std::string reason;
  return output.OpenFile(directory, target.name, append, reason);
}

// Opens the directory to list; the message to show when there is none.
std::optional<std::string_view> OpenStart(const DirCommand& command, std::string& pattern,
                                          DriveDirectory& start) {
  if (!command.specValid) return FILE_NOT_FOUND;
  const std::optional<std::string> root = DriveRoot(command.fileSpec.drive);
  if (!root) return INVALID_DRIVE;
  switch (OpenBeneath(*root, command.fileSpec.directories, start)) {
    case Resolution::NO_DRIVE:
      return INVALID_DRIVE;
    case Resolution::NOT_FOUND:
      return FILE_NOT_FOUND;
    case Resolution::FOUND:
      break;
  }
  pattern = command.pattern;
  if (command.patternMayBeDirectory) {
    // "dir X:\DIR /s" lists all of DIR, as on DOS.
    const FoundEntry entry = FindEntry(start, command.pattern);
    if (entry.kind == EntryKind::DIRECTORY) {
      std::vector<std::string> names = start.HostNames();
      names.push_back(entry.hostName);
      if (OpenBeneath(*root, names, start) != Resolution::FOUND) return FILE_NOT_FOUND;
      pattern = "*.*";
    }
  }
  return std::nullopt;
}

}  // namespace

int RunDoscmd(const std::vector<std::string>& arguments) {
  const std::optional<std::string> text = CommandText(arguments);

  // The redirections come first, as a command interpreter sets them up before it looks at
  // the command: every file they name is created anew (or opened for appending) whatever
  // the command turns out to be, so that no old listing is left for a reader to take for
  // this one. The last one receives the listing.
  ListingOutput output;
  bool redirected = true;
  if (text) {
    for (const RedirectionTarget& target : FindRedirections(*text)) {
      const bool append = target.kind == Redirection::APPEND;
      if (!target.valid || !OpenTarget(target.place, append, output)) redirected = false;
    }
  }
  if (!redirected) {
    WriteErrorLine(FILE_CREATION_ERROR);
    return EXIT_NOT_RUN;
  }
  const DirCommand command = text ? ParseCommand(*text) : DirCommand{};
  if (command.verdict != Verdict::LIST) {
    WriteErrorLine(BAD_COMMAND);
    return EXIT_NOT_RUN;
  }

  int status = EXIT_LISTED;
  std::string pattern;
  DriveDirectory start;
  if (const std::optional<std::string_view> trouble = OpenStart(command, pattern, start)) {
    WriteErrorLine(*trouble);
    status = EXIT_INCOMPLETE;
  } else {
    const char drive = AsciiUpper(static_cast<char>(command.fileSpec.drive));
    ListingClient client(output, pattern, drive, start.HostNames());
    WalkTree(std::move(start), client);
    if (client.Listed() == 0) WriteErrorLine(FILE_NOT_FOUND);
    if (client.Listed() == 0 || client.LeftOut() > 0) status = EXIT_INCOMPLETE;
  }

  std::string reason;
  if (!output.Finish(reason)) {
    WriteErrorLine("Cannot write the listing: " + reason);
    status = EXIT_INCOMPLETE;
  }
  return status;
}
