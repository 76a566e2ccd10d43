#pragma once
// Every message box, question and picker the program shows goes through one installed prompts
// object: the window installs the Qt one, command-line mode keeps the standard-error one, tests
// install the scripted one. Boxes are shown on the window thread only; a scan hands its
// messages to that thread.
#include <deque>
#include <memory>
#include <string>
#include <vector>

class IPrompts {
 public:
  virtual ~IPrompts() = default;
  // Owner is the window to own the box (a QWidget* for the Qt adapter) or null for the active one.
  virtual void Error(const std::string& text, void* owner) = 0;    // caption "Error", OK
  virtual bool Confirm(const std::string& text, void* owner) = 0;  // caption "Confirm", Yes/No
  // Closes the question open now as answered No, when what it asks about has ended meanwhile. Those
  // that answer at once have none open.
  virtual void WithdrawQuestion() {}
  virtual void Information(const std::string& caption, const std::string& text, void* owner) = 0;
  // A chosen folder with a trailing "/", or empty when cancelled.
  virtual std::string BrowseFolder(const std::string& title, const std::string& startFolder) = 0;
  // True and the new value when the user confirms the input box.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // File pickers: the chosen path, or empty when cancelled. filter is "Text (*.ext)|*.ext|..." pairs;
  // defaultExt (without the dot) is added to a name typed without one. Saving asks before overwriting.
  virtual std::string OpenFileName(const std::string& title, const std::string& filter,
                                   const std::string& defaultExt);
  virtual std::string SaveFileName(const std::string& title, const std::string& fileName,
                                   const std::string& filter, const std::string& defaultExt);
};

// The installed prompts object; the standard-error one until something else is installed.
IPrompts& CurrentPrompts();
// Installs a prompts object (null restores the standard-error one); returns the previous one.
std::unique_ptr<IPrompts> InstallPrompts(std::unique_ptr<IPrompts> prompts);

// Command-line mode: messages go to standard error, questions are answered No, pickers cancel.
class StderrPrompts : public IPrompts {
 public:
  void Error(const std::string& text, void* owner) override;
  bool Confirm(const std::string& text, void* owner) override;
  void Information(const std::string& caption, const std::string& text, void* owner) override;
  std::string BrowseFolder(const std::string& title, const std::string& startFolder) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
};
