// doscmd: the stand-in for the DOS command interpreter that the program starts as
// "COMSPEC /C TEXT" to have a drive listed.

#include <clocale>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "doscmd/run_command.h"
#include "platform/walk/walk.h"

int main(int argc, char** argv) {
  // Nothing escapes: a listing that could not be made whole ends with 3, never with an
  // abort that the program could take for an empty drive.
  try {
    // The host's reasons (strerror) in the user's language. Which characters of a name a
    // terminal may be shown as they are is read from the locale by platform/host_text.h.
    std::setlocale(LC_ALL, "");
    // A listing cut short by a file-size limit is a listing that could not be written.
    LetFileSizeLimitFailWrites();
    const std::vector<std::string> arguments(argv, argv + argc);
    return RunDoscmd(arguments);
  } catch (const std::bad_alloc&) {
    WriteErrorBytes(OUT_OF_MEMORY_LINE);
  } catch (const std::exception& error) {
    // In pieces, taking no memory: what went wrong may be that there is none.
    WriteErrorBytes("doscmd: ");
    WriteErrorBytes(error.what());
    WriteErrorBytes("\n");
  } catch (...) {
    WriteErrorBytes("doscmd: Unknown error\n");
  }
  return EXIT_NOT_LISTED;
}
