#pragma once
// The window's message boxes, folder picker and input box.
#include "platform/Prompts.h"

class QWidget;

class QtPrompts : public IPrompts {
 public:
  void Error(const std::string& text, void* owner) override;
  bool Confirm(const std::string& text, void* owner) override;
  void Information(const std::string& caption, const std::string& text, void* owner) override;
  std::string BrowseFolder(const std::string& title, const std::string& startFolder) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

  // The given window; else the active window; else the main window; else none.
  static QWidget* BoxOwner(void* owner);
};

// Installs the Qt forms of the prompts, the shell verbs and the window alert. Called once the
// QApplication exists.
void InstallQtPlatformServices();
