#pragma once
// What a terminal shows in one cell of the model, as UTF-8: its character and marks, ""
// for the right half of a wide character, and a blank for the left half of one that the
// edge of a smaller terminal cuts (`cut`).

#include <string>

#include "platform/console/screen_model.h"
#include "platform/console/terminal_text.h"

inline std::string CellText(const ModelCell& cell, bool cut = false) {
  if (cut && cell.width == 2) return " ";
  static const TerminalText utf8 = TerminalText::Utf8();
  std::string text;
  utf8.AppendCell(cell, text);
  return text;
}
