#pragma once
// tirloska --dry-run DRIVE: what a run on DRIVE would do, shown without doing it.

[[noreturn]] void DryRun();
