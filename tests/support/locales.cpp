/*
 * Generates a Latin-1 locale in a scratch directory and turns each test locale into the
 * environment variables that select it. The constructor does all the generating and leaves either
 * ok_ set or a reason in why_. EnvironmentOf consults that result, and ForEachLocale passes over a
 * locale for which it returns false. The last two helpers work on bytes alone, finding one a
 * terminal must not get and converting UTF-8 to Latin-1.
 */
#include "tests/support/locales.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/host_text.h"

namespace fs = std::filesystem;

Latin1Locale::Latin1Locale() {
  const char* sources[] = {"/usr/share/i18n/locales/en_US",
                           "/usr/share/i18n/charmaps/ISO-8859-1.gz"};
  for (const char* source : sources) {
    if (!fs::exists(source)) {
      why_ = std::string("no ") + source + " to generate a Latin-1 locale from (Debian: locales)";
      return;
    }
  }
  const std::string target = scratch_.path() + "/" + NAME;
  // The slash in the target makes localedef write a directory there instead of adding to the
  // system's locale archive.
  const std::string command = "localedef -i en_US -f ISO-8859-1 '" + target + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // localedef may warn (and exit 1) and still write a locale that works: the files decide.
  if (!fs::exists(target + "/LC_CTYPE")) {
    why_ = "localedef could not generate " + std::string(NAME) + " (status " +
           std::to_string(status) + ")";
    return;
  }
  scratch_.Write("lsan.supp", "leak:__argz_add_sep\n");
  ok_ = true;
}

std::vector<std::string> Latin1Locale::Environment() const {
  return {"LOCPATH=" + scratch_.path(), std::string("LC_ALL=") + NAME,
          "LSAN_OPTIONS=print_suppressions=0:suppressions=" + scratch_.path() + "/lsan.supp"};
}

const char* NameOf(TestLocale locale) {
  switch (locale) {
    case TestLocale::C:
      return "C";
    case TestLocale::LATIN1:
      return "Latin-1";
    case TestLocale::UTF8:
      break;
  }
  return "UTF-8";
}

bool EnvironmentOf(TestLocale locale, const Latin1Locale& latin1, std::vector<std::string>& env) {
  // UTF-8 leaves the list empty and still returns true, so a PtySession keeps its own base,
  // LANG=C.UTF-8.
  env.clear();
  if (locale == TestLocale::C) env = {"LC_ALL=C"};
  if (locale == TestLocale::LATIN1) {
    if (!latin1.ok()) return false;
    env = latin1.Environment();
  }
  return true;
}

void ForEachLocale(const Latin1Locale& latin1,
                   const std::function<void(TestLocale, const std::vector<std::string>&)>& each) {
  for (const TestLocale locale : TEST_LOCALES) {
    SCOPED_TRACE(NameOf(locale));
    std::vector<std::string> env;
    if (EnvironmentOf(locale, latin1, env)) each(locale, env);
  }
}

std::string ForbiddenByte(TestLocale locale, const std::string& output) {
  for (std::size_t at = 0; at < output.size(); ++at) {
    const auto byte = static_cast<unsigned char>(output[at]);
    // Byte 9Bh is refused in both locales, E9h only in C; for UTF-8 both conditions are false.
    const bool forbidden = (locale == TestLocale::C && byte >= 0x80) ||
                           (locale == TestLocale::LATIN1 && byte >= 0x80 && byte <= 0x9F);
    if (forbidden) {
      return "byte " + std::to_string(byte) + " at " + std::to_string(at) + " of:\n" + output;
    }
  }
  return "";
}

std::string Latin1Bytes(const std::string& utf8) {
  std::string bytes;
  for (std::string_view rest = utf8; !rest.empty();) {
    const Decoded decoded = DecodeUtf8(rest);
    // Keeps one byte per character: C3h A9h decodes to U+00E9 and becomes E9h. A character above
    // U+00FF does not fit.
    bytes += static_cast<char>(decoded.character);
    rest.remove_prefix(decoded.length);
  }
  return bytes;
}
