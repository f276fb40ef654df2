// The entry point: takes the command tail and the console, then runs to one ending.

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/system.h"
#include "run/start_up.h"

int main(int argc, char** argv) {
  SetCommandArguments(argc, argv);
  StartConsole();
  try {
    StartUp();
  } catch (...) {
    // An exception from a step of the program itself (memory for a text, say) is a failure
    // as one inside a platform operation is; there is no step to resume after it.
    HandCurrentException();
    ExitProgram();
  }
}
