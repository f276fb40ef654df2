#pragma once
// Host text as the user's locale reads it. Linux names and messages are bytes in whatever
// encoding the locale (LC_ALL, LC_CTYPE, LANG) gives; DOS knew only code page 437. This is
// the one place that decides what those bytes are as characters, which of them a terminal
// may be sent as they are, and how many cells each takes there: the screen, the plain pages,
// the messages on standard error and doscmd all ask here. It holds the program's only UTF-8
// decoder, and its one answer to whether the locale is UTF-8.
//
// The locale is read into a locale object of its own (newlocale and nl_langinfo_l): the
// program's global locale is never changed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The character at the start of some bytes, or why there is none.
struct Decoded {
  enum class Status : std::uint8_t {
    CHARACTER,   // `length` bytes name `character`
    INVALID,     // the first `length` bytes make no character: a lead byte and the
                 // continuation bytes after it, as many as it announces (at least 1)
    INCOMPLETE,  // all the bytes are the beginning of a character, cut short
  };
  Status status = Status::INVALID;
  std::uint8_t length = 1;
  char32_t character = 0;
};

// UTF-8: overlong forms, surrogates and values past U+10FFFF are no characters. `bytes` is
// not empty.
Decoded DecodeUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t character);

// The cells of a character that cannot be shown as itself: not printable (C0, DEL, C1, the
// bidirectional controls such as U+202E), a byte not valid in the encoding, or a character
// that it cannot write.
inline constexpr std::int8_t NOT_SHOWN = -1;

// One character of host text as HostEncoding::Characters finds it.
struct HostCharacter {
  std::uint32_t length = 1;  // its bytes in the text
  char32_t character = 0;    // when width is not NOT_SHOWN
  // The cells a terminal gives it: 1 for most, 2 for an East Asian wide character and most
  // emoji, 0 for a combining mark (it joins the character before it); or NOT_SHOWN.
  std::int8_t width = NOT_SHOWN;
};

class HostEncoding {
 public:
  // The user's locale's encoding; read again only when LC_ALL, LC_CTYPE, LANG or LOCPATH
  // has changed since the last call.
  static HostEncoding User();
  // The encoding of a locale by name, as newlocale takes it; ASCII where there is no such
  // locale, as a C program that cannot set its locale stays in "C".
  static HostEncoding OfLocale(const char* name);
  // An encoding by its iconv name, without a locale. UTF-8 takes its cells from C.UTF-8.
  static HostEncoding OfCodeset(const char* codeset);

  bool Utf8() const;

  // Typed text and the command tail: the character at the start of `bytes` (not empty),
  // whether or not it shows. In a single-byte encoding every byte is one character or
  // INVALID. An encoding of several bytes a character other than UTF-8 (EUC, GB18030) is
  // read as ASCII: its bytes from 80h on are INVALID.
  Decoded Decode(std::string_view bytes) const;

  // Every character of `text` in order (`characters` is cleared first); each byte that is
  // not part of a character is one of its own, NOT_SHOWN. In an 8-bit encoding a byte from
  // 80h to 9Fh is never shown, whatever it names: a terminal there takes it for a control.
  void Characters(std::string_view text, std::vector<HostCharacter>& characters) const;

  // Appends the bytes that write `character` to a terminal; false, with nothing appended,
  // for a control (C0, DEL, C1) and a character that the encoding cannot write without a
  // byte from 80h to 9Fh (8-bit) or at all.
  bool Encode(char32_t character, std::string& out) const;

  struct Tables;

 private:
  explicit HostEncoding(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}
  std::shared_ptr<const Tables> tables_;
};

// Host text made safe for a terminal. Every byte of a character that does not show as itself
// (platform controls, bytes not valid in the encoding) is written escaped, so that nothing in
// the text acts on the terminal; everything else is kept byte for byte. The modes differ in
// what a reader must be able to tell apart:
//   MESSAGE        a message of one or more lines (standard error): line ends and tabs kept,
//                  every other byte that does not show as a backslash and three octal digits
//                  (prose: "\n" in it must not read as a line end);
//   LINE           one line of the program's own (standard error), which may hold a host
//                  name: as MESSAGE, but a line end and a tab written \n and \t, so that a
//                  name cannot break the line or pass for a column;
//   NAME           one host name, as `ls -b` writes it, so that it reads as one name whatever
//                  it holds: a backslash doubled, BEL, BS, HT, LF, VT, FF and CR as \a \b \t
//                  \n \v \f \r, every other byte that does not show as three octal digits;
//   DOS_PATH       doscmd's DOS path (or a name in one): as it is where every character shows
//                  and no two backslashes stand together, else whole as NAME writes it. A
//                  DOS path is all backslashes, which NAME would double everywhere; written
//                  only where needed, a listing on a terminal reads as the listing file does.
//                  A DOS path has a backslash after its colon, so one written escaped always
//                  begins "X:\\" and one written as it is never does: they cannot be taken
//                  for each other;
//   DOS_PATH_PART  a host name inside a DOS path that is written escaped: as NAME, but a
//                  backslash as \134, its octal. The path's doubled separators are its own,
//                  and a backslash inside a name must not pass for one.
enum class EscapeMode { MESSAGE, LINE, NAME, DOS_PATH, DOS_PATH_PART };
std::string EscapedText(std::string_view text, EscapeMode mode, const HostEncoding& encoding);
// True when every character of `text` shows as itself in `encoding` (nothing to escape).
bool ShowsAsItIs(std::string_view text, const HostEncoding& encoding);
// A message for standard error in the user's encoding (MESSAGE).
std::string PrintableText(std::string_view text);
