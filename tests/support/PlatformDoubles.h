#pragma once
// The recording and scripted doubles of the platform seams: each records what the program asked for
// and answers from its fields, so a test can install it in place of the desktop class.
#include <deque>
#include <string>
#include <vector>

#include "platform/PowerControl.h"
#include "platform/Prompts.h"
#include "platform/ShellVerbs.h"
#include "platform/TaskbarProgress.h"
#include "platform/TrashBin.h"

// Tests: records every call and answers from queues (No, cancel and "not confirmed" when empty).
class ScriptedPrompts : public IPrompts {
 public:
  enum class Kind { Error, Confirm, Information, BrowseFolder, InputQuery, OpenFileName, SaveFileName };
  struct Call {
    Kind What;
    std::string Caption;  // the box's caption, the picker's title or the input box's caption
    std::string Text;     // the message, the start folder or the input prompt
    void* Owner = nullptr;
  };

  std::vector<Call> Calls;
  std::deque<bool> ConfirmAnswers;
  std::deque<std::string> FolderAnswers;
  std::deque<std::string> InputAnswers;  // each answer confirms the box with that value
  std::deque<std::string> FileAnswers;   // answers of both file pickers, in turn

  void Error(const std::string& text, void* owner) override;
  bool Confirm(const std::string& text, void* owner) override;
  void Information(const std::string& caption, const std::string& text, void* owner) override;
  std::string BrowseFolder(const std::string& title, const std::string& startFolder) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  // Text of the call: the preset file name for SaveFileName, the filter for OpenFileName.
  std::string OpenFileName(const std::string& title, const std::string& filter,
                           const std::string& defaultExt) override;
  std::string SaveFileName(const std::string& title, const std::string& fileName, const std::string& filter,
                           const std::string& defaultExt) override;
};

// Tests: records every request.
class RecordingTaskbarProgress : public ITaskbarProgress {
 public:
  struct Request {
    TTaskbarState State;
    double Fraction;
  };
  std::vector<Request> Requests;
  void SetProgress(TTaskbarState State, double Fraction) override { Requests.push_back({State, Fraction}); }
};

// Tests: answers the checks from fields and records each request by name ("Suspend", "LogOff", ...).
class RecordingPowerControl : public IPowerControl {
 public:
  bool SuspendAllowed = true, HibernateAllowed = true, PowerOffAllowed = true;
  bool Accept = true;
  std::vector<std::string> Requests;

  bool CanSuspend() override { return SuspendAllowed; }
  bool CanHibernate() override { return HibernateAllowed; }
  bool CanPowerOff() override { return PowerOffAllowed; }
  bool Suspend() override { return Record("Suspend"); }
  bool Hibernate() override { return Record("Hibernate"); }
  bool PowerOff() override { return Record("PowerOff"); }
  bool LogOff() override { return Record("LogOff"); }

 private:
  bool Record(const char* what) {
    Requests.emplace_back(what);
    return Accept;
  }
};

// Tests: records "verb path" lines and answers with Result.
class RecordingShellVerbs : public IShellVerbs {
 public:
  std::vector<std::string> Calls;
  bool Result = true;
  bool ShowProperties(const std::string& path) override { return Record("properties", path); }
  bool ShowInFolder(const std::string& path) override { return Record("locate", path); }
  bool OpenFile(const std::string& path) override { return Record("open", path); }
  bool OpenUrl(const std::string& url) override { return Record("url", url); }

 private:
  bool Record(const char* verb, const std::string& arg) {
    Calls.push_back(std::string(verb) + " " + arg);
    return Result;
  }
};

// Tests: records the windows it was asked to flash.
class RecordingWindowAlert : public IWindowAlert {
 public:
  std::vector<void*> Flashed;
  void FlashUntilActive(void* window) override { Flashed.push_back(window); }
};

// Tests: records the paths and answers with Result (nothing is moved).
class RecordingTrashBin : public ITrashBin {
 public:
  std::vector<std::string> Paths;
  int Result = 0;
  int MoveToTrash(const std::string& path) override;
};
