#pragma once
// File, channel and command services. Names are DOS names: "X:\DIR\NAME.EXT" on a drive
// of the drive table, or a relative name in the host's current directory.

#include <cstdint>

#include "platform/text.h"

constexpr int MAX_CHANNEL = 255;

// When the trap resumes after a failure, an operation without a result has done nothing,
// and one with a result returns the value given beside it.
// Only a regular file of the run's effective user with one link is written to, never
// through a link (the owner is not looked at on FAT and exFAT, which keep none): anything
// else is 70, unwritten.
void OpenForAppend(const Text& name, int channel);
// The same for reading, and the file must be writable by nobody else: anything else is 70,
// unread.
void OpenForReading(const Text& name, int channel);
// Resumed: -1, a length no file has, so that it never reads as an empty listing.
std::int32_t FileLength(int channel);
// True when no byte is left before the file's end or a Ctrl-Z byte; consumes nothing.
// Resumed: true, so that a loop over the channel ends.
bool AtEndOfFile(int channel);
// The next item, by BASIC's rules for the items of a file (platform/files/listing_items.h):
// 62 when nothing but blanks is left, 5 for an item longer than a Text (read to its end).
// Resumed: "".
Text ReadItem(int channel);
void WriteText(int channel, const Text& text);
void WriteLine(int channel, const Text& text);
void CloseAll();
// Writes out and closes every open channel, ignoring failures: for the ends of the run
// that can no longer report one (the failure report, a break, a signal).
void CloseAllSilently();
// Deletes the one file the name stands for. A path on a drive is a listed one, in the host's
// own spelling: each of its components by its exact bytes alone. A relative name (the
// program's own, in the current directory): its exact spelling, else the entry equal to it
// apart from ASCII letter case (first in byte order). "*" and "?" are allowed in its last
// part as ordinary bytes of a host name, never as a pattern. Hidden files, system files and
// directories are never deleted. The directory part is resolved from the drive's root by
// name, with no link followed and no mount crossed; the directory of the call before is
// used again only while watches prove it still stands at that path (no move, removal or
// mount since). The appending channels are written out first, so that the log shows a path before
// its file is gone. 53 when nothing is there, 75 for a refusal (read-only: no write permission bit,
// even for root; IMAGE.BAK in any letter case, which the start screen promises to keep), 55 for a
// file open on a channel, 76 for a directory on the way that is not there, 64 for a bad name.
void DeleteFiles(const Text& path);
// Removes what an earlier run left at a name in the current directory (its exact spelling,
// and every entry equal to it apart from ASCII letter case), so that only what this run
// writes there is read: the user's own regular files are deleted, and nothing there is no
// failure. Anything else (another user's file, a link, a directory, a FIFO) is 70 and stays.
void RemoveLeftOver(const Text& name);
// The shutdown's removal of the listing at `name`: the user's own regular file is removed,
// 53 when nothing is there (as DeleteFiles), and anything else stays, no failure: it is no
// listing of this run's.
void RemoveListing(const Text& name);
// The dry run (tirloska --dry-run), one listed path at a time: what DeleteFiles(path) would
// do now, found by the very checks it makes, nothing deleted. The host's own refusals,
// which a deletion meets in the unlink itself, are foreseen by the rules Linux applies to
// one (a read-only mount, the directory's permissions for the effective user, immutable and
// append-only attributes, the sticky bit). Said on standard output as "delete HOSTPATH" or
// "keep HOSTPATH (why)"; a path at which a run would shut down as "keep HOSTPATH (why; a run
// stops here)", and false is returned. Resumed after a failure: false.
bool ForeseeDeletion(const Text& path);
// A listed path that a run, stopped at an earlier one, never reaches: "keep HOSTPATH (a run
// stops before it)".
void ForeseeUnreached(const Text& path);
// The dry run's last line: how many files would be deleted and their size, how many kept.
// True when a run would go through to its end: no line said that it would refuse or stop.
// Resumed after a failure: false.
bool ShowForeseenTotals();
// The dry run's listing, made as a run makes it: the command (with its redirection to
// `listName`) run by the same interpreter, but in a private directory of its own (0700, in
// TMPDIR or /tmp) as its current directory, with its standard output on /dev/null and its
// standard error the program's own. What it wrote at that name, if it is what a run would
// read, is opened for reading on `channel` (else an empty file with no name), and the
// directory is removed with all it holds, before any signal that came meanwhile may end the
// program. False, with the dry run's line saying why a run would stop there, where the
// interpreter failed to list (killed by a signal, exit status 3 or more) or left no listing
// a run would read. Fails as RunCommandLine fails to start it. Resumed: false.
bool ListPrivately(const Text& text, const Text& listName, int channel);
// Runs COMSPEC (a host path, or a drive path resolved beneath the drive with no link
// followed; unset or empty: the doscmd beside the program) as "COMSPEC /C text", directly,
// and waits for it. Not started: 7 for lack of memory, else 5, as for a text over 124 bytes.
// Ended by a signal or exiting with 3 or more, it failed to write its listing whole: 5.
void RunCommandLine(const Text& text);
// Ends an interpreter that a break left running: SIGTERM, SIGKILL after 2 seconds, reaped.
// Nothing when none runs; done at exit in any case. Never fails.
void EndRunningCommand();
