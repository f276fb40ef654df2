/*
 * Drops the drive state this process keeps.
 */
#include "tests/support/drive_reload.h"

#include "platform/drives.h"
#include "platform/files/drive_holds.h"

// Otherwise a kept root could outlive its table entry.
void ReloadDriveTable() {
  ForgetDriveTable();
  ForgetKeptRoots();
  ForgetTheDrive();
  ForgetTheForeseen();
}
