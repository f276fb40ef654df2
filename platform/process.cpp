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

namespace {
// The console acts on Ctrl+Break but leaves what it does to the run to this part, which
// owns the run's ends: told once, before main, since every program that ends through
// ExitProgram links this file.
[[maybe_unused]] const bool breakActionSet = (SetBreakAction(BreakRun), true);
}  // namespace
