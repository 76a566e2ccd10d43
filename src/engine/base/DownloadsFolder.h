#pragma once
#include <string>

// The user's downloads folder with a trailing "/"; ~/Downloads/ when the desktop names none,
// empty when the home folder is unknown too.
std::string GetDownloadsFolder();
