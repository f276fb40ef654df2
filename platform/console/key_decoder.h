#pragma once
// The one place where the terminal's bytes become keys of a PC keyboard: control bytes,
// the escape sequences of xterm, VT, rxvt and the Linux console, and the locale's text
// turned into code page 437 characters.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/cp437.h"

enum class KeyKind : std::uint8_t {
  CHARACTER,  // `byte` holds the CP437 code
  ENTER,
  TAB,
  BACKSPACE,
  DEL,
  INSERT,
  LEFT,
  RIGHT,
  HOME,
  END,
  CTRL_LEFT,
  CTRL_RIGHT,
  CTRL_END,
  ESCAPE,
  FUNCTION,    // F1-F12 and their shifted forms: recognised, do nothing
  BREAK,       // Ctrl+C
  PAUSE,       // Ctrl+S or the Pause key
  PRINT_ECHO,  // Ctrl+P
  SUSPEND,     // Ctrl+Z: the run stops, as a shell's job control expects
  NO_GLYPH,    // a character that code page 437 cannot show
  UNUSABLE,    // any other key or sequence: no use here
};

struct Key {
  KeyKind kind = KeyKind::UNUSABLE;
  std::uint8_t byte = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

class KeyDecoder {
 public:
  explicit KeyDecoder(LocaleCharset charset = LocaleCharset::Utf8())
      : charset_(std::move(charset)) {}

  // Decodes one byte; complete keys are appended to `keys`.
  void Feed(std::uint8_t byte, std::vector<Key>& keys);
  void Feed(std::string_view bytes, std::vector<Key>& keys);
  // An escape sequence or character is incomplete and waits for more bytes.
  bool Pending() const { return state_ != State::GROUND || charset_.Partial(); }
  // Nothing more came in time: an ESC alone is the Esc key, anything else cut short has
  // no use.
  void Flush(std::vector<Key>& keys);
  void Reset();

 private:
  enum class State { GROUND, ESCAPE, CSI, CSI_LINUX, SS3 };

  void Ground(std::uint8_t byte, std::vector<Key>& keys);
  void FinishCsi(std::uint8_t final, std::vector<Key>& keys);
  void FinishSs3(std::uint8_t final, std::vector<Key>& keys);

  LocaleCharset charset_;
  State state_ = State::GROUND;
  std::string parameters_;  // what came between the introducer and the final byte
  bool afterCarriageReturn_ = false;
};
