#pragma once
// The MediaInfo library, loaded at run time by its soname. Without it, nothing here calls it.
#include <string>

class TMediaInfo {
 public:
  // Loads the library once per process; false when it is not installed.
  static bool Available();

  TMediaInfo();   // a MediaInfo object when the library is there
  ~TMediaInfo();  // closes and deletes it
  TMediaInfo(const TMediaInfo&) = delete;
  TMediaInfo& operator=(const TMediaInfo&) = delete;

  // One file per object.
  bool Open(const std::string& FileName);
  // The text of Parameter ("Channel(s)", "Duration" ...) of the first audio stream; empty when the
  // file does not say.
  std::string GetAudio(const std::string& Parameter);

 private:
  void* Handle = nullptr;
  int File = -1;
};
