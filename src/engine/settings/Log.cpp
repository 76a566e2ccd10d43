// Opening, closing and writing the scan log, the line layout, and the default log file name.
#include "engine/settings/Log.h"

#include <ctime>
#include <iostream>

#include "engine/base/KVGlobals.h"
#include "engine/base/SpecialFolders.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/DateTimeFormat.h"

namespace {

// The array is indexed by level. ComposeLine uses an empty text for any level of 5 or above.
const char* const LevelTexts[] = {"", "Information", "Warning", "Error", "FATAL ERROR"};

std::string NowText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own tm, so threads that log at the same time do not share a
  // static result.
  localtime_r(&now, &tm);
  TLocalFields fields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return FormatLocalDateTime(fields, false);
}

}  // namespace

TLog::TLog() = default;

TLog::~TLog() { Close(); }

// If Open fails, the new name is kept and the log stays closed; a later Open tries the same file
// again.
void TLog::SetFileName(const std::string& Value) {
  if (Value == FFileName) return;
  Close();
  FFileName = Value;
  Open();
}

bool TLog::Open() {
  std::lock_guard<std::mutex> guard(Lock);
  if (FFile) return true;
  if (FFileName.empty()) return false;
  // Binary mode: the line ends are written exactly as CR LF.
  FFile = std::fopen(FFileName.c_str(), "wbe");
  return FFile != nullptr;
}

void TLog::Close() {
  std::lock_guard<std::mutex> guard(Lock);
  if (!FFile) return;
  std::fclose(FFile);
  FFile = nullptr;
}

bool TLog::Opened() const {
  std::lock_guard<std::mutex> guard(Lock);
  return FFile != nullptr;
}

// The text, its CR LF and the flush all happen under one hold of the lock, which keeps lines from
// different threads whole.
void TLog::WriteLine(const std::string& Text) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!FFile) return;
  std::fwrite(Text.data(), 1, Text.size(), FFile);
  std::fwrite("\r\n", 1, 2, FFile);
  std::fflush(FFile);
}

std::string TLog::ComposeLine(TLogMessageMode Mode, std::uint8_t Level, const std::string& Text,
                              const std::string& Now) {
  // Simple mode ignores both Level and Now.
  if (Mode != lmmFullTimeInfo) return Text;
  const char* level = Level < std::size(LevelTexts) ? LevelTexts[Level] : "";
  return "[" + Now + "] " + level + " : " + Text;
}

void TLog::Log(std::uint8_t Level, const std::string& Text) {
  // The time is formatted only in full mode; otherwise an empty text is passed and never used.
  WriteLine(ComposeLine(FMessageMode, Level, Text, FMessageMode == lmmFullTimeInfo ? NowText() : ""));
}

void LogIfEnabled(const std::string& Text) {
  if (!Settings || !Settings->EnableLog) return;
  if (TLog* log = AppLog.load()) log->Log(Text);
}

void LogAndTell(const std::string& Text) {
  LogIfEnabled(Text);
  std::cerr << "vorelane: " << Text << std::endl;
}

// Each CR LF ends one logged line, and whatever follows the last one is logged too: "a\r\nb\r\n"
// logs "a", "b" and "".
void LogBlockIfEnabled(const std::string& Block) {
  std::size_t start = 0;
  for (std::size_t end; (end = Block.find("\r\n", start)) != std::string::npos; start = end + 2)
    LogIfEnabled(Block.substr(start, end - start));
  LogIfEnabled(Block.substr(start));
}

std::string DefaultLogFileName() { return GetDocumentsFolder() + "Vorelane_Log.txt"; }
