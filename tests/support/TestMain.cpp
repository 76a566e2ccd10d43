// One main for every test program: a private HOME and XDG folders, so no test touches the
// user's settings, caches or documents, and no two test processes see each other's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path root = vltest::TestRoot();
  for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime"})
    fs::create_directories(root / sub);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VORELANE_POWER_DRYRUN", "1", 1);

  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (!std::getenv("VORELANE_KEEP_TEST_ROOT")) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return rc;
}
