#pragma once
// A host name (a listed path) on its way to the screen: the characters its bytes name in the
// locale's encoding and the cells each takes, as platform/host_text.h decides them, made into
// the glyphs of the screen's cells. A character that does not show is '?'; a combining mark
// joins the glyph before it (with no glyph before it, it stands on a blank of its own).

#include <string_view>
#include <vector>

#include "platform/console/screen_model.h"
#include "platform/host_text.h"

class NameGlyphs {
 public:
  explicit NameGlyphs(HostEncoding encoding) : encoding_(std::move(encoding)) {}

  // The glyphs of `name`, valid until the next call. The buffers are kept from call to
  // call: a pass converts one name for each file.
  const std::vector<Glyph>& Of(std::string_view name);
  const HostEncoding& Encoding() const { return encoding_; }

 private:
  HostEncoding encoding_;
  std::vector<HostCharacter> characters_;
  std::vector<Glyph> glyphs_;
};

// Printable ASCII alone: every byte is one cell, the same in code page 437.
bool PlainAscii(std::string_view text);
