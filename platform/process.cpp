#include "platform/process.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"

void BreakRun(bool fromSignal) {
  SuppressTrap();
  ShowBreakMark();
  CloseAllSilently();
  if (!fromSignal) HitAnyKey();
  ExitProgram();
}

void ExitProgram() {
  FinishConsole();
  std::exit(0);
}
