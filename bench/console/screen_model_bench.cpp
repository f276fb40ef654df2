// The screen model alone: the deletion pass's progress row (the cursor moved, the progress
// text, a path, the status) written into it, the CPU time per row. Usage:
// console_screen_model_bench [rows]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/screen_model.h"

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 2000000;
  const std::string progress = "processing.............. ";
  const std::string paths[] = {"C:\\DATA\\PROJECTS\\REPORT\\Q3\\SUMMARY.BAK", "C:\\A.BAK",
                               "C:\\HOME\\USER\\DOCUMENTS\\LETTERS\\2024\\DRAFT-FINAL-2.BAK",
                               "C:\\TMP\\X.BAK"};
  ScreenModel screen;
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  for (long row = 0; row < rows; ++row) {
    screen.MoveCursor(15, 3);
    screen.Write(progress);
    screen.Write(paths[row & 3]);
    screen.Write(" Deleted");
    screen.LineEnd();
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double ns = (end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec);
  std::printf("rows:          %ld\n", rows);
  std::printf("CPU per row:   %.1f ns (cell %c)\n", ns / static_cast<double>(rows),
              screen.At(15, 3).byte);
  return 0;
}
