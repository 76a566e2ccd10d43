#pragma once
// The window's message boxes, folder picker and input box.
#include <QStringList>
#include <functional>

#include "platform/Prompts.h"

class QWidget;

class QtPrompts : public IPrompts {
 public:
  void Error(const std::string& text, void* owner) override;
  bool Confirm(const std::string& text, void* owner) override;
  void WithdrawQuestion() override;
  void Information(const std::string& caption, const std::string& text, void* owner) override;
  std::string BrowseFolder(const std::string& title, const std::string& startFolder) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::string OpenFileName(const std::string& title, const std::string& filter,
                           const std::string& defaultExt) override;
  std::string SaveFileName(const std::string& title, const std::string& fileName, const std::string& filter,
                           const std::string& defaultExt) override;

  // The picker behind BrowseFolder: the chosen folder as bytes, or empty. Until one is set, the file
  // dialog, which cannot offer a folder whose name is not UTF-8.
  using TFolderChooser = std::function<std::string(const std::string& Title, const std::string& StartFolder)>;
  static void SetFolderChooser(TFolderChooser Chooser);

  // The given window; else the active window; else the main window; else none.
  static QWidget* BoxOwner(void* owner);
  // A message's line ends as one line feed each: the texts end their lines with CR LF, which the
  // box would hand to assistive tools as they are.
  static QString PlainLines(QString text);
  // "Text (*.a)|*.a|All Files (*.*)|*.*" as the file dialog's name filters.
  static QStringList NameFilters(const std::string& filter);
};
