// The engine's desktop requests handed on to the installed prompts, shell verbs and window alert.
#include "engine/base/Desktop.h"

#include "engine/base/Files.h"
#include "platform/Prompts.h"
#include "platform/ShellVerbs.h"

void ShowFileProperties(const std::string& path) {
  // The shell receives the path without its long-path prefix.
  CurrentShellVerbs().ShowProperties(StripLongPathPrefix(path));
}

void FlashWindowUntilActive(void* window) { CurrentWindowAlert().FlashUntilActive(window); }

void ShowErrorBox(const std::string& text, void* owner) { CurrentPrompts().Error(text, owner); }

bool ShowConfirmBox(const std::string& text, void* owner) { return CurrentPrompts().Confirm(text, owner); }

// The root argument is unnamed and goes unused.
std::string BrowseForFolder(const std::string& title, int, const std::string& startFolder) {
  std::string chosen = CurrentPrompts().BrowseFolder(title, startFolder);
  // A cancel stays empty so callers can tell it apart; a chosen folder gets a trailing delimiter.
  return chosen.empty() ? chosen : WithDelimiter(chosen);
}
