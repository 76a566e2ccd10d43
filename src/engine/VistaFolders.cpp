/*
 * Hands the request to the platform's known-folder lookup.
 */
#include "engine/VistaFolders.h"

#include "platform/KnownFolders.h"

std::string GetDownloadsFolder() { return KnownFolders::Downloads(); }
