/*
 * Turns the driver's arguments into steps. ParseScript splits each argument at its first colon
 * and, by the step's name, either resolves the rest through Unescape or reads it as integers.
 */
#include "tests/console/console_script.h"

#include <cstdlib>

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      out += text[at];
      continue;
    }
    const char next = text[++at];
    // An x with fewer than two characters after it falls to the last branch and stays a plain x.
    if (next == 'n') {
      out += '\n';
    } else if (next == 'x' && at + 2 < text.size()) {
      out +=
          static_cast<char>(std::strtol(std::string(text.substr(at + 1, 2)).c_str(), nullptr, 16));
      at += 2;
    } else {
      out += next;
    }
  }
  return out;
}

std::vector<ScriptStep> ParseScript(const std::vector<std::string>& arguments) {
  std::vector<ScriptStep> steps;
  for (const std::string& argument : arguments) {
    ScriptStep step;
    const std::size_t colon = argument.find(':');
    step.name = argument.substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : argument.substr(colon + 1);
    if (step.name == "text" || step.name == "name" || step.name == "line" ||
        step.name == "report" || step.name == "until" || step.name == "ticks") {
      step.text = Unescape(rest);
    } else {
      // For "14,1", atoi stops at the comma and gives 14, then reading resumes at index 3 and
      // gives 1. An empty rest adds no numbers.
      for (std::size_t at = 0; at < rest.size();) {
        step.numbers.push_back(std::atoi(rest.c_str() + at));
        const std::size_t comma = rest.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    }
    steps.push_back(step);
  }
  return steps;
}
