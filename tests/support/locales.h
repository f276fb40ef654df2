#pragma once
// An 8-bit locale for a test: en_US in ISO-8859-1 (Latin-1), generated with localedef into a
// scratch directory of the test's own and found there through LOCPATH, so that the test
// needs neither root nor the machine's locale list. Where it cannot be made (no localedef,
// no locale sources), ok() is false and why() says so, for GTEST_SKIP.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

class Latin1Locale;

// The three locales the program is shown in: ASCII alone, an 8-bit one, UTF-8.
enum class TestLocale { C, LATIN1, UTF8 };
inline constexpr TestLocale TEST_LOCALES[] = {TestLocale::C, TestLocale::LATIN1, TestLocale::UTF8};
const char* NameOf(TestLocale locale);
// The environment that puts a program in `locale` (LC_ALL, and LOCPATH for Latin-1); false
// when the 8-bit locale could not be made here.
bool EnvironmentOf(TestLocale locale, const Latin1Locale& latin1, std::vector<std::string>& env);
// Calls `each` with every locale of TEST_LOCALES that can be made here and the environment
// that puts a program in it, under a trace naming the locale.
void ForEachLocale(const Latin1Locale& latin1,
                   const std::function<void(TestLocale, const std::vector<std::string>&)>& each);
// "" when a terminal in `locale` may be sent every byte of `output` (no byte of 80h or
// more in the C locale, none from 80h to 9Fh in an 8-bit one); else which byte it got.
std::string ForbiddenByte(TestLocale locale, const std::string& output);
// The bytes that a Latin-1 terminal shows as the characters of `utf8` (all in Latin-1).
std::string Latin1Bytes(const std::string& utf8);

class Latin1Locale {
 public:
  Latin1Locale();
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  // The environment that puts a program in this locale: LOCPATH and LC_ALL. In a build with
  // the sanitizers, LSAN_OPTIONS too: glibc 2.36's newlocale leaks the list it makes of the
  // LOCPATH directories (__argz_add_sep), and the leak checker would end the program with
  // status 1 for it.
  std::vector<std::string> Environment() const;
  std::string Directory() const { return scratch_.path(); }

  static constexpr const char* NAME = "en_US.ISO-8859-1";

 private:
  ScratchDir scratch_{"tirloska-locale"};
  bool ok_ = false;
  std::string why_;
};
