#pragma once
// What the dialogs opened from the main window read and set there, and nothing more: the window
// is their host, and they stay below it.
#include <cstdint>
#include <string>

class QAbstractButton;
class QAbstractItemModel;
class QAbstractItemView;
class QObject;
class QWidget;
class TDImage;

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
  virtual void SetDupGridCheckState(int Row, std::uint8_t State) = 0;
  virtual void DoAutoSelect2(QObject* Sender) = 0;
  virtual void CheckSelectedMenuClick(QObject* Sender) = 0;
  virtual void ClearButtonClick(QWidget* Sender) = 0;
  virtual void UpdateCheckedSummary() = 0;
  virtual void UpdateCaption(bool Modified) = 0;
  virtual void ApplyColumnVisibility() = 0;

  // ---- the cache folder and list (options)
  virtual bool CheckCacheFolder(const std::string& Path) = 0;
  virtual void FillCacheList() = 0;

  // ---- the folder list (compare folders)
  virtual void RebuildFoldersGrid() = 0;

  // ---- the filter's switch on the tool bar (filter: Cancel raises it)
  virtual QAbstractButton* FilterButton() = 0;

 protected:
  ~TDialogHost() = default;
};

// The main window as the dialogs see it, while it is open: a dialog owned by another window still
// opens its help there.
inline TDialogHost* DialogHost = nullptr;
