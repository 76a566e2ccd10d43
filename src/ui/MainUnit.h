#pragma once
// The program's main window: folder list, scan controls, the duplicates grid with its pages below,
// the status bar with the scan progress, the tray icon, and the window's stored layout.
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/DupGridModel.h"
#include "ui/DupGridView.h"
#include "ui/dialogs/DialogHost.h"
#include "ui/widgets/ImgTools.h"
#include "ui/widgets/Splitter.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QSystemTrayIcon;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;

class QUrl;
class TDFinderThread;
class TDImage;
class TDupGridDelegate;
class TFileIconProvider;
class TFindFile;
class TScanBridge;
class TFlipPanel;
class TKVStatusBar;
class TPreviewBinding;
class TPreviewPage;
class TMostRecentFiles;
class TProject;
class TSimpleTimer;
class TWhisperSplitter;
enum class TScanOutcome : std::uint8_t;

// One column's stored layout.
struct TGridColumnLayout {
  bool Ascending = true;
  bool Visible = true;
  bool Sorted = false;
  int Position = 0;
  int Width = 0;
};

// Who runs a handler that the window also runs itself: the user's action opens the dialog behind the
// control; the window's own call only brings the controls in line with the stored settings.
enum class TInvokedBy { Window, User };

// Whether a sort of the duplicates grid may tell, once groups were kept together, that they were: a
// header click may, unless HideSortWarning is set; the window's own sorts never do.
enum class TSortWarning { Never, UnlessHidden };

// How DoAutoSelect2 treats the check states while it builds the rows. Running the rule asks first
// when the user has checked files by hand.
enum class TAutoSelectMode {
  KeepChecks,       // a rebuild: every state stays
  RunRule,          // the end of a scan: the stored auto-check rule checks every group
  RunAndStoreRule,  // the Autocheck controls: the rule the list shows is stored, then run; with every
                    // listed folder excluded from it, nothing is run and the user is told
};

// What ScanFinished ends: a scan, or the loading of a project (its results shown, nothing run on them).
enum class TResultsFrom { Scan, Project };

class TMainForm : public QMainWindow, public TDialogHost {
  Q_OBJECT
  // One section per file of the window, named after it: what the file defines, and the state its
  // routines keep.

  // ---- MainUnit.cpp: creation and teardown, the stored settings and grid layout on the controls,
  // showing and closing, the window's keys, the tray, the status bar and the splitters
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;
  // Value scaled from 96 pixels per inch to Ppi, halves rounded to even.
  static int ScaleToPpi(int Value, int Ppi);
  void UpdateFilterCaption();
  // Column layout of the duplicates grid under RegistryRoot + "Grid".
  void LoadGridLayout();
  void SaveGridLayout();
  std::array<TGridColumnLayout, DupGridColumnCount> GridLayout() const;
  // True when minimising hides the window in the notification area instead.
  bool MinimizeGoesToTray() const;

  std::unique_ptr<QPixmap> SplitterGrip;
  std::unique_ptr<TWhisperSplitter> Splitter;
  // The close work runs once per run: 0 until it has.
  int Tag = 0;

 public slots:
  void FormShow();
  void WMAfterShow();
  void FormClose();
  void FormKeyPress(QChar Key);
  void TrayIconDblClick();
  void menuTrayExitClick();
  void MenuFileExitClick();
  void StatusBarResize();
  void BottomPanelResize();
  void FoldersPanelChange();
  void VertSplitterCanResize(TSplitter* Sender, int& NewSize, bool& Accept);
  void HorzSplitterCanResize(TSplitter* Sender, int& NewSize, bool& Accept);
  void ScanSplitterCanResize(TSplitter* Sender, int& NewSize, bool& Accept);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void LoadImages();
  void ApplySettingsToControls();
  void FreeOwnedObjects();

  bool FShownOnce = false;
  // The duplicates grid's column widths as last shown: a hidden column reports 0 but keeps its width.
  std::array<int, DupGridColumnCount> FColumnWidths{};
  // The bottom panel's height as the form or the user's last drag set it, and the width it was fitted to.
  int FBottomPanelHeight = 190;
  int FBottomPanelWidth = -1;

  // ---- MainUnitForm.cpp: the components of the form with their captions, hints, shortcuts and
  // fixed items
 public:
  QToolBar* ToolBar = nullptr;
  QMenu *MenuFile = nullptr, *MenuFileReopen = nullptr, *MenuHelp = nullptr;
  QAction *MenuFileNewScan = nullptr, *MenuFileOpenProject = nullptr, *MenuFileSaveProject = nullptr,
          *SaveProjectAs1 = nullptr, *CompareFolders1 = nullptr, *MenuFileOptions = nullptr,
          *MenuFileExit = nullptr;
  QAction *MenuHelpHelp = nullptr, *MenuHelpGoToHomepage = nullptr, *MenuHelpTellAFriend = nullptr,
          *MenuHelpSupport = nullptr, *MenuHelpFAQ = nullptr, *MenuHelpAbout = nullptr;
  QAction *ActionStartScan = nullptr, *ActionStopScan = nullptr, *ActionNewScan = nullptr,
          *ActionOpenProject = nullptr, *ActionSaveProject = nullptr, *ActionSaveAsProject = nullptr,
          *ActionOptions = nullptr, *ActionCopyTags = nullptr, *ActionPasteTags = nullptr,
          *ActionSaveTags = nullptr;
  QToolButton *NewScanToolButton = nullptr, *OpenToolButton = nullptr, *SaveToolButton = nullptr,
              *AddFolderToolButton = nullptr, *StartScanToolButton = nullptr, *PauseToolButton = nullptr,
              *FilterToolButton = nullptr, *AutoCheckToolButton = nullptr, *QuickCheckToolButton = nullptr,
              *OptionsToolButton = nullptr, *HelpToolButton = nullptr;

  QWidget *MainPanel = nullptr, *LeftPanel = nullptr, *RightPanel = nullptr, *RightTopPanel = nullptr,
          *BottomPanel = nullptr, *ScanInsidePanel = nullptr;
  TSplitter *VertSplitter = nullptr, *HorzSplitter = nullptr, *ScanSplitter = nullptr;
  QLabel* DupListPanel = nullptr;
  TDupGridView* DupGrid = nullptr;
  TDupGridModel* DupGridModel = nullptr;
  TDupGridDelegate* DupGridDelegate = nullptr;
  QTabWidget* BottomPageControl = nullptr;
  QMenu *DupGridPopupMenu = nullptr, *CheckMenu = nullptr;
  QAction *OpenMenu = nullptr, *OpenShellMenu = nullptr, *RenameFileMenu = nullptr,
          *RemoveFromListMenu = nullptr, *RemoveGroupMenu = nullptr, *DeleteImageMenu = nullptr,
          *CopyTags1 = nullptr, *PasteTags1 = nullptr, *SaveFile1 = nullptr, *ExploreFolderMenu = nullptr,
          *CheckAllExceptExcludedMenu = nullptr, *CheckSelectedMenu = nullptr,
          *CheckAllInCurrentFolderMenu = nullptr, *CheckAllInCurrentFolderandSubfoldersMenu = nullptr,
          *UncheckSelectedMenu = nullptr, *InvertSelectedMenu = nullptr, *PropertiesPopupMenu = nullptr;

  QGroupBox* AutoCheckGroupBox = nullptr;
  QLabel* Label6 = nullptr;
  QComboBox* AutoCheckCombo = nullptr;
  QPushButton *AutoAdvanced = nullptr, *AutoCheckButton = nullptr, *ClearButton = nullptr;
  QGroupBox* AfterScanGroupBox = nullptr;
  QComboBox* PerformActionComboBox = nullptr;
  QPushButton* PerformActionButton = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* MoveToFolder = nullptr;
  QToolButton* MoveToFolderBrowse = nullptr;
  QCheckBox *KeepFolderStructure = nullptr, *DeleteEmptyFolders = nullptr;

  // The second page: the preview player and the tag list.
  TPreviewPage* PreviewPage = nullptr;

  TFlipPanel *FoldersPanel = nullptr, *ScanPanel = nullptr;
  QTableView* FoldersGrid = nullptr;
  QStandardItemModel* FoldersGridModel = nullptr;
  QPushButton *AddFolderButton = nullptr, *RemoveFolderButton = nullptr;
  QToolButton* HelpFolderButton = nullptr;
  QCheckBox* ScanSubFolders = nullptr;
  QLabel *CompareMethodLabel = nullptr, *SimLabel = nullptr, *PerLabel = nullptr, *CacheLabel = nullptr,
         *AfterScanLabel = nullptr;
  QComboBox *CompareMethod = nullptr, *DBComboBox = nullptr, *AfterScan = nullptr;
  QToolButton *TagsSpeedButton = nullptr, *DeleteCacheButton = nullptr;
  QDoubleSpinBox* SimilaritySpinEdit = nullptr;
  QToolButton* ScanButton = nullptr;

  TKVStatusBar* StatusBar = nullptr;
  QSystemTrayIcon* TrayIcon = nullptr;
  QMenu* TrayPopupMenu = nullptr;
  QAction *StartScanTrayMenu = nullptr, *PauseTrayMenu = nullptr, *RestoreTrayMenu = nullptr,
          *menuTrayExit = nullptr;
  TImageList *ImageList16 = nullptr, *ImageList32 = nullptr, *TrayImageList = nullptr,
             *DisabledImages32 = nullptr;

 private:
  void CreateComponents();
  void CreateMenusAndActions();
  void CreateToolBar();
  void CreateLeftPanel();
  void CreateDupGridPopupMenu();
  void CreateBottomPages();
  void CreateRightPanel();
  void CreateStatusBarAndTray();

  // ---- MainUnitGrid.cpp: the duplicates grid, its rows, checks, sorting and look
  // Rows: DupGridModel->Image(row) is the row's record (Group, CheckState on it); Row(row) holds the
  // stored box, similarity and group number; DupGrid->SelectedRows() and CurrentRow() the selection.
  // SetDupGridCheckState and DupGridModel->SetCheckStates write record and box together; the model's
  // RemoveRowsIf and removeRows take rows away and leave records and groups to the caller (then
  // DropSingleItemGroups and UpdateCheckedSummary).
 public:
  int DupGridRowCount() const override;
  // The file record a row of the duplicates grid refers to, or null.
  TDImage* DupGridImage(int Row) const override;
  // Writes a row's check state into its record and its check-box cell together.
  void SetDupGridCheckState(int Row, TFileCheckState State) override;
  // Removes every row (before the engine's records go).
  void ClearDupGrid();
  // The only row builder: fills the grid from Finder->Groups, with the check states as Mode says.
  void DoAutoSelect2(TAutoSelectMode Mode);
  void DropSingleItemGroups();
  void UpdateCheckedSummary() override;
  void ApplyColumnVisibility() override;
  void ApplyColumnAutoSize(bool Enable);
  // Fonts, row and header heights and the columns' first widths for the screen's pixels per inch.
  void ScaleDupGrid(int Ppi);
  // Index of a record's file-type icon in ShellIcons, fetched once per extension; -1 when none.
  int ShellIconIndex(const TDImage& Image);
  // A check box clicked (Ticked: its new state).
  void DupGridChange(int Row, bool Ticked);
  // Space: toggles the current row's check.
  void DupGridSpaceKey();
  // Unchecks every row of the current row's group ("U"), then refreshes the caption and summary.
  void UncheckSelectedGroup();
  // At least one selected row holds a user-checked file.
  bool SelectionHasManualChecks() const;
  // Checks the selected rows, or every row.
  void CheckSelectedMenuClick(TRowScope Rows) override;
  void UncheckSelectedMenuClick();
  void InvertSelectedMenuClick();
  // Unchecks every row; the question, when one is asked, is owned by QuestionOwner.
  void ClearButtonClick(QWidget* QuestionOwner) override;
  void CheckAllExceptExcludedMenuClick();
  // Checks the rows whose folder is Folder (or lies below it), compared exactly on whole components.
  void CheckAllInFolder(const std::string& Folder, bool WithSubfolders);
  void CheckAllInCurrentFolderMenuClick();
  void CheckAllInCurrentFolderandSubfoldersMenuClick();
  // Negative, 0 or positive for two rows by a column, ascending; a strict weak ordering.
  static int DupGridCompare(const TDupGridRow& A, const TDupGridRow& B, int Column);
  // Sorts by a column as a header click does. False when the rows keep their order (the check boxes
  // with groups kept): the arrow stays.
  bool DupGridSort(int Column, Qt::SortOrder Order, TSortWarning Warning);
  // Puts the arrow on the column the groups are in order by (none when they are in the order they were
  // made), as the rows built from them are; an empty grid keeps it for the next results.
  void ShowGroupsSortOrder();
  void DupGridAfterSort(TSortWarning Warning, int Column);
  void ReapplySort();

  bool HideSortWarning = false;
  // The arrow when a header section was pressed: a click that sorts nothing puts it back.
  std::pair<int, Qt::SortOrder> SortBeforeClick{-1, Qt::AscendingOrder};
  std::unique_ptr<TImageList> ShellIcons;
  std::unique_ptr<std::vector<std::string>> IconExtensions;
  // Where the grid's file-type icons come from; tests put their own in its place.
  std::unique_ptr<TFileIconProvider> FileIcons;
  // Lower bound of the similarity bar's red range (Trunc(Similarity) + 1 when below 100).
  int ProgressColumnLowValueBound = 65;
  // Font of the similarity bar's number (7 points at 120 pixels per inch).
  QFont ProgressColumnFont;

 private:
  // Binds the grid's clicks, keys, header and check commands to their handlers.
  void ConnectDupGrid();

  // ---- MainUnitRows.cpp: the grid's keys, clicks and context menu, and the row commands
 public:
  // Enter plays the current row, Left/B and Right/F go to the first row of the previous or next
  // group (clamped to the first and last rows), Ctrl+A selects every row; true when the key is taken.
  bool DupGridKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
  // A row plays its file; the header (Row < 0) stops the preview.
  void DupGridCellDblClick(int Row);
  // The menu's items are enabled only while a row is current.
  void DupGridPopupMenuPopup();
  void OpenMenuClick();
  void OpenShellMenuClick();
  void ExploreFolderMenuClick();
  void PropertiesPopupMenuClick();
  void RenameFileMenuClick();
  void RemoveFromListMenuClick();
  // Takes the rows of Files out of the grid and the files out of their groups (records stay, unchecked);
  // then DropSingleItemGroups, the row at the old current index selected (none without rows), the
  // summary and the caption.
  void RemoveRowsOf(const std::vector<TDImage*>& Files);
  void RemoveGroupMenuClick();

 private:
  // Binds the row and file commands, and the Perform controls.
  void ConnectRowCommands();

  // ---- MainUnitPerform.cpp: Perform and Delete from Disk on the checked or selected files
 public:
  // Acts on the checked files that have rows as PerformActionComboBox says.
  void PerformActionButtonClick();
  void DeleteImageMenuClick();
  // Takes the selected rows out of the list. With DeleteFiles their files go to the trash first, and
  // a file that does not go keeps its row.
  void RemoveSelectedRows(bool DeleteFiles);
  void PerformActionComboBoxChange();
  void MoveToFolderChange();
  void MoveToFolderButtonClick();
  void KeepFolderStructureClick();
  void DeleteEmptyFoldersClick();
  // Perform is enabled while the window is idle and the grid has rows.
  void UpdatePerformButton();
  // How long (ms) a run of Perform or Delete from Disk goes before its progress box shows, also in the
  // middle of a long copy.
  int PerformProgressDelay = 500;

 private:
  void ConnectPerformControls();

  // ---- MainUnitPreview.cpp: the preview page in the window
 public:
  // Binds the preview page's controls, its Play and the grid's row changes; the last step of creation.
  void SetupPreviewPage();
  // The duplicates grid's current row changed (-1: none): the preview page shows the row's file.
  void DupGridSelectCell(int Row);
  // Holds the connections of the grid to the preview page. As a member it goes before the window's
  // child widgets, the grid and the page among them, so no signal of theirs reaches a page taken down.
  std::unique_ptr<TPreviewBinding> PreviewBinding;

  // ---- MainUnitFolders.cpp: the folder list, and folders dropped from a file manager
 public:
  // Rebuilds the folder list's rows from Finder->Folders.
  void RebuildFoldersGrid();
  // Lists a folder (a trailing "/" is added) unless it is listed already, in which case its row is
  // selected; returns the folder's row. Paths compare exactly.
  int AddFolderToList(const std::string& Path);
  // The same for several folders in their order; returns their rows.
  std::vector<int> AddFoldersToList(const std::vector<std::string>& Paths);

 public slots:
  void AddFolderButtonClick();
  void RemoveFolderButtonClick();
  void FoldersGridAfterEdit(int Row, int Column);
  void FoldersGridHeaderClick(int Column);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Binds the folder list's buttons, keys, edits and header.
  void ConnectFolderControls();

  // ---- MainUnitCache.cpp: the compare method, the similarity, the cache list and the auto-check
  // rule, with the buttons beside them that open the tags compare settings and the exclusions
 public:
  void ApplyCompareMethod(bool Store);
  void FillCacheList() override;
  // The item of the cache Name, spelled exactly so; -1 when it is not listed.
  int CacheItemIndex(const std::string& Name) const;
  // Selects the item of the cache Name, listing it last when it is not listed yet; raises no change.
  void SelectCacheItem(const std::string& Name);

 public slots:
  // The user's choice opens the tags compare settings when it is comparison by tags.
  void CompareMethodChange(TInvokedBy By);
  void ShowTagsCompareDialog();
  void TagsSpeedButtonClick();
  void SimilaritySpinEditChange();
  void DBComboBoxChange();
  void DeleteCacheButtonClick();
  void AutoCheckComboChange();
  // The user's click opens the exclusions; the window's call only shows their state on the button.
  void AutoAdvancedClick(TInvokedBy By);

 private:
  // Binds the method, similarity and cache controls, the auto-check rule and their buttons.
  void ConnectCacheControls();

  // ---- MainUnitProject.cpp: projects (new, open, save, save as), the window caption and the
  // recent projects
 public:
  void UpdateCaption(bool Modified) override;
  // Puts a project file at the top of the recent projects.
  void AddRecentProject(const std::string& FileName);
  // Reads a project file into the engine and the window, the progress bar moving meanwhile and the
  // window waiting until the project's rows are shown; a project that cannot be read changes nothing
  // and says why.
  bool OpenProject(const std::string& FileName);

  std::unique_ptr<TProject> Project;
  // The recent projects under File > Reopen (owned by the window).
  TMostRecentFiles* MRU = nullptr;

 public slots:
  void ActionNewScanExecute();
  void ActionOpenProjectExecute();
  void ActionSaveProjectExecute();
  void ActionSaveAsProjectExecute();
  void MRUMenuClick(QObject* Sender, const std::string& FileName);
  void MRUFileNotExist(QObject* Sender, const std::string& FileName);

 private:
  // Folders, method, cache and projects: their connections, the recent projects, the stored state.
  void FormCreateProjectPart();
  void FreeRecentProjects();
  void LoadLastProject();
  void SelectProjectCache();
  // The grid, the folder list, the cache and the recent projects of the project just read.
  void ShowOpenedProject(const std::string& FileName);
  bool SaveProjectTo(const std::string& FileName, bool SaveAs);

  // ---- MainUnitDialogs.cpp: the window's dialogs, each shown modally, returning the modal result
  // (QDialog::Accepted for OK) after doing what the dialog's result means for the window; the buttons
  // and commands of the filter, quick check, compare folders and options; and what the dialogs reach
  // of the window besides the routines above
 public:
  int ShowOptionsDialog();
  // Afterwards AutoAdvanced shows whether an exclusion is on.
  int ShowExcludeDialog();
  // AutoAdvanced pressed, with "Exclude is ON", while an auto-check exclusion can still leave files
  // unchecked; up with "Exclude is OFF" otherwise.
  void UpdateExcludeCaption();
  // Cancel switches the filter off and raises FilterToolButton; the caption follows the button.
  int ShowFilterDialog();
  int ShowQuickCheckDialog();
  // On OK the folder list holds the source and the targets and the scan starts: StartScan when given
  // (tests), else ActionStartScanExecute. The caller must not start it again.
  int ShowCompareFoldersDialog(const std::function<void()>& StartScan = {});
  // On any result but OK the method list goes back to the stored FindMode.
  int ShowTagsDialog();
  QWidget* DialogOwner() override;
  QAbstractItemView* DupGridView() override;
  QAbstractItemModel* DupGridItems() override;
  void ReplaceFolders(const std::vector<TFolderEntry>& Folders) override;
  std::vector<std::size_t> DupGroupSizes() const override;
  // The states go into the engine's groups; the rows are rebuilt keeping them.
  void SetGroupCheckStates(const std::vector<std::vector<TFileCheckState>>& States) override;
  TSettings& ProgramSettings() override;
  void SaveSettings() override;
  // Into the file search, when there is one.
  void SetSearchMasks(const std::vector<std::string>& Masks) override;
  TFilter& ScanFilter() override;
  void SwitchFilterOff() override;

 public slots:
  void FilterToolButtonClick();
  void QuickCheckToolButtonClick();
  void CompareFoldersClick();
  void ActionOptionsExecute();

 private:
  void ConnectDialogCommands();

  // ---- MainUnitScan.cpp: scan control (the checks before a scan, the scan thread and its requests,
  // Pause, Stop, closing during a scan) and the progress poll
 public:
  // Control states for idle (true) and scanning (false).
  void EnableControls(bool Enable);
  void ActionStartScanExecute();
  // Makes sure the cache folder exists; shows its own error and answers false when it cannot.
  bool CheckCacheFolder(const std::string& Path) override;
  // The file search's new-folder handler; runs on the scan thread and reads only AbortScan.
  void FindFileNewPath(TFindFile* Sender, const std::string& NewPath, int FilesCount, bool& Abort);
  // The scan thread's requests, carried out on the window thread (ScanBridge).
  void ScanSetProgressBar(int Position, int Max);
  void ScanSetStatusText(const std::string& Text);
  void ScanShowError(const std::string& Message);
  void ScanPausedAck();
  void ScanThreadEnded(TScanOutcome Outcome);
  // Asks, then stops the running scan (Stop Scan, Esc).
  void ActionStopScanExecute();
  // Pauses the running scan, or resumes the paused one.
  void PauseToolButtonClick();
  void ScanSubFoldersClick();
  void AfterScanChange();
  // Hands the progress bar's state to the taskbar entry when it has changed.
  void RefreshTaskbarProgress();

  std::unique_ptr<TSimpleTimer> ProgressTimer;
  TDFinderThread* ScanThread = nullptr;  // only while a scan runs
  QProgressBar* ProgressBar = nullptr;
  TScanBridge* ScanBridge = nullptr;  // observer of the running scan
  TScanOutcome ScanOutcome{};         // of the scan that ended last; soFinished before any
  bool ScanErrorShown = false;        // the running scan has shown an error box
  bool ScanPaused = false;            // the scan thread has stopped at its pause gate
  bool FinishingScan = false;         // ScanFinished runs: Stop is off and a close waits for it
  bool CloseAfterScan = false;        // the window was closed while ScanFinished ran
  bool ScanDetached = false;          // closing during a scan: ScanFinished does not run for it
  bool StopQuestionOpen = false;      // the question whether to stop the scan waits for its answer
  bool ProgressMarquee = false;       // the bar shows busy, without a fraction
  int ProgressMax = 100;              // the maximum the scan set; the bar has 0 while in marquee
  int TaskbarShown = -2;              // last percent handed to the taskbar entry, -1 marquee
  QTimer* TrayAnimation = nullptr;    // cycles the tray icon while a scan runs
  // The caption, tray hint and status text of the running scan, put back when it goes on.
  QString TitleBeforePause, TipBeforePause, StatusBeforePause;

 signals:
  // The scan thread has paused or ended; waits for either look again.
  void ScanStateChanged();

 public slots:
  void ProgressTimerTick();

 protected:
  // Whether the window may close now (no scan running).
  virtual bool FormCloseQuery();
  bool focusNextPrevChild(bool Next) override;

 private:
  // While a command turns controls off and on again (Start, Stop, Pause, the end of a scan), a focused
  // control that goes off keeps the focus rather than handing it down the tab chain, where a screen
  // reader tells every control it passes. When the last hold ends, a focus left on a control that is
  // off goes to the scan button, which a scan never turns off.
  struct TFocusHold {
    explicit TFocusHold(TMainForm* Form) : Form(Form) { ++Form->FFocusHolds; }
    ~TFocusHold() {
      if (--Form->FFocusHolds == 0) Form->SettleFocus();
    }
    TFocusHold(const TFocusHold&) = delete;
    TFocusHold& operator=(const TFocusHold&) = delete;
    TMainForm* Form;
  };
  void SettleFocus();
  // Turns controls off while a command works, under a hold of its own.
  friend class TWindowLock;
  // The controls a running scan leaves on.
  bool StaysOnDuringScan(const QWidget* Control) const;
  int FFocusHolds = 0;
  // The control to have the focus once a box over the window has closed: given it as the box takes the
  // window's activation, so that the closing gives it there and tells of no other control first.
  QWidget* FFocusAfterBox = nullptr;
  void ConnectScanControls();
  bool ScanRunning() const;
  void SetScanButtonsAction(QAction* Action);
  void SetPauseCaption(bool Paused);
  // Says "Paused" in the status bar, the caption and the tray hint, or puts the running texts back.
  void ShowPaused(bool Paused);
  void SetTrayAnimation(bool Animate);
  void SetProgressMarquee(bool Marquee);
  bool NewCacheSteps();
  void StartScanThread();
  // Serves the window's events until Done; the scan thread's pause and end look again.
  void WaitForScanState(const std::function<bool()>& Done);
  // Asks whether to stop the running scan; a scan that ends meanwhile withdraws the question (No).
  bool AskToStopScan();
  // The window goes while a scan runs: the thread is stopped and joined, nothing of it reaches the window.
  void StopScanForDestroy();

  // ---- MainUnitScanEnd.cpp: the end of a scan or of loading a project
 public:
  void ScanFinished(TResultsFrom From);

 private:
  void ScanFinishedSteps(TResultsFrom From, int& Countdown);
  // Note: a word on the automatic save that the results box adds.
  void ShowScanResults(TResultsFrom From, const std::string& Note = {});
  // Shows a box that ends a scan, the focus to be on the grid once it closes; its result.
  int ShowOverGrid(QDialog& Box);
  void WriteSkippedFolders();
  // Saves the automatic project; false, with the error shown, when it cannot. ActionFollows: the
  // after-scan action waits on the save, and the error says it will not come. Note receives where
  // the project went when that is not the Documents folder, and why.
  bool AutoSaveProject(bool ActionFollows, std::string& Note);
  int RunAfterScanCountdown();
  void ScanFinishedEndSteps(int Countdown);

  // ---- MainUnitHelp.cpp: the Help menu, F1 and the other help and web commands; the about box
 public:
  // Opens a help topic (1000 contents, 1010 main window, 1011 options, 1102 filter, 1103 quick check).
  void ShowHelpTopic(int Topic) override;
  // Opens an address of the program (HelpAddresses.h): help pages in the help viewer, the rest on
  // the desktop.
  void OpenAddress(const std::string& Url);
  // Shows a page of the shipped help in the help viewer (help addresses opened on the desktop land here).
  void OpenHelpPage(const QUrl& Url);

 private:
  void ConnectHelpCommands();
  void TellAFriend();
  void ShowAboutBox();
};
