#pragma once
// The registry value store under RegistryRoot + section, and the program's addresses.
// Readers never fail: they give the default. Writers raise ERegistryException when the store
// refuses a value.
#include <cstdint>
#include <string>

#include "platform/RegistryHive.h"

std::string ReadRegString(const std::string& section, const std::string& name, const std::string& def);
std::int32_t ReadRegInteger(const std::string& section, const std::string& name, std::int32_t def);
bool ReadRegBool(const std::string& section, const std::string& name, bool def);
double ReadRegFloat(const std::string& section, const std::string& name, double def);
double ReadRegDateTime(const std::string& section, const std::string& name, double def);

void WriteRegString(const std::string& section, const std::string& name, const std::string& value);
void WriteRegInteger(const std::string& section, const std::string& name, std::int32_t value);
void WriteRegBool(const std::string& section, const std::string& name, bool value);
void WriteRegFloat(const std::string& section, const std::string& name, double value);
void WriteRegDateTime(const std::string& section, const std::string& name, double value);

// Deletes the section's values; its subkeys and the key stay. A missing key is not created.
void ClearRegSection(const std::string& section);
void DeleteRegValue(const std::string& section, const std::string& name);

// A set of 1 to 4 bytes as the low bytes of an integer, and back.
std::int32_t SetToInteger(const void* set, int size);
void IntegerToSet(std::int32_t value, void* set, int size);

// ---- the program's addresses, all of them here
// The product has no web site yet: its home, FAQ, support and folder-flags pages are pages of the help
// shipped inside the program, which the window shows in its help viewer.
extern const char* const HomePageUrl;
extern const char* const FaqPageUrl;
extern const char* const SupportPageUrl;    // how to report a problem
extern const char* const FolderArticleUrl;  // excluding a folder from auto-check, comparing folders
// The help page of a topic: 1000 contents, 1010 main window, 1011 options, 1102 filter, 1103 quick
// check; the contents for any other number.
std::string HelpTopicUrl(int Topic);
void OpenHomePage();
