// The screen model alone: the deletion pass's progress row (the cursor moved, the progress
// text, a path, the status) written into it, the CPU time per row; once with ASCII paths,
// once with UTF-8 paths that are made into glyphs first (Cyrillic, East Asian wide, a
// combining mark), as the console does for each listed name. Usage:
// console_screen_model_bench [rows]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/name_glyphs.h"
#include "platform/console/screen_model.h"

namespace {
double CpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}
}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 2000000;
  const std::string progress = "processing.............. ";
  const std::string ascii[] = {"C:\\DATA\\PROJECTS\\REPORT\\Q3\\SUMMARY.BAK", "C:\\A.BAK",
                               "C:\\HOME\\USER\\DOCUMENTS\\LETTERS\\2024\\DRAFT-FINAL-2.BAK",
                               "C:\\TMP\\X.BAK"};
  const std::string utf8[] = {"C:\\DATA\\\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.bak",
                              "C:\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.bak",
                              "C:\\HOME\\caf\x65\xcc\x81\\DRAFT-FINAL-2.BAK", "C:\\TMP\\X.BAK"};
  ScreenModel screen;
  double start = CpuNs();
  for (long row = 0; row < rows; ++row) {
    screen.MoveCursor(15, 3);
    screen.Write(progress);
    screen.Write(ascii[row & 3]);
    screen.Write(" Deleted");
    screen.LineEnd();
  }
  const double asciiNs = CpuNs() - start;
  NameGlyphs names(HostEncoding::OfCodeset("UTF-8"));
  start = CpuNs();
  for (long row = 0; row < rows; ++row) {
    screen.MoveCursor(15, 3);
    screen.Write(progress);
    screen.WriteGlyphs(names.Of(utf8[row & 3]));
    screen.Write(" Deleted");
    screen.LineEnd();
  }
  const double utf8Ns = CpuNs() - start;
  std::printf("rows:                 %ld\n", rows);
  std::printf("CPU per row, ASCII:   %.1f ns (cell %c)\n", asciiNs / static_cast<double>(rows),
              static_cast<char>(screen.At(16, 1).character));
  std::printf("CPU per row, UTF-8:   %.1f ns (glyphs made from the name included)\n",
              utf8Ns / static_cast<double>(rows));
  return 0;
}
