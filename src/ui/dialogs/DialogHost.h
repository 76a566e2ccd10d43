#pragma once
// What the dialogs opened from the main window read and change there, and nothing more: the window
// is their host, and they stay below it. Beside it, the options, exclusions, quick-check and tags
// dialogs read and save the program's settings (Settings) themselves, and quick check's "Check All
// Except First in Group" writes the checks into the engine's groups before it has the rows rebuilt.
#include <cstdint>
#include <string>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;
class TDImage;
class TFilter;
struct TFolderEntry;
enum TFileCheckState : std::uint8_t;

// How DoAutoSelect2 treats the check states while it builds the rows. Running the rule asks first
// when the user has checked files by hand.
enum class TAutoSelectMode {
  KeepChecks,       // a rebuild: every state stays
  RunRule,          // the end of a scan: the stored auto-check rule checks every group
  RunAndStoreRule,  // the Autocheck controls: the rule the list shows is stored, then run; with every
                    // listed folder excluded from it, nothing is run and the user is told
};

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
  virtual void DoAutoSelect2(TAutoSelectMode Mode) = 0;
  virtual void CheckSelectedMenuClick(TRowScope Rows) = 0;
  virtual void ClearButtonClick(QWidget* QuestionOwner) = 0;
  virtual void UpdateCheckedSummary() = 0;
  virtual void UpdateCaption(bool Modified) = 0;
  virtual void ApplyColumnVisibility() = 0;

  // ---- the cache folder and list (options)
  virtual bool CheckCacheFolder(const std::string& Path) = 0;
  virtual void FillCacheList() = 0;

  // ---- the folder list (compare folders): the scan's folders become Folders, in the engine and in
  // the folder grid's rows alike
  virtual void ReplaceFolders(const std::vector<TFolderEntry>& Folders) = 0;

  // ---- the scan filter (filter): the filter shown and stored into, kept with the settings on save;
  // switching it off also raises its tool-bar button
  virtual TFilter& ScanFilter() = 0;
  virtual void SaveSettings() = 0;
  virtual void SwitchFilterOff() = 0;

 protected:
  ~TDialogHost() = default;
};

// The main window as the dialogs see it, while it is open: a dialog owned by another window still
// opens its help there.
inline TDialogHost* DialogHost = nullptr;
