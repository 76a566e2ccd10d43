#pragma once
// The scan without a window: the switch checks and the run, ending with the process's exit code.
#include <string>
#include <vector>

// Exit codes. 1, 3 and 4 come from the switch checks (the last failing check decides); the others
// say why a run whose switches were fine could not do its job. 2 (the audio layer cannot start) is
// start-up's, before any check: ExitAudioInitFailed of StartUp.h.
constexpr int ExitSourceListMissing = 1;  // "-src_list" missing or naming no readable file
constexpr int ExitResultFileMissing = 3;  // "-log" missing or blank
constexpr int ExitCacheMissing = 4;       // "-db" missing
constexpr int ExitCacheFailed = 5;        // the cache cannot be opened or saved
constexpr int ExitResultFileFailed = 6;   // the result file cannot be written
constexpr int ExitScanFailed = 7;         // any other error that stopped the run

class TDFinder;
struct TSearchRec;

// The program's command-line branch, its one entry point: makes the settings, the engine and (when
// EnableLog is on) the log, logs the command line, runs the switch checks and, when they pass, the
// scan (TDFinder::RunCommandLine), frees everything; returns the exit code (0 when the scan ran and
// its result file was written). params come without the program's name; the log records
// wholeCommandLine. Needs no display and no sound device; it decodes through the audio layer that
// start-up has started for it (StartAudioLayer) and leaves it running.
int RunCommandLineMode(const std::vector<std::string>& params, const std::string& wholeCommandLine);

// The switch checks, in their order; each failing one sets the exit code, so the last failing one
// decides (0 when all pass), and Reason gets that check's one-line message. Fills Engine's list and
// result file names, the similarity setting (needs Settings) and CachePath (the "-db" value).
int CheckCommandLineSwitches(const std::vector<std::string>& args, TDFinder& Engine, std::string& cachePath,
                             std::string* Reason = nullptr);

// The file a line of a list file names: its folder (with the trailing "/") and its search record.
// The line is a path (a long-path prefix dropped, a relative one taken from the current folder, "."
// and ".." resolved by their text); only when no file has that name and the name holds "*" or "?",
// the first match in name order. False when the line names no regular file (a line holding a NUL
// names none).
bool FindListLine(const std::string& Line, std::string& Folder, TSearchRec& Rec);
