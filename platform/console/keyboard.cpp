#include "platform/console/keyboard.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console_state.h"
#include "platform/console/host_terminal.h"

namespace keyboard {
namespace {
// How long the bytes of one key may be apart: an ESC with nothing after it is Esc.
constexpr int ESCAPE_WAIT_MS = 50;
// Keys kept for the next reply while the program works, as the PC's keyboard buffer.
constexpr std::size_t TYPE_AHEAD_KEYS = 15;
// Line input: a reply holds at most this many characters; a line's bytes beyond what that
// many characters can take (four bytes each at most) are read and dropped as they come, so
// that an endless line (`< /dev/zero`) costs no memory.
constexpr std::size_t LINE_KEYS = 255;
constexpr std::size_t LINE_BYTES = LINE_KEYS * 4;
// Before "Hit any key": lets a key still being pressed go by.
constexpr std::chrono::milliseconds KEY_PROMPT_WAIT{50};

using Keyboard = ConsoleState::Keyboard;

Keyboard& State() { return TheConsole().keyboard; }

void BetweenReads() {
  if (State().betweenReads != nullptr) State().betweenReads();
}

void MoveDecoded() {
  Keyboard& keyboard = State();
  keyboard.arrived.insert(keyboard.arrived.end(), keyboard.decoded.begin(), keyboard.decoded.end());
  keyboard.decoded.clear();
}

// Reads what the keyboard has sent, waiting up to `timeoutMs` for it. An escape sequence cut
// short waits ESCAPE_WAIT_MS for its rest when `completeSequences`, and is then taken as it
// stands (an ESC alone is Esc); otherwise it stays for the next read.
void ReadKeys(int timeoutMs, bool completeSequences) {
  Keyboard& keyboard = State();
  bool ended = false;
  if (keyboard.decoder.Pending()) timeoutMs = completeSequences ? ESCAPE_WAIT_MS : 0;
  const std::string bytes = host_terminal::ReadInput(timeoutMs, ended);
  if (ended) keyboard.inputEnded = true;
  keyboard.decoder.Feed(bytes, keyboard.decoded);
  while (completeSequences && keyboard.decoder.Pending() && !keyboard.inputEnded) {
    const std::string more = host_terminal::ReadInput(ESCAPE_WAIT_MS, ended);
    if (ended) keyboard.inputEnded = true;
    if (more.empty()) {
      keyboard.decoder.Flush(keyboard.decoded);
      break;
    }
    keyboard.decoder.Feed(more, keyboard.decoded);
  }
  if (keyboard.inputEnded) keyboard.decoder.Flush(keyboard.decoded);
  MoveDecoded();
}

// Line input: the next line of standard input, its characters as typed keys, then Enter.
// At the end of input: Enter alone.
void ReadLineKeys() {
  Keyboard& keyboard = State();
  std::size_t end = keyboard.pendingLine.find('\n');
  while (end == std::string::npos && !keyboard.inputEnded) {
    bool ended = false;
    keyboard.lineRead.clear();
    host_terminal::ReadInput(-1, ended, keyboard.lineRead);
    BetweenReads();
    if (ended) keyboard.inputEnded = true;
    std::string_view taken = keyboard.lineRead;
    if (keyboard.droppingLine) {
      const std::size_t lineEnd = taken.find('\n');
      if (lineEnd == std::string_view::npos) continue;
      taken.remove_prefix(lineEnd);  // the line end stays: it ends the line kept
      keyboard.droppingLine = false;
    }
    keyboard.pendingLine += taken;
    end = keyboard.pendingLine.find('\n');
    if (end == std::string::npos && keyboard.pendingLine.size() > LINE_BYTES) {
      keyboard.pendingLine.resize(LINE_BYTES);
      keyboard.droppingLine = true;
    }
  }
  std::string line = keyboard.pendingLine.substr(0, end);
  keyboard.pendingLine.erase(0, end == std::string::npos ? std::string::npos : end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  keyboard.decoder.Reset();
  keyboard.decoder.Feed(line, keyboard.decoded);
  keyboard.decoder.Flush(keyboard.decoded);
  // The characters a reply can hold; the line editor would ring the bell for each beyond.
  if (keyboard.decoded.size() > LINE_KEYS) keyboard.decoded.resize(LINE_KEYS);
  keyboard.decoded.push_back(Key{KeyKind::ENTER, 0});
  MoveDecoded();
}
}  // namespace

void Start(bool rawInput, LocaleCharset charset, void (*betweenReads)()) {
  Keyboard& keyboard = State();
  keyboard.raw = rawInput;
  keyboard.decoder = KeyDecoder(std::move(charset));
  keyboard.betweenReads = betweenReads;
}

bool RawInput() { return State().raw; }

bool TakeArrived(Key& key) {
  Keyboard& keyboard = State();
  if (!keyboard.raw) return false;
  if (keyboard.arrived.empty()) ReadKeys(0, false);
  if (keyboard.arrived.empty()) return false;
  key = keyboard.arrived.front();
  keyboard.arrived.pop_front();
  return true;
}

bool KeepTypedAhead(const Key& key) {
  Keyboard& keyboard = State();
  if (keyboard.typeAhead.size() >= TYPE_AHEAD_KEYS) return false;
  keyboard.typeAhead.push_back(key);
  return true;
}

bool KeyWaiting() { return !State().typeAhead.empty() || !State().arrived.empty(); }

Key FreshKey() {
  Keyboard& keyboard = State();
  while (keyboard.arrived.empty()) {
    BetweenReads();
    if (!keyboard.raw) {
      ReadLineKeys();
    } else if (keyboard.inputEnded) {
      return Key{KeyKind::ENTER, 0};
    } else {
      ReadKeys(-1, true);
    }
  }
  const Key key = keyboard.arrived.front();
  keyboard.arrived.pop_front();
  return key;
}

Key NextReplyKey() {
  Keyboard& keyboard = State();
  if (keyboard.typeAhead.empty()) return FreshKey();
  const Key key = keyboard.typeAhead.front();
  keyboard.typeAhead.pop_front();
  return key;
}

void DropEverything() {
  Keyboard& keyboard = State();
  console_clock::Sleep(KEY_PROMPT_WAIT);
  host_terminal::DiscardInput();
  keyboard.typeAhead.clear();
  keyboard.arrived.clear();
  keyboard.decoded.clear();
  keyboard.decoder.Reset();
}

Key AwaitAnyKey() {
  Keyboard& keyboard = State();
  bool ended = false;
  std::string bytes;
  for (;;) {
    bytes = host_terminal::ReadInput(-1, ended);
    const host_terminal::Signals signals = host_terminal::TakeSignals();
    if (!bytes.empty() || ended || signals.end || signals.interrupt) break;
    BetweenReads();
  }
  keyboard.promptEnded = ended;
  // Keys are told apart where they are decoded; only the first one counts.
  keyboard.decoder.Feed(bytes, keyboard.decoded);
  const Key key = keyboard.decoded.empty() ? Key{} : keyboard.decoded.front();
  keyboard.decoded.clear();
  keyboard.decoder.Reset();
  return key;
}

void SwallowRestOfKey() {
  bool ended = State().promptEnded;
  while (!ended && !host_terminal::ReadInput(ESCAPE_WAIT_MS, ended).empty()) {
  }
}

}  // namespace keyboard
