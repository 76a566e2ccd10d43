#pragma once
// The scan without a window: the switch checks and the run, ending with the process's exit code.
#include <string>
#include <vector>

// Exit codes of the switch checks; the last failing check decides.
constexpr int ExitSourceListMissing = 1;  // "-src_list" missing or naming no existing file
constexpr int ExitResultFileMissing = 3;  // "-log" missing or blank
constexpr int ExitCacheMissing = 4;       // "-db" missing

// Args are the parameters without the program's name; WholeCommandLine is what the log records.
// Needs Settings; returns the exit code (0 when the scan ran).
int RunCommandLine(const std::vector<std::string>& args, const std::string& wholeCommandLine);
