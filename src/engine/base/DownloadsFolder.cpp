/*
 * Passes the request on to the platform's known-folder lookup.
 */
#include "engine/base/DownloadsFolder.h"

#include "platform/KnownFolders.h"

std::string GetDownloadsFolder() { return KnownFolders::Downloads(); }
