#pragma once
// Helpers every test program shares: private temporary folders, the audio fixtures, running the built
// program, reading files and trash folders, scoped environment variables.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/PlatformDoubles.h"

namespace vltest {

// How long a test waits for an event it needs (a window, the focus, a thread at its gate, a scan's
// end, a program's answer) before it fails. A wait ends as soon as its event has come, so the bound
// costs a passing test nothing; it is ample for the 32-bit suite under emulation on a busy machine,
// where a scan of a folder of pieces takes minutes.
inline constexpr int EventWaitMs = 180000;

// Asks Holds every Every until it is true, for at most EventWaitMs; whether it came true. For a thread
// without an event loop (the window's tests wait with QTest::qWaitFor, which serves the window
// meanwhile).
template <class Condition>
bool WaitUntil(Condition Holds, std::chrono::milliseconds Every = std::chrono::milliseconds(1)) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(EventWaitMs);
  while (!Holds()) {
    if (std::chrono::steady_clock::now() > bound) return Holds();
    std::this_thread::sleep_for(Every);
  }
  return true;
}

// The fresh temporary folder that HOME and the XDG folders point into for this test process.
const std::filesystem::path& TestRoot();

// A new empty folder under TestRoot(), unique per call.
std::filesystem::path MakeTempDir(const std::string& stem = "t");

// Why the generated audio fixtures (scripts/make-fixtures) cannot be had here, with how to make them;
// empty when VORELANE_FIXTURES names a finished set.
std::string FixturesMissing();

// The folder of the audio fixtures. Where they were not made it throws, with FixturesMissing() as its
// message: a test that needs them fails and says how to make them, as a run without them must not pass.
std::filesystem::path FixturesDir();

// The words that start Program, a program of this build: the program itself, or an emulator's words
// before it where the kernel cannot run this build's programs (VORELANE_TEST_EMULATOR).
std::vector<std::string> ProgramCommand(const std::string& program);

// ProgramCommand as one line for the shell, each word quoted.
std::string ProgramShellCommand(const std::string& program);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// What a freedesktop.org trash folder holds for one file: the file, its information file, and the
// origin (Path, percent-decoded) and DeletionDate that file names.
struct TrashEntry {
  std::filesystem::path File, Info;
  std::string Path, DeletionDate;
};
std::vector<TrashEntry> ReadTrash(const std::filesystem::path& trash);

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* Name;
  std::string Old;
  bool Had = false;
};

// While it lives, the calling thread, and every thread it starts meanwhile, meets file permissions as
// any user does, also when the tests run as root: root's power to read and enter every folder is set
// aside (it stays permitted and comes back at the end).
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride();
  ~WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  unsigned Saved = 0;
};

}  // namespace vltest

// Fails the current test, saying how to make them, when the audio fixtures have not been generated.
#define VL_REQUIRE_FIXTURES()                                 \
  do {                                                        \
    const std::string vl_missing = vltest::FixturesMissing(); \
    if (!vl_missing.empty()) GTEST_FAIL() << vl_missing;      \
  } while (0)
