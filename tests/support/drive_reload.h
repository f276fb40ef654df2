#pragma once
// The drive table read anew, for tests, benchmarks and fuzz targets that point drives at
// one scratch directory after another in one process: the table is forgotten, and so is
// everything the files part opened through it (a drive's root, the directory of the
// deletion before, the dry run's directory). The programs never link it: a run reads the
// table once.
void ReloadDriveTable();
