#pragma once
// What the files part keeps open through the drive table for the rest of a run, and how
// each piece lets it go. A run reads the table once and never calls these; the tests,
// which point drives at one scratch directory after another in one process, call them all
// whenever they have the table read anew (tests/support/drive_reload.h).

// The drives' roots opened so far (resolve.cpp).
void ForgetKeptRoots();
// The directory of the deletion before and the watches that prove it (kept_directory.cpp).
void ForgetTheDrive();
// The directory the dry run holds for the names listed in it (delete_files.cpp).
void ForgetTheForeseen();
