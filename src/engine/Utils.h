#pragma once
// The registry value store under RegistryRoot + section, and the placement of windows.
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

// ---- window placement

struct TPlacementRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The window side of a placement; the UI implements it over a QWidget.
class IPlacementForm {
 public:
  virtual ~IPlacementForm() = default;
  virtual std::string Name() const = 0;       // the value name ("MainForm", "BrowseForm")
  virtual TPlacementRect Bounds() const = 0;  // left, top, right, bottom
  virtual bool IsMaximized() const = 0;
  virtual void Maximize() = 0;
  virtual void SetLeft(int left) = 0;
  virtual void SetTop(int top) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  // The virtual screen of all monitors: left and top edge, width and height.
  virtual TPlacementRect Desktop() const = 0;  // Right = width, Bottom = height
};

// Key is a full key path ("\Software\Tarnwick\Vorelane\MainForm"); Top -999 stands for maximised.
void SaveFormPlacement(const IPlacementForm& form, const std::string& key);
void LoadFormPlacement(IPlacementForm& form, const std::string& key);

// Grows a rect to the work area's size where it is smaller, then centres it there.
TPlacementRect CenterRectOnWorkArea(TPlacementRect form, TPlacementRect workArea);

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
