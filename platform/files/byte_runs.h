#pragma once
// Runs of bytes without a rule of their own, as the name and item parsers scan them: a
// listed path is nearly all such bytes, so they are taken four at a time while none of the
// four has a rule, then one by one.

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

// Which bytes have a rule of their own: the ones given, and the control characters where asked.
using RuledBytes = std::array<bool, 256>;
constexpr RuledBytes MakeRuledBytes(std::initializer_list<char> ruled, bool controls) {
  RuledBytes table{};
  for (int c = 0; controls && c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  for (const char c : ruled) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// How many bytes at the start of `text` have no rule in `ruled`.
inline std::size_t UnruledRun(const RuledBytes& ruled, std::string_view text) {
  const auto at = [&](std::size_t i) { return ruled[static_cast<unsigned char>(text[i])]; };
  std::size_t i = 0;
  while (i + 4 <= text.size() && !(at(i) | at(i + 1) | at(i + 2) | at(i + 3))) i += 4;
  while (i < text.size() && !at(i)) ++i;
  return i;
}
