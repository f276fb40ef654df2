// Plays a script of console operations on the real console, as the program would: the
// pseudo-terminal and page-mode tests run it. Results (replies, trapped failures, the
// command tail, the date) are appended to the file named by CONSOLE_DRIVER_OUT.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tests/console/console_script.h"

namespace {
void Record(const std::string& line) {
  const char* path = std::getenv("CONSOLE_DRIVER_OUT");
  if (path == nullptr) return;
  std::ofstream(path, std::ios::app | std::ios::binary) << line << "\n";
}

void Trap(FailureCode code) { Record("trap " + std::to_string(code)); }
void Report(FailureCode code) {
  Record("report " + std::to_string(code));
  ExitProgram();
}

// Runs for `ms` milliseconds letting the control keys act, as the program's pauses do.
void Spin(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    for (int pass = 0; pass < 1000; ++pass) ServiceControlKeys();
  }
}

// Works, letting the control keys act, until the test creates the file `name` in the current
// directory: the test decides when the work ends, by a state it has seen, not by a time.
void WorkUntil(const std::string& name) {
  while (!std::filesystem::exists(name)) Spin(1);
}
}  // namespace

int main(int argc, char** argv) {
  SetCommandArguments(1, argv);  // the script is no command tail
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> tail;
  // "--tail A B --" gives the command tail to report with "tail".
  if (!arguments.empty() && arguments.front() == "--tail") {
    std::size_t end = 1;
    while (end < arguments.size() && arguments[end] != "--") ++end;
    tail.assign(arguments.begin() + 1, arguments.begin() + static_cast<long>(end));
    arguments.erase(arguments.begin(),
                    arguments.begin() + static_cast<long>(std::min(end + 1, arguments.size())));
  }
  std::vector<char*> tailArgv = {argv[0]};
  for (std::string& word : tail) tailArgv.push_back(word.data());
  SetCommandArguments(static_cast<int>(tailArgv.size()), tailArgv.data());

  PrepareEnds();
  StartConsole();
  InstallTrap(Trap, Report);
  for (const ScriptStep& step : ParseScript(arguments)) {
    const auto number = [&](std::size_t index) {
      return index < step.numbers.size() ? step.numbers[index] : 0;
    };
    if (step.name == "clear") {
      ClearScreen();
    } else if (step.name == "colors") {
      SetColors(number(0), number(1));
    } else if (step.name == "move") {
      MoveCursor(number(0), number(1));
    } else if (step.name == "text") {
      PrintText(Text(std::string_view(step.text)));
    } else if (step.name == "name") {
      PrintName(Text(), Text(std::string_view(step.text)));
    } else if (step.name == "line") {
      PrintLine(Text(std::string_view(step.text)));
    } else if (step.name == "reply") {
      Record("reply [" + ReadReply().Bytes() + "]");
    } else if (step.name == "report") {
      PrintReport(Text(std::string_view(step.text)));
    } else if (step.name == "hitanykey") {
      HitAnyKey();
    } else if (step.name == "break") {
      BreakRun(false);
    } else if (step.name == "crash") {
      std::abort();
    } else if (step.name == "spin") {
      Spin(number(0));
    } else if (step.name == "counter") {
      // A visible count that moves while the run is not held.
      for (int tick = 0; tick < number(0); ++tick) {
        MoveCursor(1, 1);
        PrintText(Text(std::string_view(std::to_string(tick))));
        Spin(1);
      }
    } else if (step.name == "until") {
      WorkUntil(step.text);
    } else if (step.name == "ticks") {
      // A count that moves while the run is not held, shown on row 1 and recorded tick by
      // tick, until the file named appears.
      for (int tick = 0; !std::filesystem::exists(step.text); ++tick) {
        MoveCursor(1, 1);
        PrintText(Text(std::string_view(std::to_string(tick))));
        Record("tick " + std::to_string(tick));
        Spin(1);
      }
    } else if (step.name == "tail") {
      Record("tail [" + CommandTail().Bytes() + "]");
    } else if (step.name == "today") {
      Record("today [" + TodayText().Bytes() + "]");
    } else if (step.name == "mark") {
      Record("mark");
    } else {
      std::fprintf(stderr, "unknown step %s\n", step.name.c_str());
      return 2;
    }
  }
  ExitProgram();
}
