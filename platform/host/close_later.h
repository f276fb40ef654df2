#pragma once
// Descriptors that are done with, closed in batches. A pass opens the directories of the
// listed paths as it goes (each one resolved anew where no kept directory serves it,
// platform/files/kept_directory.h) and lets each go when it moves on; the descriptors come
// out consecutive, and one close_range over a run of them costs what a single close does.

namespace host {

// Takes fd over; it is closed by the next batch. A batch is at most 64 descriptors, and an
// eighth of the process's descriptor limit (RLIMIT_NOFILE) where that is less, so that a
// run under a small limit keeps few waiting.
void CloseLater(int fd);

// Closes every descriptor waiting now; false when none was waiting. For an open that ran
// out of descriptors (EMFILE): close earlier, then try again, rather than fail.
bool CloseWaitingNow();

}  // namespace host
