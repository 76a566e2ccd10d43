// The special folders looked up through the XDG folders, each ending with a delimiter.
#include "engine/base/SpecialFolders.h"

#include "engine/base/Files.h"
#include "platform/KnownFolders.h"

std::string GetSpecialFolder(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL:
      return KnownFolders::Documents();
    case CSIDL_LOCAL_APPDATA:
      return KnownFolders::LocalAppData();
    case CSIDL_PROFILE:
      return KnownFolders::Home();
    default:
      return std::string();
  }
}

std::string GetLocalAppDataFolder() { return WithDelimiter(GetSpecialFolder(CSIDL_LOCAL_APPDATA)); }

std::string GetDocumentsFolder(std::string* Unmade) { return WithDelimiter(KnownFolders::Documents(Unmade)); }

std::string GetDownloadsFolder() { return KnownFolders::Downloads(); }
