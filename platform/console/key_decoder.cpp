/*
 * Decodes terminal input one byte at a time with a small state machine. In GROUND a byte is text,
 * a control key or an ESC that opens a sequence; the CSI and SS3 states collect parameters until a
 * final byte picks the key in FinishCsi or FinishSs3. State is kept between calls, so a sequence
 * may be split over several reads, and only Flush settles one that never gets its rest. Input with
 * no matching key still yields UNUSABLE or NO_GLYPH, so the caller can react to it.
 */
#include "platform/console/key_decoder.h"

#include <cstdlib>

namespace {
constexpr std::uint8_t ESC = 0x1B;
constexpr std::size_t MAX_PARAMETERS = 32;  // longer is no key of ours

Key Of(KeyKind kind) { return Key{kind, 0}; }

// The numbers of "1;5" as {1, 5}; empty fields count as 1 (the default), a field of
// anything but digits as 0.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  // `<=` lets an empty last field count: "1;" gives {1, 1} and "" gives {1}. The result therefore
  // has at least one number, which front() and back() rely on.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string field = text.substr(start, end - start);
    int value = field.empty() ? 1 : 0;
    bool digits = true;
    for (char c : field) digits = digits && c >= '0' && c <= '9';
    // At most six digits reach atoi, so the value fits an int; a longer number stays 0.
    if (digits && !field.empty() && field.size() < 7) value = std::atoi(field.c_str());
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

// The xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
bool HasCtrl(int modifier) { return modifier >= 2 && ((modifier - 1) & 4) != 0; }

// Shared by the CSI and SS3 forms, which use the same final letters. Ctrl+Home has no key of its
// own and must not pass for a plain Home.
Key Cursor(std::uint8_t final, bool ctrl) {
  switch (final) {
    case 'C':
      return Of(ctrl ? KeyKind::CTRL_RIGHT : KeyKind::RIGHT);
    case 'D':
      return Of(ctrl ? KeyKind::CTRL_LEFT : KeyKind::LEFT);
    case 'H':
      return Of(ctrl ? KeyKind::UNUSABLE : KeyKind::HOME);
    case 'F':
      return Of(ctrl ? KeyKind::CTRL_END : KeyKind::END);
    default:  // up, down, and the rest
      return Of(KeyKind::UNUSABLE);
  }
}

// The numbers have gaps: 16, 22, 27 and 30 are no function keys, so 24 is accepted and 22 is not.
bool FunctionNumber(int n) {
  return (n >= 11 && n <= 15) || (n >= 17 && n <= 21) || (n >= 23 && n <= 26) ||
         (n >= 28 && n <= 29) || (n >= 31 && n <= 34);
}
}  // namespace

// Drops a half-read sequence or character without a key, where Flush would append one.
void KeyDecoder::Reset() {
  state_ = State::GROUND;
  parameters_.clear();
  charset_.Reset();
  // Otherwise a '\n' opening the next input could be swallowed as the tail of an earlier '\r'.
  afterCarriageReturn_ = false;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& keys) {
  for (char byte : bytes) Feed(static_cast<std::uint8_t>(byte), keys);
}

// A byte may append no key, while a sequence is still open, or two, when it both ends a broken
// sequence and is a key itself.
void KeyDecoder::Feed(std::uint8_t byte, std::vector<Key>& keys) {
  switch (state_) {
    case State::GROUND:
      Ground(byte, keys);
      return;
    case State::ESCAPE:
      if (byte == '[') {
        state_ = State::CSI;
        // Cleared on entering a sequence, not on leaving it, because FinishCsi reads the
        // parameters after state_ is back at GROUND.
        parameters_.clear();
      } else if (byte == 'O') {
        state_ = State::SS3;
        parameters_.clear();
      } else {
        // ESC and a key that is no sequence (Alt and a key, or a fast typist): Esc, then it.
        state_ = State::GROUND;
        keys.push_back(Of(KeyKind::ESCAPE));
        // state_ must be GROUND before this call, since the byte may be another ESC that opens a
        // sequence: ESC ESC [ C gives Esc, then Right.
        Ground(byte, keys);
      }
      return;
    case State::CSI:
      // Must come before the test for final bytes, because '[' (0x5B) lies in their range too.
      if (byte == '[' && parameters_.empty()) {
        state_ = State::CSI_LINUX;  // the Linux console's F1-F5: ESC [ [ A..E
        return;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::GROUND;
        FinishCsi(byte, keys);
      } else if (byte >= 0x20 && byte < 0x40 && parameters_.size() < MAX_PARAMETERS) {
        // Bytes such as '?' are collected as well, so that ESC [ ? 1 c is consumed whole and
        // FinishCsi turns it into one UNUSABLE.
        parameters_ += static_cast<char>(byte);
      } else {
        state_ = State::GROUND;
        keys.push_back(Of(KeyKind::UNUSABLE));
        // A control byte or a byte of text counts for itself: ESC [ 1 and then 0x03 gives
        // UNUSABLE, then BREAK. Other bytes that end up here go with the sequence.
        if (byte < 0x20 || byte >= 0x80) Ground(byte, keys);
      }
      return;
    case State::CSI_LINUX:
      state_ = State::GROUND;
      // One byte ends this form whatever it is; a wrong one is consumed with the sequence.
      keys.push_back(Of(byte >= 'A' && byte <= 'E' ? KeyKind::FUNCTION : KeyKind::UNUSABLE));
      return;
    case State::SS3:
      if (byte >= '0' && byte <= '9' && parameters_.size() < MAX_PARAMETERS) {
        parameters_ += static_cast<char>(byte);  // a modifier, as some terminals send it
        return;
      }
      state_ = State::GROUND;
      if (byte >= 0x20 && byte <= 0x7E) {
        FinishSs3(byte, keys);
      } else {
        keys.push_back(Of(KeyKind::UNUSABLE));
        // The byte is no part of the sequence, so it is decoded afresh: ESC O and then '\r' gives
        // UNUSABLE, then ENTER.
        Ground(byte, keys);
      }
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte, std::vector<Key>& keys) {
  const bool lineFeedAfterReturn = afterCarriageReturn_ && byte == '\n';
  // Updated for each byte before any return, so only a '\n' directly after '\r' is dropped; '\r',
  // 'a', '\n' gives two Enters.
  afterCarriageReturn_ = byte == '\r';
  // While a character is open, even a byte below 0x80 goes to charset_, which decides whether it
  // continues the character.
  if (charset_.Partial() || byte >= 0x80) {
    char32_t character = 0;
    switch (charset_.Feed(byte, character)) {
      case LocaleCharset::Step::MORE:
        return;
      case LocaleCharset::Step::CHARACTER: {
        const auto code =
            character >= 0x20 && character != 0x7F ? UnicodeToCp437(character) : std::nullopt;
        keys.push_back(code ? Key{KeyKind::CHARACTER, *code} : Of(KeyKind::NO_GLYPH));
        return;
      }
      case LocaleCharset::Step::INVALID:
        keys.push_back(Of(KeyKind::NO_GLYPH));
        return;
      case LocaleCharset::Step::BROKEN:
        keys.push_back(Of(KeyKind::NO_GLYPH));
        // The byte broke off the character before it and still has to be decoded, unlike with
        // INVALID, where it is used up. This relies on charset_ no longer being partial.
        Ground(byte, keys);
        return;
    }
  }
  // Printable ASCII has the same codes in code page 437, so no lookup is needed.
  if (byte >= 0x20 && byte < 0x7F) {
    keys.push_back(Key{KeyKind::CHARACTER, byte});
    return;
  }
  switch (byte) {
    case ESC:
      // No key yet: the next byte or Flush decides whether this was Esc or the start of a
      // sequence.
      state_ = State::ESCAPE;
      return;
    case '\r':
      keys.push_back(Of(KeyKind::ENTER));
      return;
    case '\n':
      // CR LF from a terminal that sends both, or pasted text, is one Enter.
      if (!lineFeedAfterReturn) keys.push_back(Of(KeyKind::ENTER));
      return;
    case '\t':
      keys.push_back(Of(KeyKind::TAB));
      return;
    // Terminals differ in which of these two bytes Backspace sends.
    case 0x7F:
    case 0x08:
      keys.push_back(Of(KeyKind::BACKSPACE));
      return;
    case 0x03:
      keys.push_back(Of(KeyKind::BREAK));
      return;
    case 0x13:
      keys.push_back(Of(KeyKind::PAUSE));
      return;
    case 0x10:
      keys.push_back(Of(KeyKind::PRINT_ECHO));
      return;
    case 0x1A:
      // In raw mode the terminal sends Ctrl+Z as its byte instead of stopping us.
      keys.push_back(Of(KeyKind::SUSPEND));
      return;
    default:
      keys.push_back(Of(KeyKind::UNUSABLE));
      return;
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final, std::vector<Key>& keys) {
  const std::vector<int> numbers = Numbers(parameters_);
  // Numbers makes {1} of both "" and "1"; this flag keeps ESC [ ~ from being read as ESC [ 1 ~,
  // which is Home.
  const bool plain = parameters_.empty();
  const bool onlyDigits = parameters_.find_first_not_of("0123456789;") == std::string::npos;
  if (!onlyDigits) {
    keys.push_back(Of(KeyKind::UNUSABLE));
    return;
  }
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': {
      // ESC [ C, ESC [ 1 ; 5 C, and the older ESC [ 5 C.
      const int modifier = plain ? 1 : numbers.back();
      // For "1;5" the last number is 5, and (5 - 1) & 4 is set, so C gives CTRL_RIGHT; "1;2" is
      // Shift alone and gives RIGHT.
      keys.push_back(Cursor(final, HasCtrl(modifier)));
      return;
    }
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      keys.push_back(Of(KeyKind::FUNCTION));  // F1-F4 with modifiers (ESC [ 1 ; 2 P)
      return;
    case 'u':
      // The fixterms/kitty form of keys that have no other: the Pause key is 57362.
      keys.push_back(Of(!plain && numbers.front() == 57362 ? KeyKind::PAUSE : KeyKind::UNUSABLE));
      return;
    case '~':
    case '^':    // rxvt: the same numbers with Ctrl
    case '$':    // rxvt: with Shift
    case '@': {  // rxvt: with Ctrl and Shift
      const int number = plain ? 0 : numbers.front();
      // Ctrl shows in rxvt's final byte or in xterm's second number: ESC [ 8 ^ and ESC [ 4 ; 5 ~
      // both give CTRL_END.
      const bool ctrl =
          final == '^' || final == '@' || (numbers.size() >= 2 && HasCtrl(numbers[1]));
      switch (number) {
        case 1:
        case 7:
          keys.push_back(Of(ctrl ? KeyKind::UNUSABLE : KeyKind::HOME));
          return;
        case 2:
          keys.push_back(Of(KeyKind::INSERT));
          return;
        case 3:
          keys.push_back(Of(KeyKind::DEL));
          return;
        case 4:
        case 8:
          keys.push_back(Of(ctrl ? KeyKind::CTRL_END : KeyKind::END));
          return;
        default:
          // Page Up and Page Down (5 and 6) also land here and become UNUSABLE.
          keys.push_back(Of(FunctionNumber(number) ? KeyKind::FUNCTION : KeyKind::UNUSABLE));
          return;
      }
    }
    default:
      keys.push_back(Of(KeyKind::UNUSABLE));
      return;
  }
}

void KeyDecoder::FinishSs3(std::uint8_t final, std::vector<Key>& keys) {
  const bool ctrl = !parameters_.empty() && HasCtrl(std::atoi(parameters_.c_str()));
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
      // ESC O C gives RIGHT, and ESC O 5 C gives CTRL_RIGHT.
      keys.push_back(Cursor(final, ctrl));
      return;
    case 'c':  // rxvt Ctrl+Right
      keys.push_back(Of(KeyKind::CTRL_RIGHT));
      return;
    case 'd':  // rxvt Ctrl+Left
      keys.push_back(Of(KeyKind::CTRL_LEFT));
      return;
    case 'M':  // keypad Enter in application mode
      keys.push_back(Of(KeyKind::ENTER));
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      keys.push_back(Of(KeyKind::FUNCTION));
      return;
    default:
      keys.push_back(Of(KeyKind::UNUSABLE));
      return;
  }
}

// Appends nothing when nothing is pending.
void KeyDecoder::Flush(std::vector<Key>& keys) {
  if (state_ == State::ESCAPE) {
    keys.push_back(Of(KeyKind::ESCAPE));
  } else if (state_ != State::GROUND) {
    keys.push_back(Of(KeyKind::UNUSABLE));
  }
  if (charset_.Partial()) keys.push_back(Of(KeyKind::NO_GLYPH));
  // afterCarriageReturn_ is left alone, unlike in Reset, so a '\n' that comes late after its '\r'
  // still adds no second Enter.
  state_ = State::GROUND;
  parameters_.clear();
  charset_.Reset();
}
