// The scripted prompts and the recording trash bin that tests install in place of the desktop classes.
#include "support/PlatformDoubles.h"

// Only records: the fixed word Error becomes the caption and the message becomes the text.
void ScriptedPrompts::Error(const std::string& text, void* owner) {
  Calls.push_back({Kind::Error, "Error", text, owner});
}

// Takes answers from the front of ConfirmAnswers, one per call; once the queue is empty every
// confirmation is declined.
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

// An empty string stands for a cancelled picker when no answer is queued; the start folder is
// recorded as the call's text.
std::string ScriptedPrompts::BrowseFolder(const std::string& title, const std::string& startFolder) {
  Calls.push_back({Kind::BrowseFolder, title, startFolder, nullptr});
  if (FolderAnswers.empty()) return std::string();
  std::string answer = FolderAnswers.front();
  FolderAnswers.pop_front();
  return answer;
}

// A queued answer is written into value and confirms the box; with none queued, value is left as
// it was and false is returned.
bool ScriptedPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  Calls.push_back({Kind::InputQuery, caption, prompt, nullptr});
  if (InputAnswers.empty()) return false;
  value = InputAnswers.front();
  InputAnswers.pop_front();
  return true;
}

namespace {
// Shared by both file pickers, so they consume FileAnswers together in call order, and an empty
// queue reads as a cancel.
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

// Nothing is moved; the same Result is returned for every path.
int RecordingTrashBin::MoveToTrash(const std::string& path) {
  Paths.push_back(path);
  return Result;
}
