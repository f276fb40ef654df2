// The entry point: takes the command tail and the console, then runs to one ending.

#include "platform/console.h"
#include "platform/system.h"
#include "run/start_up.h"

int main(int argc, char** argv) {
  SetCommandArguments(argc, argv);
  StartConsole();
  StartUp();
}
