#pragma once
// Pieces that several dialogs build the same way: the size and date rules, the list of extension
// masks, the list of folders with its browser, and the conversions their controls need.
#include <QDateTime>
#include <QGroupBox>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/widgets/HandlerGuards.h"
#include "ui/widgets/PathText.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;
enum TSizeUnit : std::uint8_t;

QPushButton* NewButton(QWidget* Parent, const QString& Caption, const char* Name);
// The buttons at the right end of a row, in order.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> Buttons);

// ---- dates: days since 1899-12-30 as the settings keep them, wall-clock fields in the pickers

// The picker's range: what the settings' day count can express in four-digit years.
QDateTime FirstPickerDateTime();
QDateTime LastPickerDateTime();
// Wall-clock fields of a day count, clamped to the picker's range (a damaged value gives now).
QDateTime DateTimeToQt(double Value);
double QtToDateTime(const QDateTime& Value);

// ---- "File size smaller than:" and its kind

struct TSizeRule {
  QCheckBox* Box = nullptr;
  QSpinBox* Limit = nullptr;  // 0 to 2147483647
  QComboBox* Unit = nullptr;  // "Bytes", "KBytes", "MBytes"
};
// A row of Grid: the box, the limit and the unit, named BoxName, LimitName and UnitName.
TSizeRule AddSizeRule(QGridLayout* Grid, int Row, const QString& Caption, const char* BoxName,
                      const char* LimitName, const char* UnitName);
// Shows a stored rule without running a handler; a limit outside the spin range shows clamped.
void ShowSizeRule(const TSizeRule& Rule, bool On, std::int64_t Limit, TSizeUnit Unit);
void EnableSizeRule(const TSizeRule& Rule, bool On);

struct TDateRule {
  QCheckBox* Box = nullptr;
  QDateTimeEdit* Picker = nullptr;
};
TDateRule AddDateRule(QGridLayout* Grid, int Row, const QString& Caption, const char* BoxName,
                      const char* PickerName);
void ShowDateRule(const TDateRule& Rule, bool On, double Date);

// Rows 0 to 3 of Grid: smaller than, bigger than, older than, newer than, with these captions and box
// names (the other controls keep their names in every dialog).
struct TFileRules {
  TSizeRule Smaller, Bigger;
  TDateRule Older, Newer;
};
// The captions and box names of the exclusions and the filter.
constexpr std::array<const char*, 4> FileRuleCaptions = {
    "File size smaller than:", "File size bigger than:", "Files older than:", "Files newer than:"};
constexpr std::array<const char*, 4> FileRuleBoxNames = {
    "DoNotMarkSmallerFileSize", "DoNotMarkBiggerFileSize", "DoNotMarkOlderFiles", "DoNotMarkNewerFiles"};
TFileRules AddFileRules(QGridLayout* Grid, const std::array<const char*, 4>& Captions,
                        const std::array<const char*, 4>& BoxNames);

// Rules that change their settings as they are changed (the dialogs that write through).
void BindSizeRule(QObject* Context, const TSizeRule& Rule, bool& On, std::function<void(int)> SetLimit,
                  TSizeUnit& Unit);
void BindDateRule(QObject* Context, const TDateRule& Rule, bool& On, double& Date);

// "Bytes", "KBytes", "MBytes".
QComboBox* NewUnitList(QWidget* Parent, const char* Name);
// Shows Value without running a handler (check boxes, spin edits).
void SetCheckedQuietly(QCheckBox* Box, bool On);

// ---- the list of extension masks ("*.mp3")

// Appends Text, trimmed, checked, when it is a mask "*.x" that the list does not hold yet (compared
// without regard to case) and holds no "|" (the separator of the stored list). False otherwise.
bool AddExtensionMask(QListWidget* List, const QString& Text);
// Masks in stored order, each checked when Checked says so.
void FillMaskList(QListWidget* List, const std::vector<std::string>& Masks,
                  const std::function<bool(const std::string&)>& Checked);
// The checked items in list order, joined with "|" (empty when none is checked).
std::string CheckedMasks(const QListWidget* List);
// Deletes the current item, when there is one.
void DeleteCurrentItem(QListWidget* List);

// "Extension (in format *.ext): ", the edit box, "Add" and the check list of masks: Add or Enter in
// the edit box adds the mask (Enter goes no further), Del deletes the list's current mask.
class TExtensionGroup : public QGroupBox {
 public:
  TExtensionGroup(QWidget* Parent, const QString& Caption, const QString& ListName);
  QLineEdit* ExtEdit = nullptr;
  QPushButton* AddButton = nullptr;
  QListWidget* ExtCheckListBox = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// ---- the list of folders

// Folder with exactly one trailing "/": "a//" becomes "a/" (empty stays empty).
std::string WithOneTrailingSlash(std::string Folder);
// The folder in a box the user may type into, as ui/widgets/PathText.h finds it on disk (blanks
// around it are part of it).
TFolderOnDisk TypedFolder(const QLineEdit* Edit, TFolderUse Use);
// Appends each folder, with a trailing "/", that the list does not hold yet (compared exactly). The
// lists of folders hold their paths as ui/widgets/PathText.h keeps them.
void AddFolders(QListWidget* List, const std::vector<std::string>& Folders);
// "Add": browses from the list's current entry, or from LastFolder (the settings' remembered folder)
// when that exists; the chosen folders are appended and LastFolder becomes the last of them.
void AddFoldersFromBrowser(QWidget* Owner, QListWidget* List, std::string& LastFolder);
// "Remove": deletes the selected entries; the entry now at the lowest deleted position (or the new
// last one) becomes current.
void RemoveSelectedFolders(QListWidget* List);
// A hint with the entry's whole text over entries wider than the list; none over the others.
void ShowWideEntryHints(QListWidget* List);

// A list of folders (several can be selected, wide entries hinted) with "Add" and "Remove"; Del
// removes the selection too. Rows from 3 of Grid are free for more controls. "Add" browses from and
// remembers LastFolder, which outlives the group.
class TFolderGroup : public QGroupBox {
 public:
  TFolderGroup(QWidget* Parent, const QString& Caption, const QString& ListName, std::string& LastFolder);
  QListWidget* FoldersListBox = nullptr;
  QPushButton *AddFolderButton = nullptr, *RemoveFolderButton = nullptr;
  QGridLayout* Grid = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The folder browser: true and the chosen folders when the user confirms it. Owner may be null.
using TFolderPicker =
    std::function<bool(QWidget* Owner, const std::string& StartFolder, std::vector<std::string>& Chosen)>;
bool PickFolders(QWidget* Owner, const std::string& StartFolder, std::vector<std::string>& Chosen);
// Replaces the browser (tests script it); an empty picker puts the folder browser back. Returns the
// previous one.
TFolderPicker InstallFolderPicker(TFolderPicker Picker);
