#pragma once
// The scan log: a text file emptied when opened, one line at a time, each ended by CR LF and
// flushed at once. Lines from several threads never interleave.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

enum TLogMessageMode : std::uint8_t {
  lmmSimple = 0,        // the line as the caller passed it
  lmmFullTimeInfo = 1,  // "[date time] level : text"
};

class TLog {
 public:
  TLog();
  virtual ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  const std::string& FileName() const { return FFileName; }
  // A different name closes the log and opens the new file, emptying it; the same name does nothing.
  void SetFileName(const std::string& Value);
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TLogMessageMode MessageMode() const { return FMessageMode; }
  void SetMessageMode(TLogMessageMode Value) { FMessageMode = Value; }

  // True when open afterwards. An empty name or a file that cannot be created leaves it closed.
  bool Open();
  void Close();
  bool Opened() const;

  // Ignored while the log is closed; a failed write is not reported.
  void WriteLine(const std::string& Text);
  // Level 0..4: "", "Information", "Warning", "Error", "FATAL ERROR".
  void Log(std::uint8_t Level, const std::string& Text);
  void Log(const std::string& Text) { Log(0, Text); }

  // The text of a line as Log composes it; Now is the local date and time text.
  static std::string ComposeLine(TLogMessageMode Mode, std::uint8_t Level, const std::string& Text,
                                 const std::string& Now);

 private:
  mutable std::mutex Lock;
  std::FILE* FFile = nullptr;
  std::string FFileName;
  std::string FName;
  TLogMessageMode FMessageMode = lmmFullTimeInfo;
};

// Writes Text to AppLog when the EnableLog setting is on and a log is running; otherwise nothing.
void LogIfEnabled(const std::string& Text);
// Writes Text to the log as LogIfEnabled does, and in any case as one line of standard error, after
// the program's name: for what whoever started the program must learn, log or not.
void LogAndTell(const std::string& Text);
// A block of CR LF-ended lines, one line at a time, as the block would read logged whole: its
// closing CR LF and the line end the log adds leave an empty line after it.
void LogBlockIfEnabled(const std::string& Block);

// "Vorelane_Log.txt" in the user's documents folder.
std::string DefaultLogFileName();
