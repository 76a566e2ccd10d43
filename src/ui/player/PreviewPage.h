#pragma once
// The preview page below the duplicates grid: the player (buttons, position bar, volume) and the tag
// list of the file shown. The window tells it which file its grid's current row shows; when the user
// acts, the page asks the window for that row again, as rows come and go without telling the page.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QStandardItemModel;
class QTableView;
class QTimer;
class QToolButton;
class TDImage;
class TKVStatusBar;
class TPreviewBinding;
class TPreviewPlayer;
class TTags;

// The window's tag actions: its shortcuts and the grid's menu trigger them, the page carries them out.
struct TTagActions {
  QAction* Copy = nullptr;
  QAction* Paste = nullptr;
  QAction* Save = nullptr;
};

class TPreviewPage : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewPage(const TTagActions& Actions, QWidget* Parent = nullptr);
  ~TPreviewPage() override;

  QToolButton *PlayButton = nullptr, *PauseButton = nullptr, *StopButton = nullptr, *RewindButton = nullptr,
              *ForwardButton = nullptr;
  QSlider *PosTrackBar = nullptr, *VolTrackBar = nullptr;
  QLabel *PosLabel = nullptr, *TotalLabel = nullptr, *Label4 = nullptr;
  QCheckBox* ContPlayback = nullptr;
  QGroupBox* TagsGroupBox = nullptr;
  QTableView* TagsGrid = nullptr;
  QStandardItemModel* TagsGridModel = nullptr;
  QPushButton *CopyTagsButton = nullptr, *PasteTagsButton = nullptr, *SaveTagsButton = nullptr;
  QTimer* PositionTimer = nullptr;

  // What the page asks of the window: the file of the grid's current row (null: none), whether the
  // grid has a selection, and Play, which plays the grid's current row as a double click on it does.
  std::function<TDImage*()> CurrentFile;
  std::function<bool()> HasSelection;
  std::function<void()> PlayCurrentRow;

  // The stored volume and continue switch, and the tag list's rows without values.
  void ApplySettings();
  // Binds the page's controls and the tag actions, after ApplySettings; the page's texts go to the
  // first panel of StatusBar.
  void Setup(TKVStatusBar* StatusBar);
  // Action: 1 play Image, 2 stop, 3 pause/resume, 4 back 5 s, 5 forward 5 s.
  void PreviewControl(TDImage* Image, int Action);
  // Stops the preview when it plays the file at Path (compared exactly): the file is about to be
  // rewritten, or has been renamed, moved or deleted.
  void StopPreviewOf(const std::string& Path);
  void ClearTagValues();
  // The grid's current row shows File now (null: none): lists its tags and moves the preview.
  void ShowFile(TDImage* File);

  void PlayButtonClick();
  void PauseButtonClick();
  void StopButtonClick();
  void RewindButtonClick();
  void ForwardButtonClick();
  void PositionTimerTimer();
  void ContPlaybackClick();
  void VolTrackBarChange();
  void PosTrackBarMouseDown();
  void PosTrackBarMouseUp();
  void PosTrackBarMouseMove();
  void ActionCopyTagsExecute();
  void ActionPasteTagsExecute();
  void ActionSaveTagsExecute();
  void TagsGridAfterEdit();

  // The tags Copy Tags took, name to value.
  std::unique_ptr<std::map<std::string, std::string>> TagClipboard;
  // The preview stream (PreviewStream) and the page's own tag reader, not the scan's.
  std::unique_ptr<TPreviewPlayer> Preview;
  std::unique_ptr<TTags> TagReader;
  bool TagsFound = false;
  bool PositionDragging = false;
  // Holds the page's connections; declared after what they reach, so it goes first.
  std::unique_ptr<TPreviewBinding> Binding;

 private:
  void ShowPlayerButtons(bool Playing);
  void UpdateTagActions(bool HoldsFile);
  void FitTagNames();
  void ListFileTags(const std::string& Path);
  void PreviewStop();
  void PreviewPlay(TDImage* Image);
  void PreviewPauseOrResume();

  TTagActions FActions;
  TKVStatusBar* FStatusBar = nullptr;
};
