#include "tests/support/locales.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
  const std::string command = "localedef -i en_US -f ISO-8859-1 '" + target + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // localedef may warn (and exit 1) and still write a locale that works: the files decide.
  if (!fs::exists(target + "/LC_CTYPE")) {
    why_ = "localedef could not generate " + std::string(NAME) + " (status " +
           std::to_string(status) + ")";
    return;
  }
  ok_ = true;
}

std::vector<std::string> Latin1Locale::Environment() const {
  return {"LOCPATH=" + scratch_.path(), std::string("LC_ALL=") + NAME};
}
