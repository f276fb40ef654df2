#include "platform/process.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/host/write_all.h"
#include "platform/report.h"

void BreakRun(bool fromSignal) {
  SuppressTrap();
  ShowBreakMark();
  CloseAllSilently();
  if (!fromSignal) HitAnyKey();
  ExitProgram();
}

void ExitProgram() {
  FinishConsole();
  // Only now: while the screen was the terminal's, a line there would have stood among
  // the cells, or been drawn over by the next frame.
  WriteDeferredMessages();
  std::exit(0);
}

void AnswerAndExit(const char* text) {
  constexpr int STANDARD_OUTPUT = 1;
  (void)host::WriteAll(STANDARD_OUTPUT, text, std::strlen(text));
  std::exit(0);
}

namespace {
// The console acts on Ctrl+Break but leaves what it does to the run to this part, which
// owns the run's ends: told once, before main, since every program that ends through
// ExitProgram links this file.
[[maybe_unused]] const bool breakActionSet = (SetBreakAction(BreakRun), true);
}  // namespace
