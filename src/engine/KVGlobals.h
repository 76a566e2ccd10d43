#pragma once
// Process-wide values. Start-up sets them before a second thread exists; afterwards only AppLog changes.
#include <atomic>
#include <cstdint>
#include <string>

class TLog;

extern std::string ProgramName;
extern std::string ProgramVersion;
extern std::string AppTitle;
extern std::string RegistryRoot;

// Project-file scrambler: file-format constants, not secrets.
extern std::uint32_t ScrambleOdd;
extern std::uint32_t ScrambleEven;
extern std::u16string ScramblePrefix;

extern std::atomic<TLog*> AppLog;
