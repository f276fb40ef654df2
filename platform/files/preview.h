#pragma once
// The lines of the dry run on standard output, and their totals: "delete PATH" or
// "keep PATH (why)", one per listed file, then one line of totals. PATH is the host path,
// escaped as `ls -b` writes a name where standard output is a terminal (a name's control
// would act there, and a line end would make two lines of one), its bytes as they are
// elsewhere, for a program to read.

#include <cstdint>
#include <string_view>

// `note`, where not empty, says what is unusual about the deletion: "delete PATH (note)".
void PreviewDelete(std::string_view hostPath, std::uint64_t size, std::string_view note = {});
void PreviewKeep(std::string_view hostPath, std::string_view reason);
// A run stops at this file: its reason, and the path the totals name.
void PreviewStop(std::string_view hostPath, std::string_view reason);
// Before the listing's lines: "a run from DIR would VERB: REASON" (DIR the current
// directory), where a run started there would refuse ("refuse") or stop before its pass
// ("stop").
void PreviewRunWould(std::string_view verb, std::string_view reason);
// "3 files to delete (1.5 KiB), 2 to keep", then every line written out. True when a run
// would go through to its end: no line said it would refuse or stop.
bool PreviewTotals();
// What is buffered written out (for an end before the totals). A failed write to standard
// output ends the program: 2, with the reason on standard error.
void FlushPreview();
