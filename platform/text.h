#pragma once
// Text: the program's string value, 0 to 32,767 8-bit characters. Its failures (a text or
// a join past 32,767, CharCode of the empty text) are thrown as PlatformFailure 5, never
// handed to the trap from here: inside the platform they reach it at the operation's
// boundary (Guarded), in the program at the step that made the text (ProgramStep), so that
// the trap runs once the state of what failed has unwound (platform/failure.h).

#include <cstddef>
#include <string>
#include <string_view>

class Text {
 public:
  static constexpr std::size_t MAX_LENGTH = 32767;

  Text() = default;
  Text(const char* bytes);  // NOLINT(google-explicit-constructor): literals are texts
  explicit Text(std::string_view bytes);
  // More than MAX_LENGTH bytes fails with 5.
  explicit Text(std::string bytes);

  std::size_t Length() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  const std::string& Bytes() const { return bytes_; }
  unsigned char At(std::size_t index) const { return static_cast<unsigned char>(bytes_[index]); }

  // A join past MAX_LENGTH fails with 5.
  friend Text operator+(const Text& left, const Text& right);
  friend bool operator==(const Text& left, const Text& right) = default;

 private:
  std::string bytes_;
};

// n copies of one character, as BASIC's STRING$.
Text RepeatChar(char c, std::size_t n);
// a to z (97 to 122) become A to Z; every other byte is copied unchanged.
Text UpperCaseAscii(const Text& text);
// The first n characters; the whole text when shorter.
Text FirstChars(const Text& text, std::size_t n);
// The code 0 to 255 of the first character; the empty text fails with 5.
int CharCode(const Text& text);
