#pragma once
// The endings on which nothing is deleted, the closing notice and the end of the run: the
// bottom of the program, reached from the start-up, the prompt, the pass and the trap.

[[noreturn]] void AbortedEnding();
[[noreturn]] void InvalidDriveEnding();
[[noreturn]] void NoFilesEnding();

void ShowClosingNotice();
[[noreturn]] void EndRun();
