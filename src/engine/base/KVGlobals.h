#pragma once
// Process-wide values. Start-up sets them before a second thread exists; afterwards only AppLog changes.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class TLog;

extern std::string ProgramName;
extern std::string ProgramVersion;
extern std::string AppTitle;
// "\Software\Tarnwick\Vorelane\": every section key of the registry store hangs below it.
extern std::string RegistryRoot;

// Project-file scrambler: file-format constants, not secrets. Both stay below 0x400 so that no
// UTF-16 unit changes its surrogate class.
extern std::uint32_t ScrambleOdd;
extern std::uint32_t ScrambleEven;
extern std::u16string ScramblePrefix;

extern std::atomic<TLog*> AppLog;

// ProgramName, a blank, ProgramVersion and " (64-bit)" in the 64-bit build.
std::string MakeAppTitle();
