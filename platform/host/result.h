#pragma once
// The one shape of every host call's answer: the value it gives, or the error the host gave
// instead, named by the system call that gave it, as SerenityOS's ErrorOr and fmt's
// system_error do. DOS calls set the carry flag and leave a code in AX; Linux calls return
// -1 and leave errno, or return an error number, or a null pointer: the wrappers turn each
// of those into this, once, so that no caller reads errno and none can forget the failure.
// The layers above turn an Error into a failure code in one place
// (platform/files/errors.h).

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace host {

// A failed call: errno as the call left it, and the call's own name ("openat").
class Error {
 public:
  constexpr Error(const char* call, int number) : call_(call), number_(number) {}
  // errno as the call named `call` has just left it.
  static Error FromErrno(const char* call) { return Error(call, errno); }

  constexpr int Number() const { return number_; }
  constexpr const char* Call() const { return call_; }

 private:
  const char* call_;
  int number_;
};

// The host's words for an errno ("Input/output error"), the end of every reason that a
// failure gives (platform/files/errors.h makes the reasons; the walk and the drive table,
// which lie below it, end theirs with these words too).
inline std::string ErrorWords(int number) { return std::strerror(number); }

// A value, or the Error that took its place. A result is looked at before its value is
// taken: Value() of a failed result is the value type's default.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}             // NOLINT(google-explicit-constructor)
  Result(host::Error error) : error_(error), ok_(false) {}  // NOLINT(google-explicit-constructor)

  bool Ok() const { return ok_; }
  // Failed, with this errno.
  bool FailedWith(int number) const { return !ok_ && error_.Number() == number; }
  const host::Error& Error() const { return error_; }

  const T& Value() const& { return value_; }
  T& Value() & { return value_; }
  T&& Value() && { return std::move(value_); }
  const T* operator->() const { return &value_; }
  T* operator->() { return &value_; }

 private:
  T value_{};
  host::Error error_{"", 0};
  bool ok_ = true;
};

// A call that gives nothing but whether it worked.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(host::Error error) : error_(error), ok_(false) {}  // NOLINT(google-explicit-constructor)

  bool Ok() const { return ok_; }
  bool FailedWith(int number) const { return !ok_ && error_.Number() == number; }
  const host::Error& Error() const { return error_; }

 private:
  host::Error error_{"", 0};
  bool ok_ = true;
};

// The answer of a call that returns -1 and sets errno on failure: `value` itself otherwise.
template <class T>
Result<T> Checked(const char* call, T value) {
  if (value == static_cast<T>(-1)) return Error::FromErrno(call);
  return value;
}
// The same for a call whose only answer is 0 or -1.
inline Result<void> CheckedDone(const char* call, int value) {
  if (value != 0) return Error::FromErrno(call);
  return {};
}

// The one retry of an interrupted call: `call()`, answering a Result, made again for as long as
// a signal interrupts it (EINTR). A DOS call is never interrupted; a Linux call may be, by any
// signal that has a handler, and is then made again as if nothing had happened.
template <class Call>
auto Retried(Call&& call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (!result.FailedWith(EINTR)) return result;
  }
}

}  // namespace host

// The early return of a failed Result, as SerenityOS's TRY: in a function answering a Result
// (or a host::Error), the failure of `expression` is handed on as it is. HOST_TRY for a call
// that gives nothing; HOST_TRY_VALUE declares `declaration` holding the value given.
#define HOST_TRY(expression)                                                    \
  do {                                                                          \
    if (const auto& tried_ = (expression); !tried_.Ok()) return tried_.Error(); \
  } while (false)
#define HOST_TRY_NAME_(line) tried_##line
#define HOST_TRY_LINE_(line) HOST_TRY_NAME_(line)
#define HOST_TRY_VALUE(declaration, expression)                                \
  auto HOST_TRY_LINE_(__LINE__) = (expression);                                \
  if (!HOST_TRY_LINE_(__LINE__).Ok()) return HOST_TRY_LINE_(__LINE__).Error(); \
  /* NOLINT(bugprone-macro-parentheses): a declaration */ declaration =        \
      std::move(HOST_TRY_LINE_(__LINE__)).Value()
