#pragma once
// The keyboard: the bytes of a terminal standard input decoded into keys, or the lines of a
// redirected one taken as typed keys. It keeps two things apart that the PC keeps apart:
// the keys typed ahead while the program works (held for the next reply, fifteen at most,
// as the PC's keyboard buffer), and the keys that arrive from now on (a Pause ends only on
// one of those, never on a key typed before it).

#include "platform/console/cp437.h"
#include "platform/console/key_decoder.h"

namespace keyboard {

// `rawInput`: standard input is the terminal, in raw mode. `betweenReads` runs after every
// read that waited, so that signals can act while a key is awaited; it may not return.
void Start(bool rawInput, LocaleCharset charset, void (*betweenReads)());
bool RawInput();

// The next key that has arrived and not yet been taken, without waiting; false when none
// has. An escape sequence cut short stays for the next call. Raw input only.
bool TakeArrived(Key& key);
// Keeps a key typed during the work for the next reply; false (the key lost) when fifteen
// are kept already.
bool KeepTypedAhead(const Key& key);

// A key has been typed or has arrived that a reply would take without waiting.
bool KeyWaiting();
// The next key of a reply: one typed ahead, else the next to arrive (waiting for it). With
// line input: the next key of the current line, its end as Enter, the end of input as
// Enter alone.
Key NextReplyKey();
// The next key to arrive from now on, waiting for it; keys typed ahead stay where they are.
Key FreshKey();

// Before "Hit any key": lets a key still being pressed go by, then drops everything typed
// so far, so that only a key pressed after the prompt ends the wait.
void DropEverything();
// "Hit any key": waits for one key (or a signal, or the end of input) and gives the first
// key of what came; UNUSABLE when none was whole (a key cut short, a signal, the end).
Key AwaitAnyKey();
// After what ended the prompt: the rest of the key's bytes, for a key that sends several,
// read and dropped, not left for the shell.
void SwallowRestOfKey();

}  // namespace keyboard
