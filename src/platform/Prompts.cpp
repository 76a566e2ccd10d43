// The installed prompts slot, and the standard-error prompts command-line mode uses.
#include "platform/Prompts.h"

#include <iostream>

#include "platform/ServiceSlot.h"

namespace {
ServiceSlot<IPrompts, StderrPrompts>& Slot() {
  // Built on first call, so the standard-error prompts are in place before anything is installed.
  static ServiceSlot<IPrompts, StderrPrompts> slot;
  return slot;
}
}  // namespace

IPrompts& CurrentPrompts() { return Slot().Get(); }

// The caller gets the previous object back and owns it from then on.
std::unique_ptr<IPrompts> InstallPrompts(std::unique_ptr<IPrompts> prompts) {
  return Slot().Install(std::move(prompts));
}

// A prompts object without file pickers cancels them, as command-line mode does.
std::string IPrompts::OpenFileName(const std::string&, const std::string&, const std::string&) { return {}; }

// An empty result means cancelled, so a subclass without pickers need not override either one.
std::string IPrompts::SaveFileName(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
  return {};
}

void StderrPrompts::Error(const std::string& text, void*) { std::cerr << "Error: " << text << std::endl; }

bool StderrPrompts::Confirm(const std::string& text, void*) {
  // The question is printed with the answer it gets, so the log shows what the run went on with.
  std::cerr << "Confirm: " << text << " -> No" << std::endl;
  return false;
}

void StderrPrompts::Information(const std::string& caption, const std::string& text, void*) {
  std::cerr << caption << ": " << text << std::endl;
}

std::string StderrPrompts::BrowseFolder(const std::string&, const std::string&) { return std::string(); }

// Returning false leaves value as the caller passed it.
bool StderrPrompts::InputQuery(const std::string&, const std::string&, std::string&) { return false; }
