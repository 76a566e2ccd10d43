#pragma once
// The program's per-user store of typed values, kept in one SQLite file.
// Keys form a tree separated by "\"; key and value names compare without regard to (ASCII) case.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

// The kinds keep the numbers of the stored format so that a value's kind survives a round trip.
enum class RegKind : std::int32_t {
  None = 0,
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  DWord = 4,         // REG_DWORD
};

struct RegValue {
  RegKind Kind = RegKind::None;
  std::vector<std::uint8_t> Data;
};

// The error the store raises to callers of its writers ("Failed to set data for '%s'" and the like).
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RegistryHive {
 public:
  enum class OpenMode { ReadWrite, ReadOnly };

  // ":memory:" gives a private in-memory hive.
  explicit RegistryHive(std::filesystem::path file, OpenMode mode = OpenMode::ReadWrite);
  virtual ~RegistryHive();
  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

  // $XDG_CONFIG_HOME/Tarnwick/Vorelane/registry.sqlite, ~/.config when the variable is unset.
  static std::filesystem::path DefaultFile();
  // The hive every registry routine of the program uses; opened on first use.
  static RegistryHive& Current();
  // Replaces the current hive (tests); returns the previous one, which the caller may drop.
  static std::unique_ptr<RegistryHive> Install(std::unique_ptr<RegistryHive> hive);

  const std::filesystem::path& File() const { return FFile; }
  // False when the file is damaged or could not be opened; reads then find nothing.
  bool IsUsable();
  // Why the hive is not usable (empty when it is).
  std::string LastError();

  // The calls of the settings are virtual, so that a test can stand in a store of its own (the fuzz
  // targets keep their values in memory).
  // Key paths may start or end with "\" and may use "\\"; "Software\A" and "\software\a\" are one key.
  virtual bool KeyExists(const std::string& key);
  // Creates the key and every missing key above it. Raises ERegistryException when the hive refuses.
  void CreateKey(const std::string& key);
  // Deletes the key, its subkeys and their values; false when it did not exist.
  bool DeleteKey(const std::string& key);
  std::vector<std::string> SubKeyNames(const std::string& key);

  bool ValueExists(const std::string& key, const std::string& name);
  virtual std::optional<RegValue> ReadValue(const std::string& key, const std::string& name);
  // Replaces a value of the same name and any kind; creates the key when missing. All or nothing:
  // raises ERegistryException ("Failed to set data for '<name>'" + reason) when it cannot.
  virtual void WriteValue(const std::string& key, const std::string& name, RegKind kind,
                          const std::vector<std::uint8_t>& data);
  // False when the key or the value did not exist. Raises when the hive refuses the change.
  virtual bool DeleteValue(const std::string& key, const std::string& name);
  virtual std::vector<std::string> ValueNames(const std::string& key);

  // "Software\Tarnwick" from "\Software\\Tarnwick\"; the form keys are stored and compared in.
  static std::string NormalizeKey(const std::string& key);

  // How long a read or write waits for another running copy to let go of the file before it gives up;
  // tests shorten it. Set before the first use.
  std::chrono::milliseconds WaitLimit{30000};

 private:
  bool EnsureOpen();
  // Closes the file and keeps the reason (SQLite's own message unless one is given).
  bool Fail(const std::string& why, int code, const std::string& message = {});
  void RequireWritable(const std::string& what);
  bool PrepareForWrites(bool empty);

  std::filesystem::path FFile;
  OpenMode FMode;
  std::recursive_mutex FLock;
  sqlite3* FDb = nullptr;
  bool FTried = false;
  std::string FError;
};
