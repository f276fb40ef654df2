#pragma once
// Descriptors that are done with, closed in batches. A pass opens one directory for each
// listed path; the descriptors come out consecutive, and one close_range over a run of
// them costs what a single close does.

namespace host {

// Takes fd over; it is closed by the next batch, at the latest after 63 more.
void CloseLater(int fd);

}  // namespace host
