// doscmd: the stand-in for the DOS command interpreter that the program starts as
// "COMSPEC /C TEXT" to have a drive listed.

#include <string>
#include <vector>

#include "doscmd/run_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return RunDoscmd(arguments);
}
