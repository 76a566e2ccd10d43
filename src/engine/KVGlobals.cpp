#include "engine/KVGlobals.h"

std::string ProgramName;
std::string ProgramVersion;
std::string AppTitle;
std::string RegistryRoot;
std::uint32_t ScrambleOdd = 0;
std::uint32_t ScrambleEven = 0;
std::u16string ScramblePrefix;
std::atomic<TLog*> AppLog{nullptr};
