#include "platform/Prompts.h"

#include <iostream>

#include "platform/ServiceSlot.h"

namespace {
ServiceSlot<IPrompts, StderrPrompts>& Slot() {
  static ServiceSlot<IPrompts, StderrPrompts> slot;
  return slot;
}
}  // namespace

IPrompts& CurrentPrompts() { return Slot().Get(); }

std::unique_ptr<IPrompts> InstallPrompts(std::unique_ptr<IPrompts> prompts) {
  return Slot().Install(std::move(prompts));
}

// A prompts object without file pickers cancels them, as command-line mode does.
std::string IPrompts::OpenFileName(const std::string&, const std::string&, const std::string&) { return {}; }

std::string IPrompts::SaveFileName(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
  return {};
}

void StderrPrompts::Error(const std::string& text, void*) { std::cerr << "Error: " << text << std::endl; }

bool StderrPrompts::Confirm(const std::string& text, void*) {
  std::cerr << "Confirm: " << text << " -> No" << std::endl;
  return false;
}

void StderrPrompts::Information(const std::string& caption, const std::string& text, void*) {
  std::cerr << caption << ": " << text << std::endl;
}

std::string StderrPrompts::BrowseFolder(const std::string&, const std::string&) { return std::string(); }

bool StderrPrompts::InputQuery(const std::string&, const std::string&, std::string&) { return false; }

void ScriptedPrompts::Error(const std::string& text, void* owner) {
  Calls.push_back({Kind::Error, "Error", text, owner});
}

bool ScriptedPrompts::Confirm(const std::string& text, void* owner) {
  Calls.push_back({Kind::Confirm, "Confirm", text, owner});
  if (ConfirmAnswers.empty()) return false;
  bool answer = ConfirmAnswers.front();
  ConfirmAnswers.pop_front();
  return answer;
}

void ScriptedPrompts::Information(const std::string& caption, const std::string& text, void* owner) {
  Calls.push_back({Kind::Information, caption, text, owner});
}

std::string ScriptedPrompts::BrowseFolder(const std::string& title, const std::string& startFolder) {
  Calls.push_back({Kind::BrowseFolder, title, startFolder, nullptr});
  if (FolderAnswers.empty()) return std::string();
  std::string answer = FolderAnswers.front();
  FolderAnswers.pop_front();
  return answer;
}

bool ScriptedPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  Calls.push_back({Kind::InputQuery, caption, prompt, nullptr});
  if (InputAnswers.empty()) return false;
  value = InputAnswers.front();
  InputAnswers.pop_front();
  return true;
}

namespace {
std::string NextAnswer(std::deque<std::string>& answers) {
  if (answers.empty()) return std::string();
  std::string answer = answers.front();
  answers.pop_front();
  return answer;
}
}  // namespace

std::string ScriptedPrompts::OpenFileName(const std::string& title, const std::string& filter,
                                          const std::string&) {
  Calls.push_back({Kind::OpenFileName, title, filter, nullptr});
  return NextAnswer(FileAnswers);
}

std::string ScriptedPrompts::SaveFileName(const std::string& title, const std::string& fileName,
                                          const std::string&, const std::string&) {
  Calls.push_back({Kind::SaveFileName, title, fileName, nullptr});
  return NextAnswer(FileAnswers);
}
