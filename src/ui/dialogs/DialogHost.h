#pragma once
// What the dialogs opened from the main window read and change there, and nothing more: the window
// is their host, and they stay below it. Beside it, the exclusions and tags dialogs still read and
// save the program's settings (Settings) themselves.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;
class TDImage;
class TFilter;
class TSettings;
struct TFolderEntry;
enum TFileCheckState : std::uint8_t;

// The rows a check command works on.
enum class TRowScope { Selected, All };

class TDialogHost {
 public:
  // The window the dialogs are shown over.
  virtual QWidget* DialogOwner() = 0;
  // Opens a help topic (F1 in a dialog).
  virtual void ShowHelpTopic(int Topic) = 0;

  // ---- the duplicates grid: its view and model, its rows and their checks (quick check, options)
  virtual QAbstractItemView* DupGridView() = 0;
  virtual QAbstractItemModel* DupGridItems() = 0;
  virtual int DupGridRowCount() const = 0;
  virtual TDImage* DupGridImage(int Row) const = 0;
  virtual void SetDupGridCheckState(int Row, TFileCheckState State) = 0;
  virtual void CheckSelectedMenuClick(TRowScope Rows) = 0;
  virtual void ClearButtonClick(QWidget* QuestionOwner) = 0;
  virtual void UpdateCheckedSummary() = 0;
  virtual void UpdateCaption(bool Modified) = 0;
  virtual void ApplyColumnVisibility() = 0;

  // ---- the engine's groups (quick check): how many files each holds, in the groups' order; and new
  // check states for their files, group by group in that order, with which the rows are then rebuilt
  virtual std::vector<std::size_t> DupGroupSizes() const = 0;
  virtual void SetGroupCheckStates(const std::vector<std::vector<TFileCheckState>>& States) = 0;

  // ---- the program's settings (quick check, options): the one object shown and stored into, and
  // its save (the filter's too); the file search's masks ("*.mp3") of the file types chosen
  virtual TSettings& ProgramSettings() = 0;
  virtual void SaveSettings() = 0;
  virtual void SetSearchMasks(const std::vector<std::string>& Masks) = 0;

  // ---- the cache folder and list (options)
  virtual bool CheckCacheFolder(const std::string& Path) = 0;
  virtual void FillCacheList() = 0;

  // ---- the folder list (compare folders): the scan's folders become Folders, in the engine and in
  // the folder grid's rows alike
  virtual void ReplaceFolders(const std::vector<TFolderEntry>& Folders) = 0;

  // ---- the scan filter (filter): the filter shown and stored into, kept with the settings on save;
  // switching it off also raises its tool-bar button
  virtual TFilter& ScanFilter() = 0;
  virtual void SwitchFilterOff() = 0;

 protected:
  ~TDialogHost() = default;
};

// The main window as the dialogs see it, while it is open: a dialog owned by another window still
// opens its help there.
inline TDialogHost* DialogHost = nullptr;
