#include "doscmd/run_command.h"

#include <optional>
#include <string_view>

#include "doscmd/command.h"
#include "doscmd/shown_names.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/files/dos_names.h"
#include "platform/files/listing_items.h"
#include "platform/host_text.h"
#include "platform/walk/walk.h"

namespace {

constexpr std::string_view BAD_COMMAND = "Bad command or file name";
constexpr std::string_view FILE_CREATION_ERROR = "File creation error";
constexpr std::string_view INVALID_DRIVE = "Invalid drive specification";
constexpr std::string_view FILE_NOT_FOUND = "File not found";

constexpr std::string_view USAGE =
    "Usage: doscmd /C \"dir FILESPEC /B /S [> FILE | >> FILE]\"\n"
    "       doscmd --help | /?\n"
    "       doscmd --version\n"
    "\n"
    "The stand-in for the DOS command interpreter that tirloska starts to list a drive; run\n"
    "by hand with the same command, it shows what a run would delete. It knows one command\n"
    "and never starts a shell or any other program; without /C, anything but the options\n"
    "below is a bad command.\n"
    "\n"
    "  dir FILESPEC /B /S   lists every file that matches FILESPEC (X:\\PATTERN or\n"
    "                       X:\\DIR\\...\\PATTERN, an 8.3 wildcard name matched in either case)\n"
    "                       in that directory and every one below it, one X:\\DIR\\NAME line\n"
    "                       each, ended by CR LF; the switches in any order and either case\n"
    "  > FILE               the listing goes into FILE, created anew\n"
    "  >> FILE              the listing is appended to FILE\n"
    "\n"
    "Without a redirection the listing goes to standard output; on a terminal, a character\n"
    "that the locale cannot print is shown escaped, as ls -b does. Hidden and system files,\n"
    "links to directories and other mounts are not listed. A name that cannot be one line of\n"
    "the listing (CR, LF, 1Ah, a double quote or a backslash in it), a path longer than 32767\n"
    "bytes and a directory that cannot be read are left out and named on standard error.\n"
    "\n"
    "Environment:\n"
    "  DOS_DRIVE_A ... DOS_DRIVE_Z   the host directory that is the drive's root\n"
    "                                (DOS_DRIVE_D=/srv/old-project makes D: that directory)\n"
    "  HOME                          C: when no DOS_DRIVE_* variable is set (never /: the\n"
    "                                whole file system is C: only with DOS_DRIVE_C=/)\n"
    "  LANG, LC_ALL, LC_CTYPE        the locale whose printable characters are shown as they are\n"
    "\n"
    "Options:\n"
    "  --help, /?   this text (also with no arguments)\n"
    "  --version    the version\n"
    "\n"
    "Exit status:\n"
    "  0  the listing holds every matching file\n"
    "  1  no match, no such drive, or a name or directory left out\n"
    "  2  a bad command\n"
    "  3  the listing could not be created or written in full (refused, no room, no memory)\n";

constexpr std::string_view VERSION = "doscmd " TIRLOSKA_VERSION "\n";

// Why a host name cannot stand in the listing (it fails FitsListing, or FitsListingDirectory
// for a directory), for the message that leaves its file out: the first byte that keeps it
// out, and what that byte would do there.
std::string WhyUnfit(std::string_view name, bool directory) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') return "holds a line end, which would end its line of the listing";
    if (c == CTRL_Z) return "holds 1Ah, which would end the listing";
    // A tab or another control character ends nothing: the DOS names that the deletion takes
    // hold none, so it could never name the file.
    if (c == '\t') return "holds a tab, and a DOS name holds no control character";
    if (byte < 0x20) {
      constexpr char HEX[] = "0123456789ABCDEF";
      return std::string("holds control character ") + HEX[byte >> 4] + HEX[byte & 0xF] +
             "h, and a DOS name holds none";
    }
    if (c == '"') return "holds a double quote, which a line of the listing cannot keep";
    if (c == '\\') return "holds a backslash, which the listing would read as a separator";
    if (directory && (c == '*' || c == '?')) {
      return std::string("holds ") + c + ", which the deletion would take for a wildcard";
    }
  }
  return "cannot be written in the listing";
}

// Writes one line per matching file, keeping the path of the current directory as the
// walk goes down and up.
class ListingClient final : public WalkClient {
 public:
  ListingClient(ListingOutput& output, std::string pattern, char drive,
                const std::vector<std::string>& startNames)
      : output_(output), pattern_(std::move(pattern)), toTerminal_(output.ToTerminal()) {
    prefix_ += drive;
    prefix_ += ":\\";
    for (const std::string& name : startNames) Descend(name);
  }

  bool Matches(std::string_view name) override { return MatchesWildcards(pattern_, name); }

  void File(std::string_view name) override {
    path_.assign(prefix_).append(name);
    if (unfitLevels_ > 0 || !FitsListing(name)) {
      const std::string why = unfitLevels_ > 0
                                  ? "a directory on its path " + WhyUnfit(UnfitLevel(), true)
                                  : "its name " + WhyUnfit(name, false);
      WriteErrorLine("Not listed: " + Shown(name) + ": " + why);
      ++leftOut_;
      return;
    }
    if (!FitsListingPath(path_)) {
      WriteErrorLine("Not listed: " + Shown(name) + ": the path is longer than the " +
                     std::to_string(MAX_ITEM_LENGTH) + " bytes a line of the listing can hold");
      ++leftOut_;
      return;
    }
    line_.clear();
    // On a terminal a path is written as ShownName shows it, so that no control of a name
    // acts there.
    AppendListingLine(toTerminal_ ? ShownName(path_) : path_, line_);
    output_.Append(line_);
    ++listed_;
  }

  bool Enter(std::string_view name) override {
    Descend(name);
    return true;
  }

  void NotRead(std::string_view reason) override {
    WriteErrorLine("Cannot read directory " + Shown() + ": " + std::string(reason));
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

  // The host name of directory level `i` of the current directory.
  std::string_view LevelName(std::size_t i) const {
    const std::size_t start = levels_[i].prefixLength;
    const std::size_t end = i + 1 < levels_.size() ? levels_[i + 1].prefixLength : prefix_.size();
    return std::string_view(prefix_).substr(start, end - 1 - start);  // without its backslash
  }

  // The first directory on the way whose name cannot be listed.
  std::string_view UnfitLevel() const {
    for (std::size_t i = 0; i < levels_.size(); ++i) {
      if (levels_[i].unfit) return LevelName(i);
    }
    return {};
  }

  // For a message: the current directory, or `name` in it, with each host name kept apart
  // from the separators.
  std::string Shown(std::string_view name = {}) const {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < levels_.size(); ++i) names.push_back(LevelName(i));
    if (!name.empty()) names.push_back(name);
    return ShownPath(std::string_view(prefix_).substr(0, 2), names);
  }

  void Descend(std::string_view name) {
    const bool unfit = !FitsListingDirectory(name);
    levels_.push_back({prefix_.size(), unfit});
    if (unfit) ++unfitLevels_;
    prefix_.append(name);
    prefix_ += '\\';
  }

  ListingOutput& output_;
  const std::string pattern_;
  const bool toTerminal_;
  std::string prefix_;  // "X:\DIR\...\", the current directory
  std::vector<Level> levels_;
  std::size_t unfitLevels_ = 0;  // directories on the way whose names cannot be listed
  std::string path_;
  std::string line_;
  std::size_t listed_ = 0;
  std::size_t leftOut_ = 0;
};

// For a drive that is not defined, what says so in host terms and how to define it, worded
// as the program words it: "drive Q: is not defined; set DOS_DRIVE_Q to an absolute
// directory", a control in the variable's value escaped. Empty for a drive that is defined.
std::string UndefinedDriveHint(unsigned char letter) {
  const std::string reason = UndefinedDriveReason(letter);
  return reason.empty() ? reason : PrintableText(reason);
}

// The DOS message and, where there is one, what to do about it, as one line.
void WriteMessage(std::string_view message, const std::string& detail) {
  WriteErrorLine(detail.empty() ? std::string(message) : std::string(message) + ": " + detail);
}

// Opens the listing file named by the redirection. False when it cannot be made, with why
// in `why` where the host said, or how to define a drive that is not defined ("" for a
// directory that is not there).
bool OpenTarget(const DosPlace& target, bool append, ListingOutput& output, std::string& why) {
  std::string root = ".";  // a name without a drive is in the current directory
  if (target.onDrive) {
    const std::optional<std::string> driveRoot = DriveRoot(target.drive);
    if (!driveRoot) {
      why = UndefinedDriveHint(target.drive);
      return false;
    }
    root = *driveRoot;
  }
  DriveDirectory directory;
  if (OpenDriveDirectory(root, target.directories, directory) != Resolution::FOUND) return false;
  std::string reason;
  if (output.OpenFile(directory, target.name, append, reason)) return true;
  // The host's words, where a user can act on them: which file, in which host directory.
  std::string where = root == "." ? CurrentHostDirectory() : root;
  for (const std::string& part : target.directories) where += "/" + part;
  why = "cannot " + std::string(append ? "append to " : "create ") + ShownName(target.name) +
        " in " + ShownName(where) + ": " + reason;
  return false;
}

// Opens the directory to list; the message to show when there is none.
std::optional<std::string_view> OpenStart(const DirCommand& command, std::string& pattern,
                                          DriveDirectory& start) {
  if (!command.specValid) return FILE_NOT_FOUND;
  const std::optional<std::string> root = DriveRoot(command.fileSpec.drive);
  if (!root) return INVALID_DRIVE;
  switch (OpenDriveDirectory(*root, command.fileSpec.directories, start)) {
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
    if (entry.kind == host::DosKind::DIRECTORY) {
      std::vector<std::string> names = start.HostNames();
      names.push_back(entry.hostName);
      if (OpenDriveDirectory(*root, names, start) != Resolution::FOUND) return FILE_NOT_FOUND;
      pattern = "*.*";
    }
  }
  return std::nullopt;
}

}  // namespace

// Standard output gets `text`; 0, or 3 when it could not be written.
int Say(std::string_view text) {
  ListingOutput output;
  output.Append(text);
  std::string reason;
  return output.Finish(reason) ? EXIT_LISTED : EXIT_NOT_LISTED;
}

int RunDoscmd(const std::vector<std::string>& arguments) {
  // Asked by a person at a shell, not by the program, which always gives /C.
  if (arguments.size() <= 1) return Say(USAGE);
  if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "/?")) {
    return Say(USAGE);
  }
  if (arguments.size() == 2 && arguments[1] == "--version") return Say(VERSION);

  const std::optional<std::string> text = CommandText(arguments);

  // The redirections come first, as a command interpreter sets them up before it looks at
  // the command: every file they name is created anew (or opened for appending) whatever
  // the command turns out to be, so that no old listing is left for a reader to take for
  // this one. The last one receives the listing.
  ListingOutput output;
  bool redirected = true;
  std::string why;
  if (text) {
    for (const RedirectionTarget& target : FindRedirections(*text)) {
      const bool append = target.kind == Redirection::APPEND;
      if (!target.valid || !OpenTarget(target.place, append, output, why)) redirected = false;
    }
  }
  // No listing at all: the program must not take an old file, or none, for an empty one.
  if (!redirected) {
    WriteMessage(FILE_CREATION_ERROR, why);
    return EXIT_NOT_LISTED;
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
    WriteMessage(*trouble,
                 *trouble == INVALID_DRIVE ? UndefinedDriveHint(command.fileSpec.drive) : "");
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
    // A listing cut short (a full disk stops it in the middle of a line): what was written
    // stays, and the status says it is not to be acted on.
    WriteErrorLine("Cannot write the listing: " + reason);
    status = EXIT_NOT_LISTED;
  }
  return status;
}
