#pragma once
// The scan without a window: the switch checks and the run, ending with the process's exit code.
#include <string>
#include <vector>

// Exit codes. 1, 3 and 4 come from the switch checks (the last failing check decides); the others
// say why a run whose switches were fine could not do its job. 2 (the audio layer cannot start) is
// ExitAudioInitFailed of StartUp.h.
constexpr int ExitSourceListMissing = 1;  // "-src_list" missing or naming no readable file
constexpr int ExitResultFileMissing = 3;  // "-log" missing or blank
constexpr int ExitCacheMissing = 4;       // "-db" missing
constexpr int ExitCacheFailed = 5;        // the cache cannot be opened or saved
constexpr int ExitResultFileFailed = 6;   // the result file cannot be written
constexpr int ExitScanFailed = 7;         // any other error that stopped the run

// Args are the parameters without the program's name; WholeCommandLine is what the log records.
// Needs Settings; uses Finder, or an engine of its own when there is none. Returns the exit code
// (0 when the scan ran and its result file was written).
int RunCommandLine(const std::vector<std::string>& args, const std::string& wholeCommandLine);

// Reports a failure of the run: on standard error and, when logging is on, in the log.
void ReportCommandLineError(const std::string& Text);
