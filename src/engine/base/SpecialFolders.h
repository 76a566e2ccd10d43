#pragma once
// The user's special folders (documents, local application data, profile, downloads).
#include <string>

// Special folders by their old numbers: 5 documents, 28 local application data, 40 profile.
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_PROFILE = 40;
std::string GetSpecialFolder(int csidl);
std::string GetLocalAppDataFolder();
// Created when missing, so that the log and the lists can be written into it; when it cannot be, the
// home folder, with the folder wanted and why in Unmade (see KnownFolders::Documents).
std::string GetDocumentsFolder(std::string* Unmade = nullptr);
// The user's downloads folder with a trailing "/"; ~/Downloads/ when the desktop names none,
// empty when the home folder is unknown too.
std::string GetDownloadsFolder();
