#pragma once
// A fuzz target's files live in a folder in memory where there is one (they are thrown away at once),
// removed when the run ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzCheck.h"

// A new folder named after Stem, with its trailing "/".
inline std::string MakeFuzzFolder(const char* Stem) {
  static std::vector<std::string> Made;
  for (const char* Base : {"/dev/shm", "/tmp"}) {
    std::string Template = std::string(Base) + "/vorelane-fuzz-" + Stem + "-XXXXXX";
    if (!::mkdtemp(Template.data())) continue;
    if (Made.empty())
      std::atexit([] {
        std::error_code Ignored;
        for (const auto& Folder : Made) std::filesystem::remove_all(Folder, Ignored);
      });
    Made.push_back(Template);
    return Template + "/";
  }
  FUZZ_CHECK(!"no folder for the fuzz target's files");
  return {};
}
