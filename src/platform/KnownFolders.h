#pragma once
// The user's special folders from the XDG base-directory and user-dirs conventions.
// Every result ends with "/". A folder that cannot be found falls back to $HOME, never to "/".
#include <string>

namespace KnownFolders {

// $HOME (from the password database when unset) with a trailing "/"; empty when neither is known.
std::string Home();
// The home folder of the user Name from the user database, with a trailing "/"; empty when there is
// no such user or the database gives no whole path.
std::string UserHome(const std::string& Name);
// XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents; created when missing.
// When it cannot be made, $HOME, and Unmade (when given) receives the folder that could not be made
// and why ("/home/me/Documents/: Permission denied"); otherwise Unmade is emptied.
std::string Documents(std::string* Unmade = nullptr);
// XDG_DOWNLOAD_DIR of user-dirs.dirs, else ~/Downloads; not created.
std::string Downloads();
// $XDG_DATA_HOME, else ~/.local/share.
std::string LocalAppData();
// $XDG_CONFIG_HOME, else ~/.config.
std::string Config();
// The folder of the running program's executable.
std::string ProgramFolder();

// The value of a user-dirs.dirs entry ("XDG_MUSIC_DIR"), with $HOME expanded; empty when absent.
std::string UserDir(const std::string& name);

}  // namespace KnownFolders
