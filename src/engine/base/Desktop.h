#pragma once
// What the engine asks of the desktop: file properties, the window's alert, message boxes and the
// folder browser, each through the installed platform seam.
#include <string>

void ShowFileProperties(const std::string& path);
// Window is the window's QWidget*; does nothing in command-line mode.
void FlashWindowUntilActive(void* window);

void ShowErrorBox(const std::string& text, void* owner = nullptr);
bool ShowConfirmBox(const std::string& text, void* owner = nullptr);
// The chosen folder with a trailing "/", or empty when cancelled. The root is always the file system.
std::string BrowseForFolder(const std::string& title, int rootCsidl, const std::string& startFolder);
