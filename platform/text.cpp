#include "platform/text.h"

#include "platform/ascii.h"
#include "platform/failure.h"

namespace {
// A text past MAX_LENGTH fails with 5: thrown, so that the trap takes it where it is handed
// on (a platform operation's boundary, a step of the program), never from inside the text.
[[noreturn]] void TooLong() { throw PlatformFailure{ILLEGAL_FUNCTION_CALL}; }

std::string WithinMaxLength(std::string bytes) {
  if (bytes.size() > Text::MAX_LENGTH) TooLong();
  return bytes;
}
}  // namespace

Text::Text(const char* bytes) : bytes_(WithinMaxLength(bytes)) {}
Text::Text(std::string_view bytes) : bytes_(WithinMaxLength(std::string(bytes))) {}
Text::Text(std::string bytes) : bytes_(WithinMaxLength(std::move(bytes))) {}

Text operator+(const Text& left, const Text& right) {
  if (left.Length() + right.Length() > Text::MAX_LENGTH) TooLong();
  Text joined;
  joined.bytes_.reserve(left.Length() + right.Length());
  joined.bytes_ = left.bytes_;
  joined.bytes_ += right.bytes_;
  return joined;
}

Text RepeatChar(char c, std::size_t n) { return Text(std::string(n, c)); }

Text UpperCaseAscii(const Text& text) {
  std::string bytes = text.Bytes();
  for (char& c : bytes) c = AsciiUpper(c);
  return Text(std::move(bytes));
}

Text FirstChars(const Text& text, std::size_t n) {
  return Text(std::string_view(text.Bytes()).substr(0, n));
}

int CharCode(const Text& text) {
  if (text.Empty()) throw PlatformFailure{ILLEGAL_FUNCTION_CALL};
  return text.At(0);
}
