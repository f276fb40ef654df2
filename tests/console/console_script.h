#pragma once
// Scripts of console operations, one per argument: "clear", "colors:14,1", "move:12,1",
// "text:abc", "line:abc", "reply", "until:go", ... Texts (and the file names of "until" and
// "ticks") may hold \n, \\ and \xHH escapes.

#include <string>
#include <string_view>
#include <vector>

struct ScriptStep {
  std::string name;
  std::vector<int> numbers;  // "colors:14,1" -> {14, 1}
  std::string text;          // "text:..." with its escapes resolved
};

std::vector<ScriptStep> ParseScript(const std::vector<std::string>& arguments);
std::string Unescape(std::string_view text);
